// The light table built from a palette: the properties the software
// renderer relies on, checked on a game-like palette and on random ones.

#include "palette/formats/colormap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/palettes.h"

namespace qp {
namespace {

using test::RampPalette;
using test::RandomPalette;

int At(const Colormap& colormap, int row, int colour) {
  return colormap[static_cast<std::size_t>(row) * kPaletteColours + colour];
}

// Squared distance, from 0 to 3 * 255 * 255 = 195075; leaving out the root keeps the order, which
// is all a nearest-colour search needs.
long Distance(Rgb a, Rgb b) {
  const long dr = long{a.red} - b.red, dg = long{a.green} - b.green, db = long{a.blue} - b.blue;
  return dr * dr + dg * dg + db * db;
}

int Brightness(const Palette& palette, int index) {
  const Rgb c = ColourOf(palette, index);
  return c.red + c.green + c.blue;
}

TEST(ColormapTest, FullbrightsStayAndOrdinaryColoursNeverBecomeOne) {
  // With 0 no index is fullbright and the first branch below never runs; with 200 only 56 ordinary
  // colours are left to choose from.
  for (int fullbrights : {32, 0, 1, 200}) {
    const Colormap colormap = MakeColormap(RampPalette(), {fullbrights, kGameLightRange});
    const int ordinary = kPaletteColours - fullbrights;
    for (int row = 0; row < kColormapRows; ++row) {
      for (int c = 0; c < kPaletteColours; ++c) {
        if (c >= ordinary) {
          ASSERT_EQ(At(colormap, row, c), c) << fullbrights << " row " << row;
        } else {
          ASSERT_LT(At(colormap, row, c), ordinary) << fullbrights << " row " << row;
        }
      }
    }
  }
}

TEST(ColormapTest, TheMiddleRowIsThePaletteAndRowsDarkenToBlack) {
  const Palette palette = RampPalette();
  const Colormap colormap = MakeColormap(palette);
  int unchanged = 0;
  for (int c = 0; c < 224; ++c) {
    // A colour maps to itself or to an earlier, equal one.
    EXPECT_EQ(ColourOf(palette, At(colormap, 32, c)), ColourOf(palette, c)) << c;
    // Counts exact index matches, which the colour comparison above does not require: a duplicate
    // colour passes there but is not counted here.
    unchanged += At(colormap, 32, c) == c;
  }
  EXPECT_GE(unchanged, 224 - 14);  // the ramps' black first shades are one colour
  // Starts below any possible sum, so a darkest row that adds up to 0 still passes; equal
  // neighbouring rows pass too.
  long previous = -1;
  for (int row = kColormapRows - 1; row >= 0; --row) {
    long total = 0;
    for (int c = 0; c < 224; ++c) total += Brightness(palette, At(colormap, row, c));
    EXPECT_GE(total, previous) << "row " << row << " is darker than the one below it";
    previous = total;
  }
  // The last row still gets 1/64 of the range, so it is held to nearly black, a component sum of
  // at most 48, and not to exactly 0.
  for (int c = 0; c < 224; ++c) EXPECT_LE(Brightness(palette, At(colormap, 63, c)), 3 * 16) << c;
  // Above the middle the ordinary colours are brighter than themselves.
  long top = 0, middle = 0;
  for (int c = 0; c < 224; ++c) {
    top += Brightness(palette, At(colormap, 0, c));
    middle += Brightness(palette, c);
  }
  // Row 0 must be more than half as bright again in total: a middle sum of 1000 needs a top sum
  // above 1500. Components held at 255 can keep the gain below the full range.
  EXPECT_GT(top, middle * 3 / 2);
}

// Independent of the table's own helpers: the light of row r is
// range * (64 - r) / 64, each component rounded and held at 255.
Rgb Lit(Rgb colour, int row, double range) {
  // With a range of 2, row 0 gives 2.0, row 32 gives 1.0 and row 63 gives 0.03125; a component of
  // 200 then becomes 255 (held down from 400), 200 and 6.
  const double light = range * (64 - row) / 64;
  const auto lit = [light](int c) {
    return static_cast<std::uint8_t>(std::min(255.0, std::round(c * light)));
  };
  return {lit(colour.red), lit(colour.green), lit(colour.blue)};
}

TEST(ColormapTest, EveryEntryIsTheNearestOrdinaryColourOfTheLitColour) {
  for (const double range : {kGameLightRange, 1.0, 3.5}) {
    for (unsigned seed : {21u, 22u}) {
      const Palette palette = RandomPalette(seed);
      const Colormap colormap = MakeColormap(palette, {32, range});
      // Steps of 3 from 0 reach row 63 as well, so both the brightest and the darkest row are
      // checked.
      for (int row = 0; row < kColormapRows; row += 3) {
        for (int c = 0; c < 224; ++c) {
          const Rgb lit = Lit(ColourOf(palette, c), row, range);
          // An exhaustive search over the ordinary colours, seeded with colour 0; fullbrights are
          // left out, so one that lies nearer does not count.
          long best = Distance(lit, ColourOf(palette, 0));
          for (int i = 1; i < 224; ++i) best = std::min(best, Distance(lit, ColourOf(palette, i)));
          // Compares distances and not indices, because two palette colours may be equally near
          // and either is then a correct entry.
          ASSERT_EQ(Distance(lit, ColourOf(palette, At(colormap, row, c))), best)
              << "range " << range << " row " << row << " colour " << c;
        }
      }
    }
  }
}

TEST(ColormapTest, ARangeOfOneMakesTheTopRowThePalette) {
  const Palette palette = RandomPalette(23);
  const Colormap colormap = MakeColormap(palette, {32, 1.0});
  // Row 0 has light 1.0 * 64 / 64 = 1, so each lit colour is itself in the palette at distance 0.
  // Colours are compared because a duplicate may stand in for the index.
  for (int c = 0; c < 224; ++c)
    EXPECT_EQ(ColourOf(palette, At(colormap, 0, c)), ColourOf(palette, c));
}

TEST(ColormapTest, OptionsOutsideTheirRangesAreRefused) {
  // Each entry breaks one option while the other stays acceptable. NaN needs its own case: every
  // ordered comparison with it is false, so a plain "too small or too large" check would let it
  // through.
  const ColormapOptions bad[] = {{-1, 2.0},  {256, 2.0}, {32, 0.0},
                                 {32, -1.0}, {32, 16.5}, {32, std::nan("")}};
  for (const ColormapOptions& options : bad) {
    try {
      MakeColormap(RampPalette(), options);
      // Reached only when nothing was thrown; it records the failure and lets the remaining
      // options run.
      ADD_FAILURE() << options.fullbrights << " " << options.range;
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.code(), kInvalidNumber);
    }
  }
}

TEST(ColormapTest, BothSizesOfTheFileAreReadAndOthersRefused) {
  const Colormap colormap = MakeColormap(RandomPalette(24));
  const std::string written = WriteColormap(colormap);
  ASSERT_EQ(written.size(), 16384u);
  EXPECT_EQ(ReadColormap(written), colormap);
  // One extra byte is accepted and leaves the colormap that is read unchanged.
  EXPECT_EQ(ReadColormap(written + '\x20'), colormap);
  // An empty file, one byte below the smaller accepted size, one above the larger, and the 768
  // bytes of a palette lump.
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

}  // namespace
}  // namespace qp
