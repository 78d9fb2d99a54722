/*
 * Converts the card's screen into a picture that no longer depends on the card, and such a picture
 * into plain RGB bytes. PictureOf copies the pixel indices and takes the colours from DacPalette,
 * which widens each level through a table built at compile time.
 */
#include "viewer/picture.h"

#include <algorithm>

namespace qp {

namespace {

constexpr int kDacLevels = 64;

// Level 32 gives (16320 + 63) / 126 = 130, and 63 gives exactly 255.
constexpr std::array<std::uint8_t, kDacLevels> MakeLevelTable() {
  std::array<std::uint8_t, kDacLevels> table{};
  for (int v = 0; v < kDacLevels; ++v) {
    // Integer rounding of v * 255 / 63 (63 is odd, so no ties).
    table[v] = static_cast<std::uint8_t>((v * 255 * 2 + 63) / (63 * 2));
  }
  return table;
}

constexpr std::array<std::uint8_t, kDacLevels> kLevelTo8Bit = MakeLevelTable();

}  // namespace

std::uint8_t DacLevelTo8Bit(std::uint8_t level) {
  // A byte can hold up to 255, but the table ends at 63.
  return kLevelTo8Bit[std::min<int>(level, kDacLevels - 1)];
}

ColourTable DacPalette(const Vga& vga) {
  ColourTable palette;
  for (int i = 0; i < 256; ++i) {
    const Rgb& dac = vga.dac(i);
    palette[i] = {DacLevelTo8Bit(dac.red), DacLevelTo8Bit(dac.green), DacLevelTo8Bit(dac.blue)};
  }
  return palette;
}

IndexedPicture PictureOf(const Vga& vga) {
  IndexedPicture picture{{Vga::kWidth, Vga::kHeight, {}}, DacPalette(vga)};
  picture.indices.assign(vga.memory(), vga.memory() + Vga::kMemorySize);
  return picture;
}

// The length follows the indices, not width times height, so the two must agree for callers that
// announce the size.
std::vector<std::uint8_t> PictureRgb(const IndexedPicture& picture) {
  std::vector<std::uint8_t> rgb;
  rgb.reserve(picture.indices.size() * 3);
  for (const std::uint8_t index : picture.indices) {
    const Rgb& colour = picture.palette[index];
    rgb.push_back(colour.red);
    rgb.push_back(colour.green);
    rgb.push_back(colour.blue);
  }
  return rgb;
}

}  // namespace qp
