// The card's picture as a terminal shows it: pixel indices through the DAC,
// with the DAC's 6-bit levels spread over 0..255.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "palette/indexed_picture.h"
#include "palette/lump.h"
#include "palette/rgb.h"
#include "viewer/vga.h"

namespace qp {

// round(level * 255 / 63); levels above 63 count as 63.
std::uint8_t DacLevelTo8Bit(std::uint8_t level);

ColourTable DacPalette(const Vga& vga);

// The card's 320 x 200 pixels with the DAC's colours.
IndexedPicture PictureOf(const Vga& vga);

// The pixels row by row, three bytes (red, green, blue) each.
std::vector<std::uint8_t> PictureRgb(const IndexedPicture& picture);

}  // namespace qp
