// The palette lump: raw bytes, three per colour (red, green, blue), 0..255
// each, 768 in a game palette. Every operation but the viewer takes a lump
// of any length as a plain stream of bytes.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "runtime/failure.h"

namespace qp {

class InputFile;
class OutputFile;

constexpr int kPaletteColours = 256;
constexpr int kLumpSize = 3 * kPaletteColours;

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
// the others: built once per call, then applied by lookup.
using ByteMap = std::array<std::uint8_t, 256>;

// Writes map[v] for every byte v of `source`, in order, until it ends.
// Streams whole buffers: constant memory, no system call per byte.
void TransformLump(InputFile& source, OutputFile& target, const ByteMap& map,
                   Where where = Where::current());

}  // namespace qp
