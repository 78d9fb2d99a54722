// One colour as red, green and blue. A lump, a palette file and a terminal
// give each component 0..255; the card's DAC holds the same three at 6 bits.
#pragma once

#include <cstdint>

namespace qp {

struct Rgb {
  std::uint8_t red = 0, green = 0, blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// How far apart two colours are, for finding the nearest of a set.
constexpr long DistanceSquared(Rgb a, Rgb b) {
  const long dr = long{a.red} - b.red, dg = long{a.green} - b.green, db = long{a.blue} - b.blue;
  return dr * dr + dg * dg + db * db;
}

}  // namespace qp
