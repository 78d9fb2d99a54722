// The palette lump: raw bytes, three per colour (red, green, blue), 0..255
// each, 768 in a game palette. Every operation but the viewer takes a lump
// of any length as a plain stream of bytes.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "palette/rgb.h"
#include "runtime/failure.h"

namespace qp {

class InputFile;
class OutputFile;

constexpr int kPaletteColours = 256;
constexpr int kLumpSize = 3 * kPaletteColours;

// A palette's colours in their order.
using ColourTable = std::array<Rgb, kPaletteColours>;
// The first 768 bytes of a lump (error 100 when there are fewer); the rest
// stays unread.
ColourTable ReadColourTable(InputFile& source);

// A result outside 0..255 is held at the nearer limit.
constexpr std::uint8_t ClampToByte(long long value) {
  if (value < 0) return 0;
  if (value > 255) return 255;
  return static_cast<std::uint8_t>(value);
}

// For products of any size, however far outside 0..255.
inline std::uint8_t ClampToByte(double value) {
  if (value < 0.0) return 0;
  if (value > 255.0) return 255;
  return static_cast<std::uint8_t>(value);
}

// Halves go away from zero (0.5 gives 1, -0.5 gives -1).
inline double RoundHalfAway(double value) { return std::round(value); }

// What an operation does to each byte, when every byte is independent of
// the others: the table of all 256 results, built once per call, is the
// rule. The three rules of the program are also ones a vector unit can
// compute 16 bytes at a time; that form is used only after it has
// reproduced the whole table, so the result is the table's in every case.
class ByteMap {
 public:
  static ByteMap Complement();           // 255 - v
  static ByteMap Offset(int offset);     // ClampToByte(v + offset)
  static ByteMap Factor(double factor);  // ClampToByte(RoundHalfAway(v * factor))

  std::uint8_t operator[](std::uint8_t v) const { return table_[v]; }
  // out[i] = table[in[i]] for n bytes.
  void Apply(const std::uint8_t* in, std::uint8_t* out, std::size_t n) const;

 private:
  enum class Vector {
    kNone,
    kXor,
    kAddSaturated,
    kSubtractSaturated,
    kScaleFixed,  // (v * multiplier / 2^shift) rounded, in 16-bit lanes
    kScaleFloat,  // v * factor rounded, in float lanes
  };
  // A vector form of the rule and what it needs.
  struct VectorForm {
    Vector vector = Vector::kNone;
    std::uint8_t operand = 0;  // the xor mask, or the offset's size
    std::uint16_t multiplier = 0;
    int shift = 0;
    float factor = 0.0f;
  };
  template <class Rule>
  ByteMap(Rule rule, std::initializer_list<VectorForm> forms);
  void ApplyVector(const std::uint8_t* in, std::uint8_t* out, std::size_t n) const;

  std::array<std::uint8_t, 256> table_{};
  VectorForm form_;
};

// Writes map[v] for every byte v of `source`, in order, until it ends.
// Streams whole buffers: constant memory, no system call per byte. A read
// and a write that fail do so at places of their own.
void MapLump(InputFile& source, OutputFile& target, const ByteMap& map);

}  // namespace qp
