// The sixteen text colours of the PC, in its own order: blue, green and red
// in the low bits, intensity in bit 3. A screen cell holds the number.
#pragma once

#include <cstdint>

namespace qp {

enum class DosColour : std::uint8_t {
  kBlack,
  kBlue,
  kGreen,
  kCyan,
  kRed,
  kMagenta,
  kBrown,
  kLightGrey,
  kDarkGrey,
  kLightBlue,
  kLightGreen,
  kLightCyan,
  kLightRed,
  kLightMagenta,
  kYellow,
  kWhite,
};

// The foreground a screen cell holds for the colour.
constexpr std::uint8_t CellColour(DosColour colour) { return static_cast<std::uint8_t>(colour); }

// The SGR foreground parameter: 30..37, and 90..97 for the bright half.
// ANSI orders red, green, blue from the low bit, the reverse of the PC.
constexpr int AnsiForeground(DosColour colour) {
  constexpr int kAnsiOfDos[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  const int dos = CellColour(colour);
  return (dos < 8 ? 30 : 90) + kAnsiOfDos[dos & 7];
}

}  // namespace qp
