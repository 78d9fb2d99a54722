// The picture a palette is written as: 16 x 16 squares of `scale` pixels,
// colour i at column i % 16 of row i / 16, each pixel the colour's index.
#pragma once

#include <cstdint>

namespace qp {

struct Swatch {
  int scale;
  int side;  // pixels across and down
  std::uint8_t IndexAt(int x, int y) const {
    return static_cast<std::uint8_t>((y / scale) * 16 + x / scale);
  }
};

// The swatch of a scale; a scale outside what writers accept is refused.
Swatch SwatchOf(int scale);

}  // namespace qp
