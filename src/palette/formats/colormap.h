// The software renderer's light table: 64 rows of 256 palette indices,
// row r holding what colour c looks like at light level r (row 0 the
// brightest, the palette itself near the middle, black at the bottom).
//
// Built the way one of the generators modders use builds it, byte for
// byte. In all of them the last `fullbrights` colours keep their own index
// in every row, and every other colour is replaced by the palette entry
// nearest (smallest squared RGB distance) to the colour scaled for the row.
// They differ in the scaling, the candidates and the ties:
//
// - community: row y scales a component v to min(255, (v(63 - y) + 16) >> 5)
//   (row 0 about 1.97 times, row 31 the palette, row 63 black); every entry
//   is a candidate, the lowest index wins a tie.
// - id: row 0 is every entry itself; row l = 1..63 scales by
//   f = 1 - l/63 in single precision, v -> trunc(v f + 0.5); candidates are
//   0..254 (255 is transparent), the search starts at index 0 with twice
//   the target's own squared magnitude as the distance to beat and takes
//   an entry only when it is strictly nearer.
// - overbright: id's search and rounding on rows l = 0..63 scaled by
//   f = range - range l / 63 (row 0 `range` times the palette), nothing
//   held at 255 before the search.
//
// Two choices beside them, for any style: the OKLab metric picks the
// nearest entry by OKLab distance to the scaled colour (held to 0..255),
// and the smooth rule picks, per colour, the least total distance down the
// 64 rows under which no row shows a brighter entry (relative luminance)
// than the row above it. Both take the lowest index among equals.
//
// The file: the 16384 bytes of the table, then (as id's tool writes it and
// as engines read it) one byte, the number of fullbrights. DarkPlaces takes
// its fullbrights from that byte and has none in a file without it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "palette/colour_space.h"
#include "palette/formats/palette_file.h"
#include "palette/indexed_picture.h"

namespace qp {

constexpr int kColormapRows = 64;
constexpr std::size_t kColormapSize = kColormapRows * kPaletteColours;  // 16384
constexpr std::size_t kColormapFileSize = kColormapSize + 1;            // with the count
constexpr int kGameFullbrights = 32;
constexpr double kGameLightRange = 2.0;
constexpr double kMaxLightRange = 16.0;

using Colormap = std::array<std::uint8_t, kColormapSize>;

enum class ColormapStyle { kCommunity, kId, kOverbright };

struct ColormapOptions {
  ColormapStyle style = ColormapStyle::kCommunity;
  int fullbrights = kGameFullbrights;  // 0..255: at least one colour is shaded
  double range = kGameLightRange;      // the overbright style's top row, above 0
  ColourMetric metric = ColourMetric::kRgb;
  bool smooth = false;
};

// "community", "id", "overbright".
std::string_view StyleName(ColormapStyle style);
std::optional<ColormapStyle> StyleNamed(std::string_view name);

// Refuses options outside their ranges (error 106, the number's fault).
void CheckColormapOptions(const ColormapOptions& options, Where where = Where::current());

// The index nearest to `colour` among colours 0..ordinary-1.
std::uint8_t NearestColour(const Palette& palette, int ordinary, Rgb colour);

// A colour scaled for a row, as the style computes it: components may pass
// 255 in the overbright style.
struct ShadedColour {
  int red = 0, green = 0, blue = 0;
};
ShadedColour ShadeForRow(const ColormapOptions& options, int row, Rgb colour);
// What the row should show for the colour: the shade held to 0..255.
Rgb IdealShade(const ColormapOptions& options, int row, Rgb colour);

Colormap MakeColormap(const Palette& palette, const ColormapOptions& options = {});

// How often a darker row shows a brighter entry than the row above it, over
// the colours that are shaded (not the last `fullbrights`).
int BrightnessReversals(const Palette& palette, const Colormap& colormap, int fullbrights);

// The file: the table, then the fullbright count unless `with_count` is off.
std::string WriteColormap(const Colormap& colormap, int fullbrights, bool with_count = true);

// A file of either size.
struct ColormapFile {
  Colormap table{};
  std::optional<std::uint8_t> count;  // the byte after the table, when there is one
};
ColormapFile ReadColormap(std::string_view bytes);

// The table as a picture 256 x 64, entry c of row r at (c, r), in the
// palette's colours: each column one colour from bright to black.
IndexedPicture ColormapPicture(const Colormap& colormap, const Palette& palette);

}  // namespace qp
