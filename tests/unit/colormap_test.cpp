// The light table of each generator against a plain reading of the
// generator's written rules (the reference functions below share nothing
// with the program's code), on palettes where the searches' ties, id's
// single-precision rounding and its search's start at index 0 decide
// entries; then the two choices beside the generators, and the file.

#include "palette/formats/colormap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "palette/colour_space.h"
#include "support/palettes.h"

namespace qp {
namespace {

using test::RampPalette;
using test::RandomPalette;

int At(const Colormap& colormap, int row, int colour) {
  return colormap[static_cast<std::size_t>(row) * kPaletteColours + colour];
}

std::vector<std::uint8_t> TableOf(const Colormap& colormap) {
  return {colormap.begin(), colormap.end()};
}

// ---- the generators as their rules are written ---------------------------

// The squared RGB distance from entry i to (r, g, b).
long DistanceOf(const Palette& pal, int i, int r, int g, int b) {
  long dr = pal[i * 3] - r, dg = pal[i * 3 + 1] - g, db = pal[i * 3 + 2] - b;
  return dr * dr + dg * dg + db * db;
}

// Community: row y, component v -> min(255, (v * (63 - y) + 16) >> 5); all
// 256 entries are candidates; the lowest index wins a tie.
std::vector<std::uint8_t> CommunityReference(const Palette& pal, int fullbrights) {
  std::vector<std::uint8_t> out(16384);
  for (int y = 0; y < 64; y++) {
    for (int c = 0; c < 256; c++) {
      if (c >= 256 - fullbrights) {
        out[y * 256 + c] = c;
        continue;
      }
      int r = std::min(255, (pal[c * 3] * (63 - y) + 16) >> 5);
      int g = std::min(255, (pal[c * 3 + 1] * (63 - y) + 16) >> 5);
      int b = std::min(255, (pal[c * 3 + 2] * (63 - y) + 16) >> 5);
      int best = 0;
      long bestdist = std::numeric_limits<long>::max();
      for (int i = 0; i < 256; i++) {
        long dist = DistanceOf(pal, i, r, g, b);
        if (dist < bestdist) {
          bestdist = dist;
          best = i;
        }
      }
      out[y * 256 + c] = best;
    }
  }
  return out;
}

// id's search: index 0 at twice the target's squared magnitude, then 0..254,
// an entry only when strictly nearer, done at a distance of 0.
int IdSearchReference(const Palette& pal, int r, int g, int b) {
  int best = 0;
  long bestdist = (long(r) * r + long(g) * g + long(b) * b) * 2;
  for (int i = 0; i < 255; i++) {
    long dist = DistanceOf(pal, i, r, g, b);
    if (dist < bestdist) {
      bestdist = dist;
      best = i;
    }
    if (bestdist == 0) break;
  }
  return best;
}

// id's COLORMAP (overbright off) and COLORMAP2 (overbright on, `range`).
std::vector<std::uint8_t> IdReference(const Palette& pal, int fullbrights, bool overbright,
                                      float range) {
  const int levels = 64;
  std::vector<std::uint8_t> out;
  for (int l = 0; l < levels; l++) {
    float frac;
    if (overbright) {
      frac = range - range * l / (levels - 1);
    } else {
      frac = 1.0f - (float)l / (levels - 1);
    }
    for (int c = 0; c < 256; c++) {
      if ((!overbright && l == 0) || c >= 256 - fullbrights) {
        out.push_back(c);
        continue;
      }
      int r = (int)(pal[c * 3] * frac + 0.5);
      int g = (int)(pal[c * 3 + 1] * frac + 0.5);
      int b = (int)(pal[c * 3 + 2] * frac + 0.5);
      out.push_back(IdSearchReference(pal, r, g, b));
    }
  }
  return out;
}

// ---- palettes where the details decide -----------------------------------

// Every grey once: each scaled component has its own exact entry, so the
// table shows the rounding of every component at every row.
Palette GreyPalette() {
  Palette palette;
  for (int i = 0; i < 256; ++i) palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = i;
  return palette;
}

// Ties everywhere: each colour four times, colours 8 apart so targets fall
// half way, colour 0 not black (id's search keeps index 0 against twice the
// magnitude), and the fullbrights' colours also among the ordinary ones.
Palette TiePalette() {
  Palette palette;
  for (int i = 0; i < 256; ++i) {
    const int level = (i / 4) * 8 % 256;
    palette[3 * i] = static_cast<std::uint8_t>(level);
    palette[3 * i + 1] = static_cast<std::uint8_t>(255 - level);
    palette[3 * i + 2] = static_cast<std::uint8_t>((level * 3) % 256);
  }
  palette[0] = 200;
  palette[1] = 10;
  palette[2] = 10;
  return palette;
}

std::vector<Palette> TestPalettes() {
  return {RampPalette(), RandomPalette(31), RandomPalette(32), GreyPalette(), TiePalette()};
}

TEST(ColormapTest, EachStyleIsItsGeneratorByteForByte) {
  int palette_number = 0;
  for (const Palette& palette : TestPalettes()) {
    ++palette_number;
    for (const int fullbrights : {32, 0, 16, 255}) {
      SCOPED_TRACE("palette " + std::to_string(palette_number) + ", " +
                   std::to_string(fullbrights) + " fullbrights");
      EXPECT_EQ(TableOf(MakeColormap(palette, {ColormapStyle::kCommunity, fullbrights})),
                CommunityReference(palette, fullbrights));
      EXPECT_EQ(TableOf(MakeColormap(palette, {ColormapStyle::kId, fullbrights})),
                IdReference(palette, fullbrights, false, 0));
      for (const float range : {2.0f, 1.0f, 1.3f, 3.7f}) {
        EXPECT_EQ(TableOf(MakeColormap(palette, {ColormapStyle::kOverbright, fullbrights, range})),
                  IdReference(palette, fullbrights, true, range))
            << "range " << range;
      }
    }
  }
}

// A few entries worked out by hand from the rules, on the grey palette
// (entry v is the grey v, so the entry is the rounded component).
TEST(ColormapTest, TheRulesWorkedByHand) {
  const Palette grey = GreyPalette();
  const Colormap community = MakeColormap(grey, {ColormapStyle::kCommunity, 0});
  const Colormap id = MakeColormap(grey, {ColormapStyle::kId, 0});
  const Colormap overbright = MakeColormap(grey, {ColormapStyle::kOverbright, 0, 2.0});
  struct Case {
    const Colormap& table;
    int row, colour, entry;
  } cases[] = {
      {community, 0, 100, 197},   // (100 * 63 + 16) >> 5 = 6316 >> 5
      {community, 0, 200, 255},   // held at 255
      {community, 31, 77, 77},    // the palette itself
      {community, 62, 255, 8},    // (255 + 16) >> 5
      {community, 63, 255, 0},    // black
      {id, 0, 255, 255},          // the identity row, 255 included
      {id, 1, 100, 98},           // 100 * 0.984127 + 0.5 = 98.9
      {id, 63, 200, 0},           // black
      {overbright, 0, 100, 200},  // twice
      {overbright, 0, 128, 254},  // 256 has no entry; 255 is no candidate
      {overbright, 63, 9, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(At(c.table, c.row, c.colour), c.entry) << "row " << c.row << " colour " << c.colour;
  }
  // Every entry full red, entry i (255, i, i): near black, id's search
  // keeps index 0 when nothing beats twice the target's magnitude, where
  // the community search takes the nearest. Colour 40 in row 61: id's
  // target (8, 1, 1), the community's (16, 3, 3).
  Palette red = GreyPalette();
  for (int i = 0; i < 256; ++i) red[3 * i] = 255;
  EXPECT_EQ(At(MakeColormap(red, {ColormapStyle::kId, 0}), 61, 40), 0);
  EXPECT_EQ(At(MakeColormap(red, {ColormapStyle::kCommunity, 0}), 61, 40), 3);
}

TEST(ColormapTest, OverbrightAtRangeOneIsIdsTableBelowTheTopRow) {
  const Palette palette = TiePalette();
  const Colormap id = MakeColormap(palette, {ColormapStyle::kId, 32});
  const Colormap overbright = MakeColormap(palette, {ColormapStyle::kOverbright, 32, 1.0});
  EXPECT_TRUE(std::equal(id.begin() + 256, id.end(), overbright.begin() + 256));
  // The top row: id's is the identity, the variant's the nearest, which for
  // a colour present four times is its first copy.
  EXPECT_EQ(At(id, 0, 7), 7);
  EXPECT_EQ(At(overbright, 0, 7), 4);
}

// ---- the two choices beside the generators --------------------------------

TEST(ColormapTest, SmoothTablesNeverBrightenDownTheRowsAndKeepTheRest) {
  const ColormapStyle styles[] = {ColormapStyle::kCommunity, ColormapStyle::kId,
                                  ColormapStyle::kOverbright};
  for (const Palette& palette : {RampPalette(), RandomPalette(33), TiePalette()}) {
    for (const ColormapStyle style : styles) {
      for (const ColourMetric metric : {ColourMetric::kRgb, ColourMetric::kOkLab}) {
        SCOPED_TRACE(std::string(StyleName(style)) +
                     (metric == ColourMetric::kOkLab ? " oklab" : " rgb"));
        const Colormap smooth = MakeColormap(palette, {style, 32, 2.0, metric, true});
        EXPECT_EQ(BrightnessReversals(palette, smooth, 32), 0);
        for (int c = 224; c < 256; ++c) {
          for (int row = 0; row < kColormapRows; ++row) ASSERT_EQ(At(smooth, row, c), c);
        }
        if (style == ColormapStyle::kId) {
          for (int c = 0; c < 256; ++c) ASSERT_EQ(At(smooth, 0, c), c) << "id's identity row";
        }
        // Candidates stay the style's: id's never pick the transparent 255.
        if (style != ColormapStyle::kCommunity) {
          for (int i = 0; i < 64 * 224; ++i) ASSERT_NE(smooth[i / 224 * 256 + i % 224], 255);
        }
      }
    }
  }
  // Where a random palette's column has no reversal, smoothing leaves it.
  const Palette palette = RandomPalette(34);
  const Colormap plain = MakeColormap(palette);
  const Colormap smooth = MakeColormap(palette, {.smooth = true});
  int untouched = 0;
  for (int c = 0; c < 224; ++c) {
    Colormap one{};
    for (int row = 0; row < 64; ++row) one[row * 256] = plain[row * 256 + c];
    if (BrightnessReversals(palette, one, 255) != 0) continue;
    ++untouched;
    for (int row = 0; row < 64; ++row) ASSERT_EQ(At(smooth, row, c), At(plain, row, c)) << c;
  }
  EXPECT_GT(untouched, 20);
  EXPECT_GT(BrightnessReversals(palette, plain, 32), 0) << "the fixture has reversals to remove";
}

TEST(ColormapTest, OklabPicksTheNearestAsOklabMeasures) {
  for (const Palette& palette : {RampPalette(), RandomPalette(35)}) {
    const ColormapOptions options{ColormapStyle::kCommunity, 32, 2.0, ColourMetric::kOkLab};
    const Colormap colormap = MakeColormap(palette, options);
    for (int row = 0; row < kColormapRows; row += 7) {
      for (int c = 0; c < 224; c += 3) {
        const OkLab target = ToOkLab(IdealShade(options, row, ColourOf(palette, c)));
        const double chosen =
            DistanceSquared(target, ToOkLab(ColourOf(palette, At(colormap, row, c))));
        for (int i = 0; i < 256; ++i) {
          ASSERT_LE(chosen, DistanceSquared(target, ToOkLab(ColourOf(palette, i))))
              << "row " << row << " colour " << c << " entry " << i;
        }
      }
    }
  }
  // Exact shades in the palette are found by either metric.
  const ColormapOptions oklab{ColormapStyle::kCommunity, 0, 2.0, ColourMetric::kOkLab};
  EXPECT_EQ(MakeColormap(GreyPalette(), oklab), MakeColormap(GreyPalette(), {.fullbrights = 0}));
}

TEST(ColormapTest, StylesHaveNamesAndOptionsOutsideTheirRangesAreRefused) {
  for (const ColormapStyle style :
       {ColormapStyle::kCommunity, ColormapStyle::kId, ColormapStyle::kOverbright}) {
    EXPECT_EQ(StyleNamed(StyleName(style)), style);
  }
  EXPECT_EQ(StyleNamed("Community"), std::nullopt);
  const ColormapOptions bad[] = {{.fullbrights = -1}, {.fullbrights = 256},
                                 {.range = 0.0},      {.range = -1.0},
                                 {.range = 16.5},     {.range = std::nan("")}};
  for (const ColormapOptions& options : bad) {
    try {
      MakeColormap(RampPalette(), options);
      ADD_FAILURE() << options.fullbrights << " " << options.range;
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.code(), kInvalidNumber);
    }
  }
}

// ---- the file --------------------------------------------------------------

TEST(ColormapTest, TheFileEndsInTheFullbrightCountAndBothSizesAreRead) {
  const Colormap colormap = MakeColormap(RandomPalette(24));
  const std::string written = WriteColormap(colormap, 32);
  ASSERT_EQ(written.size(), 16385u);
  EXPECT_EQ(written.back(), '\x20');
  EXPECT_EQ(WriteColormap(colormap, 16, false), written.substr(0, 16384));
  EXPECT_EQ(ReadColormap(written).table, colormap);
  EXPECT_EQ(ReadColormap(written).count, 32);
  EXPECT_EQ(ReadColormap(written.substr(0, 16384)).table, colormap);
  EXPECT_EQ(ReadColormap(written.substr(0, 16384)).count, std::nullopt);
  for (std::size_t size : {0u, 16383u, 16386u, 768u}) {
    try {
      ReadColormap(std::string(size, '\0'));
      ADD_FAILURE() << size;
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.message(), "expected a colormap of 16384 or 16385 bytes, the file has " +
                                       std::to_string(size));
    }
  }
}

TEST(ColormapTest, ThePictureIsTheTableInThePalettesColours) {
  const Palette palette = RampPalette();
  const Colormap colormap = MakeColormap(palette);
  const IndexedPicture picture = ColormapPicture(colormap, palette);
  ASSERT_TRUE(picture.IsWhole());
  EXPECT_EQ(picture.width, 256);
  EXPECT_EQ(picture.height, 64);
  EXPECT_EQ(picture.IndexAt(100, 10), At(colormap, 10, 100));
  EXPECT_EQ(picture.palette[37], ColourOf(palette, 37));
}

}  // namespace
}  // namespace qp
