// The software renderer's light table: 64 rows of 256 palette indices,
// row r holding what colour c looks like at light level r.
//
// How this program builds it: the last `fullbrights` colours keep their
// own index in every row. Every other colour, in row r, is scaled by the
// row's light, range * (64 - r) / 64 (twice the colour at the top with
// the game's range of 2, the colour itself in row 32, near black in row
// 63), each component rounded and held at 255, and replaced by the
// ordinary colour (not a fullbright) at the smallest squared RGB distance,
// the lowest index among equals.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "palette/formats/palette_file.h"

namespace qp {

constexpr int kColormapRows = 64;
constexpr std::size_t kColormapSize = kColormapRows * kPaletteColours;  // 16384
constexpr int kGameFullbrights = 32;
constexpr double kGameLightRange = 2.0;
constexpr double kMaxLightRange = 16.0;

using Colormap = std::array<std::uint8_t, kColormapSize>;

struct ColormapOptions {
  int fullbrights = kGameFullbrights;  // 0..255: at least one colour is shaded
  double range = kGameLightRange;      // the top row's light, above 0
};

// Refuses options outside their ranges (error 106, the number's fault).
void CheckColormapOptions(const ColormapOptions& options, Where where = Where::current());
double RowLight(int row, double range);
// The index nearest to `colour` among colours 0..ordinary-1.
std::uint8_t NearestColour(const Palette& palette, int ordinary, Rgb colour);
Rgb ScaledColour(Rgb colour, double light);

Colormap MakeColormap(const Palette& palette, const ColormapOptions& options = {});
std::string WriteColormap(const Colormap& colormap);
// The 16384-byte table, or the 16385-byte form with one byte after it.
Colormap ReadColormap(std::string_view bytes);

}  // namespace qp
