/*
 * Works out which generator and settings produce a given colormap, and puts such settings into
 * words. Each candidate's table is made with no fullbrights and compared column by column with the
 * one given; a count of fullbrights then fits if the columns before them match and the rest hold
 * their own index. The first candidate with a fitting count is the answer.
 */
#include "command/colormap_report.h"

#include <array>
#include <cstdio>
#include <vector>

namespace qp {

namespace {

std::string RangeText(double range) {
  // %g drops trailing zeros: 2.0 becomes "2" and 1.5 stays "1.5".
  char text[32];
  std::snprintf(text, sizeof text, "%g", range);
  return text;
}

}  // namespace

std::string GeneratorName(const ColormapOptions& options) {
  const std::string fullbrights = std::to_string(options.fullbrights) + " fullbrights";
  switch (options.style) {
    case ColormapStyle::kCommunity:
      return "the community generator (" + fullbrights + ")";
    case ColormapStyle::kId:
      return "id's tool (" + fullbrights + ")";
    case ColormapStyle::kOverbright:
      break;
  }
  return "id's overbright variant (range " + RangeText(options.range) + ", " + fullbrights + ")";
}

namespace {

// The count of fullbrights under which `table` is `unshaded`'s output (that
// style's table with no fullbrights): its first columns as that table has
// them, the rest keeping their own index. nullopt when no count fits.
std::optional<int> FittingFullbrights(const Colormap& table, const Colormap& unshaded,
                                      std::optional<std::uint8_t> count) {
  // as_made[k]: columns 0..k-1 are unshaded's; keeping[k]: k..255 keep their index.
  std::array<bool, kPaletteColours + 1> as_made{}, keeping{};
  as_made[0] = true;
  for (int c = 0; c < kPaletteColours; ++c) {
    bool same = true;
    for (int row = 0; row < kColormapRows && same; ++row) {
      same = table[row * kPaletteColours + c] == unshaded[row * kPaletteColours + c];
    }
    // Once one column differs, every longer prefix fails too.
    as_made[c + 1] = as_made[c] && same;
  }
  keeping[kPaletteColours] = true;
  for (int c = kPaletteColours - 1; c >= 0; --c)
    keeping[c] = keeping[c + 1] && KeepsItsIndex(table, c);
  // With 32 fullbrights, columns 0 to 223 must match and 224 to 255 keep their index. The range is
  // tested before either array is read.
  const auto fits = [&](int fullbrights) {
    const int ordinary = kPaletteColours - fullbrights;
    return fullbrights >= 0 && fullbrights < kPaletteColours && as_made[ordinary] &&
           keeping[ordinary];
  };
  // Several counts can fit: if column 223 keeps its index in the unshaded table too, 32 and 33
  // both do. Hence the order of preference.
  if (count && fits(*count)) return *count;
  if (fits(kGameFullbrights)) return kGameFullbrights;
  for (int fullbrights = 0; fullbrights < kPaletteColours; ++fullbrights) {
    if (fits(fullbrights)) return fullbrights;
  }
  return std::nullopt;
}

}  // namespace

bool KeepsItsIndex(const Colormap& table, int c) {
  for (int row = 0; row < kColormapRows; ++row) {
    if (table[row * kPaletteColours + c] != c) return false;
  }
  return true;
}

std::optional<ColormapOptions> IdentifyColormap(const Palette& palette, const Colormap& table,
                                                std::optional<std::uint8_t> count, double range) {
  std::vector<ColormapOptions> generators = {{ColormapStyle::kCommunity, 0},
                                             {ColormapStyle::kId, 0}};
  // Equal ranges are tried once: with `range` equal to kGameLightRange, two overbright candidates
  // are added, not three.
  for (const double tried : {range, kGameLightRange, 1.0}) {
    bool again = false;
    for (const ColormapOptions& g : generators)
      again = again || (g.style == ColormapStyle::kOverbright && g.range == tried);
    if (!again) generators.push_back({ColormapStyle::kOverbright, 0, tried});
  }
  // The order of the list decides when two generators give the same table. Each is copied, so the
  // count found can be filled in.
  for (ColormapOptions generator : generators) {
    const std::optional<int> fullbrights =
        FittingFullbrights(table, MakeColormap(palette, generator), count);
    if (fullbrights) {
      generator.fullbrights = *fullbrights;
      return generator;
    }
  }
  return std::nullopt;
}

}  // namespace qp
