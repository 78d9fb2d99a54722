#include "command/palette_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <tuple>

#include "palette/formats/colormap.h"

namespace qp {

namespace {

std::string RgbText(Rgb c) {
  char text[24];
  std::snprintf(text, sizeof text, "(%d, %d, %d)", c.red, c.green, c.blue);
  return text;
}

// Colours grouped by a key, groups of two or more, by their first index.
template <class KeyOf>
std::vector<std::vector<int>> GroupsBy(const Palette& palette, KeyOf key_of) {
  std::map<decltype(key_of(Rgb{})), std::vector<int>> groups;
  for (int i = 0; i < kPaletteColours; ++i) groups[key_of(ColourOf(palette, i))].push_back(i);
  std::vector<std::vector<int>> found;
  for (auto& [key, members] : groups) {
    if (members.size() > 1) found.push_back(std::move(members));
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::string IndexList(const std::vector<int>& indices) {
  std::string text;
  for (std::size_t i = 0; i < indices.size(); ++i) {
    text += (i == 0 ? "" : i + 1 == indices.size() ? " and " : ", ") + std::to_string(indices[i]);
  }
  return text;
}

}  // namespace

PaletteFacts ExaminePalette(const Palette& palette, int fullbrights) {
  PaletteFacts facts;
  facts.first = ColourOf(palette, 0);
  facts.last = ColourOf(palette, kPaletteColours - 1);
  const int ordinary = kPaletteColours - fullbrights;
  for (int f = ordinary; f < kPaletteColours && ordinary > 0; ++f) {
    const Rgb colour = ColourOf(palette, f);
    const int nearest = NearestColour(palette, ordinary, colour);
    const long distance = DistanceSquared(colour, ColourOf(palette, nearest));
    if (distance <= kNearDistanceSquared) facts.near_fullbrights.push_back({f, nearest, distance});
  }
  facts.duplicates =
      GroupsBy(palette, [](Rgb c) { return std::make_tuple(c.red, c.green, c.blue); });
  // Colours alike on the VGA but not equal: groups by the 6-bit value with
  // more than one distinct colour in them.
  std::vector<std::vector<int>> dac = GroupsBy(
      palette, [](Rgb c) { return std::make_tuple(c.red >> 2, c.green >> 2, c.blue >> 2); });
  for (std::vector<int>& group : dac) {
    const Rgb first = ColourOf(palette, group.front());
    for (int i : group) {
      if (!(ColourOf(palette, i) == first)) {
        facts.dac_collisions.push_back(std::move(group));
        break;
      }
    }
  }
  return facts;
}

std::vector<std::string> DescribePalette(const PaletteFacts& facts, int fullbrights) {
  std::vector<std::string> lines;
  const bool black = facts.first == Rgb{};
  lines.push_back("colour 0: " + RgbText(facts.first) +
                  (black ? ", black" : ", not black (the game expects black)"));
  lines.push_back("colour 255: " + RgbText(facts.last) +
                  " (transparent in sprites and 2D pictures)");
  if (facts.near_fullbrights.empty()) {
    lines.push_back("fullbrights (" + std::to_string(fullbrights) +
                    "): none nearly duplicates an ordinary colour");
  }
  for (const NearFullbright& near : facts.near_fullbrights) {
    char text[24];
    std::snprintf(text, sizeof text, "%.1f", std::sqrt(double(near.distance_squared)));
    lines.push_back("fullbright " + std::to_string(near.fullbright) + " is " + text +
                    " away from colour " + std::to_string(near.ordinary) +
                    ": textures converted to this palette may glow there");
  }
  if (facts.duplicates.empty()) lines.push_back("duplicates: none");
  for (const std::vector<int>& group : facts.duplicates) {
    lines.push_back("duplicates: colours " + IndexList(group) + " are the same");
  }
  if (facts.dac_collisions.empty())
    lines.push_back("6-bit DAC: every distinct colour shows distinct");
  for (const std::vector<int>& group : facts.dac_collisions) {
    lines.push_back("6-bit DAC: colours " + IndexList(group) +
                    " differ but show the same on a VGA");
  }
  return lines;
}

ColormapFacts ExamineColormap(const Palette& palette, const Colormap& colormap,
                              const ColormapOptions& options) {
  const Colormap made = MakeColormap(palette, options);
  const int ordinary = kPaletteColours - options.fullbrights;
  ColormapFacts facts;
  for (std::size_t i = 0; i < colormap.size(); ++i) {
    const int colour = static_cast<int>(i % kPaletteColours);
    if (colour >= ordinary) {
      facts.moved_fullbrights += colormap[i] != colour;
    } else {
      facts.onto_fullbrights += colormap[i] >= ordinary;
    }
    facts.differing += colormap[i] != made[i];
  }
  return facts;
}

std::vector<std::string> DescribeColormap(const ColormapFacts& facts,
                                          const ColormapOptions& options) {
  char range[32];
  std::snprintf(range, sizeof range, "%g", options.range);
  const std::string fullbrights = std::to_string(options.fullbrights);
  return {
      facts.moved_fullbrights == 0
          ? "colormap: the " + fullbrights + " fullbrights keep their own colour in every row"
          : "colormap: " + std::to_string(facts.moved_fullbrights) +
                " entries of fullbrights are another colour (they would be shaded)",
      facts.onto_fullbrights == 0
          ? std::string("colormap: no ordinary colour is shaded into a fullbright")
          : "colormap: " + std::to_string(facts.onto_fullbrights) +
                " entries shade an ordinary colour into a fullbright (it would glow)",
      facts.differing == 0 ? "colormap: the one this palette makes (" + fullbrights +
                                 " fullbrights, range " + range + ")"
                           : "colormap: " + std::to_string(facts.differing) +
                                 " of 16384 entries unlike this palette's (" + fullbrights +
                                 " fullbrights, range " + range + ")",
  };
}

}  // namespace qp
