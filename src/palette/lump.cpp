#include "palette/lump.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "runtime/files.h"

namespace qp {

namespace {

// Small enough for the stack, large enough that a call costs little.
constexpr std::size_t kChunk = 16 * 1024;

}  // namespace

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
  if (factor < 3e38) floating = {.vector = Vector::kScaleFloat, .factor = static_cast<float>(factor)};
  return ByteMap(rule, {fixed, floating});
}

void ByteMap::Apply(const std::uint8_t* in, std::uint8_t* out, std::size_t n) const {
  if (form_.vector != Vector::kNone) {
    ApplyVector(in, out, n);
    return;
  }
  for (std::size_t i = 0; i < n; ++i) out[i] = table_[in[i]];
}

#if defined(__SSE2__)

namespace {

// Four 32-bit lanes of bytes scaled, rounded half up. Products are held
// within -1..256 first so that every one converts; the packs then hold the
// results within 0..255.
__m128i ScaleLanes(__m128i lanes, __m128 factor) {
  const __m128 product = _mm_min_ps(_mm_mul_ps(_mm_cvtepi32_ps(lanes), factor), _mm_set1_ps(256.0f));
  const __m128 rounded = _mm_add_ps(_mm_max_ps(product, _mm_set1_ps(-1.0f)), _mm_set1_ps(0.5f));
  return _mm_cvttps_epi32(rounded);
}

__m128i ScaleFloat(__m128i bytes, __m128 factor) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i low = _mm_unpacklo_epi8(bytes, zero);
  const __m128i high = _mm_unpackhi_epi8(bytes, zero);
  const __m128i low_words = _mm_packs_epi32(ScaleLanes(_mm_unpacklo_epi16(low, zero), factor),
                                            ScaleLanes(_mm_unpackhi_epi16(low, zero), factor));
  const __m128i high_words = _mm_packs_epi32(ScaleLanes(_mm_unpacklo_epi16(high, zero), factor),
                                             ScaleLanes(_mm_unpackhi_epi16(high, zero), factor));
  return _mm_packus_epi16(low_words, high_words);
}

// (v * m / 2^shift) rounded half up: the high half of (v * 256) * m is
// v * m / 256; adding half of the remaining divisor before the last shift
// rounds. With shift 9..16 every step stays below 32768, so the pack holds
// results above 255 at 255.
__m128i ScaleFixed(__m128i bytes, __m128i multiplier, __m128i half, __m128i shift) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i low = _mm_mulhi_epu16(_mm_unpacklo_epi8(zero, bytes), multiplier);
  const __m128i high = _mm_mulhi_epu16(_mm_unpackhi_epi8(zero, bytes), multiplier);
  return _mm_packus_epi16(_mm_srl_epi16(_mm_add_epi16(low, half), shift),
                          _mm_srl_epi16(_mm_add_epi16(high, half), shift));
}

template <class Kernel>
void ApplyBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t n, Kernel kernel,
                 const std::array<std::uint8_t, 256>& table) {
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), kernel(bytes));
  }
  for (; i < n; ++i) out[i] = table[in[i]];
}

}  // namespace

void ByteMap::ApplyVector(const std::uint8_t* in, std::uint8_t* out, std::size_t n) const {
  const __m128i operand = _mm_set1_epi8(static_cast<char>(form_.operand));
  switch (form_.vector) {
    case Vector::kXor:
      return ApplyBlocks(in, out, n, [=](__m128i b) { return _mm_xor_si128(b, operand); }, table_);
    case Vector::kAddSaturated:
      return ApplyBlocks(in, out, n, [=](__m128i b) { return _mm_adds_epu8(b, operand); }, table_);
    case Vector::kSubtractSaturated:
      return ApplyBlocks(in, out, n, [=](__m128i b) { return _mm_subs_epu8(b, operand); }, table_);
    case Vector::kScaleFixed: {
      const __m128i multiplier = _mm_set1_epi16(static_cast<short>(form_.multiplier));
      const __m128i half = _mm_set1_epi16(static_cast<short>(1 << (form_.shift - 9)));
      const __m128i shift = _mm_cvtsi32_si128(form_.shift - 8);
      return ApplyBlocks(in, out, n,
                         [=](__m128i b) { return ScaleFixed(b, multiplier, half, shift); }, table_);
    }
    case Vector::kScaleFloat: {
      const __m128 factor = _mm_set1_ps(form_.factor);
      return ApplyBlocks(in, out, n, [=](__m128i b) { return ScaleFloat(b, factor); }, table_);
    }
    case Vector::kNone:
      break;
  }
  for (std::size_t i = 0; i < n; ++i) out[i] = table_[in[i]];
}

#else

// Without a vector unit the table is the fastest form there is.
void ByteMap::ApplyVector(const std::uint8_t* in, std::uint8_t* out, std::size_t n) const {
  for (std::size_t i = 0; i < n; ++i) out[i] = table_[in[i]];
}

#endif

void TransformLump(InputFile& source, OutputFile& target, const ByteMap& map) {
  std::array<std::uint8_t, kChunk> chunk;
  for (;;) {
    const auto bytes = source.Available();
    if (bytes.empty()) return;
    const std::size_t n = std::min(bytes.size(), chunk.size());
    map.Apply(bytes.data(), chunk.data(), n);
    // Written before the next read: a failure on that read leaves every
    // byte before it in the target.
    target.Write(chunk.data(), n);
    source.Consume(n);
  }
}

}  // namespace qp
