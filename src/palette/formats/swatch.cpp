/*
 * Turns a scale into a swatch's dimensions and reads a palette back from a swatch picture in two
 * passes. SwatchSquares reduces the picture to one index per square, then SwatchColours looks
 * those indices up in the picture's palette entries. Both passes take the same side, which must
 * already fit the shape test, since neither checks it. Nothing is kept between calls.
 */
#include "palette/formats/swatch.h"

#include <string>

#include "palette/formats/codecs.h"

namespace qp {

Swatch SwatchOf(int scale) {
  if (scale < kMinSwatchScale || scale > kMaxSwatchScale) {
    throw Failure(kInvalidNumber, "the scale " + std::to_string(scale) +
                                      " is outside 1..64 (pixels a colour square is wide)");
  }
  return Swatch{scale, kSwatchColumns * scale};
}

bool MayBeSwatch(std::uint32_t width, std::uint32_t height) {
  // Zero needs a test of its own because 0 % 16 is 0. A side of 48 passes with squares of 3
  // pixels, while 40 leaves a remainder of 8.
  return width == height && width != 0 && width % kSwatchColumns == 0 && width <= kMaxSwatchSide;
}

void ExpectSwatchShape(std::uint32_t width, std::uint32_t height) {
  if (MayBeSwatch(width, height)) return;
  throw Failure(kInvalidData,
                "the picture is no swatch to read by its squares: expected a square "
                "of 16N x 16N pixels (N up to 256), found " +
                    std::to_string(width) + " x " + std::to_string(height));
}

SwatchIndices SwatchSquares(const std::uint8_t* pixels, std::uint32_t side) {
  const std::uint32_t square = side / kSwatchColumns;
  SwatchIndices indices{};
  for (int i = 0; i < kPaletteColours; ++i) {
    // With squares of 4 pixels, square 37 lies in column 5 of row 2, so its top left corner is
    // pixel (20, 8).
    const std::uint32_t left = (i % kSwatchColumns) * square, top = (i / kSwatchColumns) * square;
    const std::uint8_t index = pixels[std::size_t{top} * side + left];
    for (std::uint32_t y = top; y < top + square; ++y) {
      for (std::uint32_t x = left; x < left + square; ++x) {
        if (pixels[std::size_t{y} * side + x] == index) continue;
        Refuse(kInvalidData, "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")",
               "square " + std::to_string(i) + " of the swatch is not one colour (expected " +
                   std::to_string(square) + " x " + std::to_string(square) +
                   " pixels like its top left corner)");
      }
    }
    indices[i] = index;
  }
  return indices;
}

ReadPalette SwatchColours(const SwatchIndices& indices, const std::uint8_t* entries, int count,
                          std::uint32_t side) {
  const std::uint32_t square = side / kSwatchColumns;
  ColourList colours;
  for (int i = 0; i < kPaletteColours; ++i) {
    const std::string place = "pixel (" + std::to_string((i % kSwatchColumns) * square) + ", " +
                              std::to_string((i / kSwatchColumns) * square) + ")";
    const int index = indices[i];
    // count may be below 256, so this check keeps the read below inside the 3 * count bytes of
    // entries.
    if (index >= count) {
      Refuse(kInvalidData, place,
             "index " + std::to_string(index) + " is past the " + std::to_string(count) +
                 " colours of the palette");
    }
    const std::uint8_t* c = entries + 3 * index;
    colours.Add({c[0], c[1], c[2]}, place);
  }
  return colours.Complete();
}

}  // namespace qp
