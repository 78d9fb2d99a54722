// The picture a palette is written as: 16 x 16 squares of `scale` pixels,
// colour i at column i % 16 of row i / 16, each pixel the colour's index.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "palette/formats/palette_file.h"

namespace qp {

constexpr int kSwatchColumns = 16;       // and rows: 16 x 16 colours
constexpr int kDefaultSwatchScale = 16;  // pixels a colour square is wide

struct Swatch {
  int scale;
  int side;  // pixels across and down
  std::uint8_t IndexAt(int x, int y) const {
    return static_cast<std::uint8_t>((y / scale) * kSwatchColumns + x / scale);
  }
};

// The swatch of a scale; a scale outside what writers accept is refused.
Swatch SwatchOf(int scale);

// Reading a swatch back by its squares, when asked: an editor that indexes
// it again (GIMP's optimum palette) puts the colours in an order of its own
// and merges equal ones, so the squares, not the palette, keep the order.
// An indexed picture is otherwise read by its own palette: a picture of
// flat blocks (pixel art scaled up, a texture of one colour) is no swatch
// of its palette.

// The largest picture looked at as a swatch: squares of 256 pixels.
constexpr std::uint32_t kMaxSwatchSide = 4096;

// A picture `side` pixels square may be a swatch.
bool MayBeSwatch(std::uint32_t width, std::uint32_t height);
// Refused, naming the picture's size, unless it may be a swatch.
void ExpectSwatchShape(std::uint32_t width, std::uint32_t height);

// The index each square shows, the picture (one index a pixel, row by row,
// `side` pixels square) read as a swatch: a square that is not of one
// index is refused naming its first pixel that differs.
using SwatchIndices = std::array<std::uint8_t, kPaletteColours>;
SwatchIndices SwatchSquares(const std::uint8_t* pixels, std::uint32_t side);

// The squares' colours among the picture's `count` palette entries (RGB
// triples); an index past them is refused naming its square's pixel.
ReadPalette SwatchColours(const SwatchIndices& indices, const std::uint8_t* entries, int count,
                          std::uint32_t side);

}  // namespace qp
