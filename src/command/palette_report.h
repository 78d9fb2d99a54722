// What `quakepal info` reports: what a modder checks in a palette, and in
// its colormap, before shipping them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "palette/formats/colormap.h"
#include "palette/formats/palette_file.h"

namespace qp {

// Fullbrights this close to an ordinary colour (squared RGB distance) are
// where converted textures drift to, glowing in the dark.
constexpr long kNearDistanceSquared = 64;  // 8 steps in one component

// A colour as the reports write it: "(r, g, b)".
std::string RgbText(Rgb c);

struct NearFullbright {
  int fullbright;
  int ordinary;  // the nearest ordinary colour
  long distance_squared;
};

struct PaletteFacts {
  Rgb first;  // colour 0: the game expects black
  Rgb last;   // colour 255: transparent in sprites and 2D pictures
  std::vector<NearFullbright> near_fullbrights;
  std::vector<std::vector<int>> duplicates;      // equal colours, each group ascending
  std::vector<std::vector<int>> dac_collisions;  // different colours the 6-bit DAC shows alike
};

PaletteFacts ExaminePalette(const Palette& palette, int fullbrights = kGameFullbrights);
// The report as lines, without line ends.
std::vector<std::string> DescribePalette(const PaletteFacts& facts,
                                         int fullbrights = kGameFullbrights);

// How a colormap agrees with a palette: what the renderer relies on, and
// how far it is from the one MakeColormap would make.
struct ColormapFacts {
  int moved_fullbrights = 0;               // entries of a fullbright that are not its own index
  std::vector<int> shaded_fullbrights;     // the fullbrights of those entries, ascending
  int onto_fullbrights = 0;                // entries of an ordinary colour that are a fullbright
  int differing = 0;                       // entries unlike MakeColormap's with the same options
  std::optional<ColormapOptions> made_by;  // the generator that made it (IdentifyColormap)
  std::optional<std::uint8_t> count;       // the byte after the table, when there is one
  bool count_agrees = false;               // the last `count` columns keep their own index
};

ColormapFacts ExamineColormap(const Palette& palette, const ColormapFile& file,
                              const ColormapOptions& options);
std::vector<std::string> DescribeColormap(const ColormapFacts& facts,
                                          const ColormapOptions& options);

}  // namespace qp
