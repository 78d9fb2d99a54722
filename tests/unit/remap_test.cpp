// The search of remap against the plainest one there is: every target
// tried in index order, the first of the smallest distance kept.
#include <gtest/gtest.h>

#include <random>

#include "images/remap.h"
#include "palette/colour_space.h"
#include "support/palettes.h"

namespace qp {
namespace {

// OKLab in single precision, as the search holds it.
float OkLabDistance(Rgb a, Rgb b) {
  const OkLab p = ToOkLab(a), q = ToOkLab(b);
  const float dl = static_cast<float>(p.lightness) - static_cast<float>(q.lightness);
  const float da = static_cast<float>(p.a) - static_cast<float>(q.a);
  const float db = static_cast<float>(p.b) - static_cast<float>(q.b);
  return dl * dl + da * da + db * db;
}

int BruteForce(const Palette& palette, Rgb colour, int last_target, ColourMetric metric) {
  int best = 0;
  double best_distance = -1;
  for (int i = 0; i <= last_target; ++i) {
    const Rgb c = ColourOf(palette, i);
    const double d = metric == ColourMetric::kRgb ? static_cast<double>(DistanceSquared(c, colour))
                                                  : OkLabDistance(colour, c);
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
  ColourMetric metric = ColourMetric::kRgb;
};

class NearestColourTest : public testing::TestWithParam<SearchCase> {};

TEST_P(NearestColourTest, IsTheFirstOfTheSmallestDistanceAmongTheTargets) {
  const SearchCase& c = GetParam();
  RemapOptions options;
  options.fullbrights = c.fullbrights;
  options.fullbright_pixels = c.rule;
  options.metric = c.metric;
  ColourMatcher matcher(c.palette, options);
  const int last_target =
      c.rule == FullbrightPixels::kAny ? 254 : std::min(254, 255 - c.fullbrights);
  std::mt19937 random(7);
  for (int n = 0; n < (c.metric == ColourMetric::kRgb ? 200000 : 20000); ++n) {
    const Rgb colour{static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                     static_cast<std::uint8_t>(random())};
    ASSERT_EQ(matcher.Nearest(colour), BruteForce(c.palette, colour, last_target, c.metric))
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
                    SearchCase{"coarse_ties", CoarsePalette(), 0, FullbrightPixels::kExact},
                    SearchCase{"ramps_oklab", test::RampPalette(), 32, FullbrightPixels::kExact,
                               ColourMetric::kOkLab},
                    SearchCase{"random_oklab", test::RandomPalette(5), 0, FullbrightPixels::kAny,
                               ColourMetric::kOkLab}),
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

namespace qp {
namespace {

// A picture of w x h, each pixel from `colour_at(x, y)` (RGBA).
template <class ColourAt>
RgbaImage Picture(int w, int h, ColourAt colour_at) {
  RgbaImage image{w, h, {}};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::array<std::uint8_t, 4> c = colour_at(x, y);
      image.rgba.insert(image.rgba.end(), c.begin(), c.end());
    }
  }
  return image;
}

// The indices of columns [from, to) of every row.
std::vector<std::uint8_t> Columns(const IndexedImage& image, int from, int to) {
  std::vector<std::uint8_t> out;
  for (int y = 0; y < image.height; ++y) {
    for (int x = from; x < to; ++x) out.push_back(image.indices[y * image.width + x]);
  }
  return out;
}

TEST(DitherTest, NoErrorCrossesATransparentColumn) {
  const Palette palette = test::RampPalette();
  for (const Dither dither : {Dither::kFloydSteinberg, Dither::kOrdered}) {
    RemapOptions options;
    options.dither = dither;
    // The left half differs between the two; the right half is the same.
    auto picture = [](std::uint8_t left) {
      return Picture(41, 150, [left](int x, int y) -> std::array<std::uint8_t, 4> {
        if (x == 20) return {0, 0, 0, 0};
        if (x < 20) return {left, static_cast<std::uint8_t>(y), 77, 255};
        return {static_cast<std::uint8_t>(90 + x), static_cast<std::uint8_t>(y + 30), 140, 255};
      });
    };
    const IndexedImage a = Remap(picture(10), palette, options);
    const IndexedImage b = Remap(picture(200), palette, options);
    EXPECT_NE(Columns(a, 0, 20), Columns(b, 0, 20));
    EXPECT_EQ(Columns(a, 20, 41), Columns(b, 20, 41));
  }
}

TEST(DitherTest, TheResultIsTheSameOnAnyNumberOfCores) {
  const Palette palette = test::RandomPalette(9);
  const RgbaImage image = Picture(300, 700, [](int x, int y) -> std::array<std::uint8_t, 4> {
    return {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y / 3),
            static_cast<std::uint8_t>((x * y) >> 6), 255};
  });
  for (const Dither dither : {Dither::kNone, Dither::kFloydSteinberg, Dither::kOrdered}) {
    RemapOptions options;
    options.dither = dither;
    options.threads = 1;
    const IndexedImage one = Remap(image, palette, options);
    options.threads = 7;
    EXPECT_EQ(Remap(image, palette, options).indices, one.indices);
  }
}

}  // namespace
}  // namespace qp
