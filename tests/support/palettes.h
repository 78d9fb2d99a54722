// Palettes for the format, colormap, report and picture tests. Header-only and free
// of the test framework, so a fuzz target can use it too.
#pragma once

#include <algorithm>
#include <random>
#include <string>

#include "palette/formats/palette_file.h"

namespace qp::test {

inline Palette RandomPalette(unsigned seed) {
  std::mt19937 random(seed);
  Palette palette;
  for (std::uint8_t& c : palette) c = static_cast<std::uint8_t>(random() & 0xFF);
  return palette;
}

// A game-like palette: 14 ramps of 16 shades from dark to light, each a
// hue of its own, then two rows of bright fullbrights.
inline Palette RampPalette() {
  Palette palette{};
  const int hues[16][3] = {{1, 1, 1}, {4, 3, 2}, {3, 3, 4}, {2, 3, 1}, {4, 1, 1}, {4, 3, 0},
                           {4, 2, 1}, {3, 2, 2}, {2, 2, 3}, {3, 1, 3}, {4, 2, 3}, {2, 3, 3},
                           {4, 4, 2}, {1, 2, 4}, {4, 4, 0}, {4, 1, 0}};
  for (int i = 0; i < 256; ++i) {
    const int ramp = i / 16, step = i % 16;
    const int level = ramp < 14 ? step * 16 : 160 + step * 6;  // fullbrights stay bright
    for (int k = 0; k < 3; ++k) {
      palette[3 * i + k] = static_cast<std::uint8_t>(std::min(255, level * hues[ramp][k] / 4));
    }
  }
  return palette;
}

inline std::string AsBytes(const Palette& palette) {
  return std::string(reinterpret_cast<const char*>(palette.data()), palette.size());
}

// A lump for pictures read back from the screen: neighbouring colours differ
// clearly, every colour is far from grey, and colour 0 is no black, so the
// band on the right of the stripes counts as picture too.
inline std::string ColourfulLump() {
  std::string lump;
  for (int i = 0; i < 256; ++i) {
    lump += static_cast<char>((i * 7 + 20) & 255);
    lump += static_cast<char>(255 - i);
    lump += static_cast<char>((i * 3) & 255);
  }
  return lump;
}

}  // namespace qp::test
