// The search of remap against the plainest one there is: every target
// tried in index order, the first of the smallest distance kept.
#include <gtest/gtest.h>

#include <random>

#include "images/remap.h"
#include "support/palettes.h"

namespace qp {
namespace {

int BruteForceRgb(const Palette& palette, Rgb colour, int last_target) {
  int best = 0;
  long best_distance = -1;
  for (int i = 0; i <= last_target; ++i) {
    const Rgb c = ColourOf(palette, i);
    const long d = (c.red - colour.red) * (c.red - colour.red) +
                   (c.green - colour.green) * (c.green - colour.green) +
                   (c.blue - colour.blue) * (c.blue - colour.blue);
    if (best_distance < 0 || d < best_distance) {
      best_distance = d;
      best = i;
    }
  }
  return best;
}

struct SearchCase {
  const char* name;
  Palette palette;
  int fullbrights;
  FullbrightPixels rule;
};

class NearestColourTest : public testing::TestWithParam<SearchCase> {};

TEST_P(NearestColourTest, IsTheFirstOfTheSmallestDistanceAmongTheTargets) {
  const SearchCase& c = GetParam();
  RemapOptions options;
  options.fullbrights = c.fullbrights;
  options.fullbright_pixels = c.rule;
  ColourMatcher matcher(c.palette, options);
  const int last_target =
      c.rule == FullbrightPixels::kAny ? 254 : std::min(254, 255 - c.fullbrights);
  std::mt19937 random(7);
  for (int n = 0; n < 200000; ++n) {
    const Rgb colour{static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                     static_cast<std::uint8_t>(random())};
    ASSERT_EQ(matcher.Nearest(colour), BruteForceRgb(c.palette, colour, last_target))
        << int(colour.red) << "," << int(colour.green) << "," << int(colour.blue);
  }
}

// Many equal colours and ties: a palette of few distinct values.
Palette CoarsePalette() {
  Palette palette{};
  std::mt19937 random(3);
  for (std::uint8_t& c : palette) c = static_cast<std::uint8_t>((random() % 5) * 63);
  return palette;
}

INSTANTIATE_TEST_SUITE_P(
    Palettes, NearestColourTest,
    testing::Values(SearchCase{"ramps", test::RampPalette(), 32, FullbrightPixels::kExact},
                    SearchCase{"ramps_any", test::RampPalette(), 32, FullbrightPixels::kAny},
                    SearchCase{"random", test::RandomPalette(11), 16, FullbrightPixels::kNone},
                    SearchCase{"coarse_ties", CoarsePalette(), 0, FullbrightPixels::kExact}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExactColourTest, KeepsTheLowestIndexAndTheFullbrightRule) {
  Palette palette = test::RampPalette();
  // Colour 240 (a fullbright) again at 7, and 250 again at 252.
  for (int k = 0; k < 3; ++k) palette[3 * 7 + k] = palette[3 * 240 + k];
  for (int k = 0; k < 3; ++k) palette[3 * 252 + k] = palette[3 * 250 + k];
  RemapOptions options;
  for (const FullbrightPixels rule :
       {FullbrightPixels::kExact, FullbrightPixels::kNone, FullbrightPixels::kAny}) {
    options.fullbright_pixels = rule;
    ColourMatcher matcher(palette, options);
    EXPECT_EQ(matcher.Exact(ColourOf(palette, 240)), 7);
    EXPECT_EQ(matcher.Exact(ColourOf(palette, 250)), rule == FullbrightPixels::kNone ? -1 : 250);
    EXPECT_EQ(matcher.Exact(ColourOf(palette, 255)) == 255, false) << "255 is transparency";
    const std::uint8_t fullbright_colour = matcher.Match(ColourOf(palette, 250));
    EXPECT_EQ(matcher.IsFullbright(fullbright_colour), rule != FullbrightPixels::kNone);
  }
}

}  // namespace
}  // namespace qp
