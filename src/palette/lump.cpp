#include "palette/lump.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "runtime/files.h"

namespace qp {

template <class Rule>
ByteMap::ByteMap(Rule rule, std::initializer_list<VectorForm> forms) {
  std::array<std::uint8_t, 256> every_value;
  for (int v = 0; v < 256; ++v) {
    table_[v] = rule(v);
    every_value[v] = static_cast<std::uint8_t>(v);
  }
  // The first form that gives the table's answer for every value is the
  // one used; none that fits leaves the lookup.
  for (const VectorForm& form : forms) {
    if (form.vector == Vector::kNone) continue;
    form_ = form;
    std::array<std::uint8_t, 256> computed;
    ApplyVector(every_value.data(), computed.data(), computed.size());
    if (computed == table_) return;
  }
  form_ = VectorForm{};
}

ByteMap ByteMap::Complement() {
  return ByteMap([](int v) { return static_cast<std::uint8_t>(255 - v); },
                 {{.vector = Vector::kXor, .operand = 0xFF}});
}

ByteMap ByteMap::Offset(int offset) {
  const auto size = static_cast<std::uint8_t>(std::min(offset < 0 ? -offset : offset, 255));
  return ByteMap([offset](int v) { return ClampToByte(static_cast<long long>(v) + offset); },
                 {{.vector = offset < 0 ? Vector::kSubtractSaturated : Vector::kAddSaturated,
                   .operand = size}});
}

ByteMap ByteMap::Factor(double factor) {
  const auto rule = [factor](int v) { return ClampToByte(RoundHalfAway(v * factor)); };
  // Nothing above 0 gives all zeros.
  if (!(factor > 0.0)) {
    return ByteMap(rule, {{.vector = Vector::kSubtractSaturated, .operand = 0xFF}});
  }
  // Fixed point: the largest shift (9..16) whose multiplier fits 16 bits.
  VectorForm fixed;
  for (int shift = 16; shift >= 9; --shift) {
    const double multiplier = std::round(std::ldexp(factor, shift));
    if (multiplier < 65536.0) {
      fixed = {.vector = Vector::kScaleFixed,
               .multiplier = static_cast<std::uint16_t>(multiplier),
               .shift = shift};
      break;
    }
  }
  VectorForm floating;
  if (factor < 3e38)
    floating = {.vector = Vector::kScaleFloat, .factor = static_cast<float>(factor)};
  return ByteMap(rule, {fixed, floating});
}

void ByteMap::Apply(const std::uint8_t* in, std::uint8_t* out, std::size_t n) const {
  if (form_.vector != Vector::kNone) {
    ApplyVector(in, out, n);
    return;
  }
  for (std::size_t i = 0; i < n; ++i) out[i] = table_[in[i]];
}

void MapLump(InputFile& source, OutputFile& target, const ByteMap& map) {
  for (;;) {
    const auto bytes = source.Available();
    if (bytes.empty()) return;
    // Straight from one buffer into the other.
    const std::span<std::uint8_t> room = target.Room();
    const std::size_t n = std::min(bytes.size(), room.size());
    map.Apply(bytes.data(), room.data(), n);
    // Written before the next read: a failure on that read leaves every
    // byte before it in the target.
    target.Commit(n);
    source.Consume(n);
  }
}

ColourTable ReadColourTable(InputFile& source) {
  ColourTable table;
  for (Rgb& colour : table) {
    colour.red = source.ReadByte();
    colour.green = source.ReadByte();
    colour.blue = source.ReadByte();
  }
  return table;
}

}  // namespace qp
