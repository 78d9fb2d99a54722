/*
 * Measures a palette and its colormap and gives the outcome as facts or as lines of text. The
 * Examine functions only count and compare; the wording is left to the findings, which the
 * Describe functions call and strip down to their sentences. Facts and findings must be given the
 * same options, as the facts don't record them.
 */
#include "command/palette_report.h"

#include "command/colormap_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <tuple>

#include "command/palette_findings.h"
#include "palette/formats/colormap.h"

namespace qp {

namespace {

// Colours grouped by a key, groups of two or more, by their first index.
template <class KeyOf>
std::vector<std::vector<int>> GroupsBy(const Palette& palette, KeyOf key_of) {
  // Indices are added in rising order, so each group is sorted by itself. The map orders groups by
  // colour, hence the sort below; no index is in two groups, so the first index alone decides.
  std::map<decltype(key_of(Rgb{})), std::vector<int>> groups;
  for (int i = 0; i < kPaletteColours; ++i) groups[key_of(ColourOf(palette, i))].push_back(i);
  std::vector<std::vector<int>> found;
  for (auto& [key, members] : groups) {
    if (members.size() > 1) found.push_back(std::move(members));
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace

std::string RgbText(Rgb c) {
  char text[24];
  // The longest text, "(255, 255, 255)", takes 16 bytes with its terminator.
  std::snprintf(text, sizeof text, "(%d, %d, %d)", c.red, c.green, c.blue);
  return text;
}

PaletteFacts ExaminePalette(const Palette& palette, int fullbrights) {
  PaletteFacts facts;
  facts.first = ColourOf(palette, 0);
  facts.last = ColourOf(palette, kPaletteColours - 1);
  const int ordinary = kPaletteColours - fullbrights;
  // With 32 fullbrights, colours 224 to 255 are each compared with 0 to 223. The test on
  // `ordinary` skips the loop when every colour is a fullbright and there is nothing to search.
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
  // Dropping two bits makes 100 and 103 alike (both 25) but not 104 (26). One member unlike the
  // first proves the group mixed, and the whole group is kept, equal colours included. The break
  // has to follow the move, as the loop is walking the vector just emptied.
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
  // Passing the full 256 as colours read leaves out the filled-with-black finding.
  for (const Finding& finding : PaletteFindings(facts, fullbrights, kPaletteColours)) {
    lines.push_back(finding.text);
  }
  return lines;
}

ColormapFacts ExamineColormap(const Palette& palette, const ColormapFile& file,
                              const ColormapOptions& options) {
  const Colormap& colormap = file.table;
  const Colormap made = MakeColormap(palette, options);
  const int ordinary = kPaletteColours - options.fullbrights;
  ColormapFacts facts;
  for (std::size_t i = 0; i < colormap.size(); ++i) {
    // The table runs row by row, 256 entries each: entry 1000 is colour 232 in row 3.
    const int colour = static_cast<int>(i % kPaletteColours);
    if (colour >= ordinary) {
      // A fullbright at its own index is done with here, without a look at `made`.
      if (colormap[i] == colour) continue;
      ++facts.moved_fullbrights;
      facts.differing += colormap[i] != made[i];
      // A colour can move in many rows but is listed once. Colours are found in row order, so a
      // later row may add a lower index; the sort after the loop puts that right.
      if (std::find(facts.shaded_fullbrights.begin(), facts.shaded_fullbrights.end(), colour) ==
          facts.shaded_fullbrights.end()) {
        facts.shaded_fullbrights.push_back(colour);
      }
      continue;
    } else {
      facts.onto_fullbrights += colormap[i] >= ordinary;
    }
    facts.differing += colormap[i] != made[i];
  }
  std::sort(facts.shaded_fullbrights.begin(), facts.shaded_fullbrights.end());
  facts.made_by = IdentifyColormap(palette, colormap, file.count, options.range);
  facts.count = file.count;
  // Without a count byte `count_agrees` keeps its default, and `CountByteFinding` doesn't read it.
  // A count of 32 checks colours 224 to 255; a count of 0 checks none and agrees.
  if (file.count) {
    facts.count_agrees = true;
    for (int c = kPaletteColours - *file.count; c < kPaletteColours; ++c) {
      facts.count_agrees = facts.count_agrees && KeepsItsIndex(colormap, c);
    }
  }
  return facts;
}

std::vector<std::string> DescribeColormap(const ColormapFacts& facts,
                                          const ColormapOptions& options) {
  std::vector<std::string> lines;
  for (const Finding& finding : ColormapFindings(facts, options)) lines.push_back(finding.text);
  return lines;
}

}  // namespace qp
