// The search of remap against the plainest one there is, on random
// colours and on those where a search that cuts corners goes wrong, over a
// table of palettes made to trip it.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "images/remap.h"
#include "palette/colour_space.h"
#include "support/palettes.h"

namespace qp {
namespace {

struct SearchCase {
  const char* name;
  Palette palette;
  int fullbrights;
  FullbrightPixels rule;
  ColourMetric metric = ColourMetric::kRgb;
};

void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

// The plain rules: every target tried in index order, the first of the
// smallest distance kept (OKLab in single precision, as the search holds
// it); a pixel of exactly a colour of the palette keeps the lowest index
// below 255 that has it, if the fullbright rule lets it keep that one.
class PlainRules {
 public:
  explicit PlainRules(const SearchCase& c) : c_(c) {
    first_fullbright_ = 256 - std::clamp(c.fullbrights, 0, 255);
    last_target_ = c.rule == FullbrightPixels::kAny ? 254 : std::min(first_fullbright_, 255) - 1;
    for (int i = 0; i < 256; ++i) lab_[i] = LabOf(ColourOf(c.palette, i));
  }

  int Nearest(Rgb colour) const {
    const std::array<float, 3> lab = LabOf(colour);
    int best = 0;
    double best_distance = -1;
    for (int i = 0; i <= last_target_; ++i) {
      const double d = c_.metric == ColourMetric::kRgb
                           ? static_cast<double>(DistanceSquared(ColourOf(c_.palette, i), colour))
                           : LabDistance(lab, lab_[i]);
      if (best_distance < 0 || d < best_distance) {
        best_distance = d;
        best = i;
      }
    }
    return best;
  }

  int Match(Rgb colour) const {
    for (int i = 0; i < 255; ++i) {
      if (ColourOf(c_.palette, i) != colour) continue;
      if (i < first_fullbright_ || c_.rule != FullbrightPixels::kNone) return i;
      break;
    }
    return Nearest(colour);
  }

  bool IsFullbright(int index) const { return index >= first_fullbright_; }

 private:
  static std::array<float, 3> LabOf(Rgb colour) {
    const OkLab p = ToOkLab(colour);
    return {static_cast<float>(p.lightness), static_cast<float>(p.a), static_cast<float>(p.b)};
  }
  static float LabDistance(const std::array<float, 3>& p, const std::array<float, 3>& q) {
    const float dl = p[0] - q[0], da = p[1] - q[1], db = p[2] - q[2];
    return dl * dl + da * da + db * db;
  }

  const SearchCase& c_;
  int first_fullbright_ = 256, last_target_ = 254;
  std::array<std::array<float, 3>, 256> lab_{};
};

std::uint8_t Byte(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// Colours where a search that cuts corners goes wrong: every palette
// colour and its neighbours, the points halfway between two of them (ties,
// where the sum is even), and the edges of boxes of 4, 16 and 64.
std::vector<Rgb> AdversarialColours(const Palette& palette, std::size_t pairs) {
  std::vector<Rgb> colours;
  for (int i = 0; i < 256; ++i) {
    const Rgb c = ColourOf(palette, i);
    for (int d = -2; d <= 2; ++d) {
      colours.push_back({Byte(c.red + d), c.green, c.blue});
      colours.push_back({c.red, Byte(c.green + d), c.blue});
      colours.push_back({c.red, c.green, Byte(c.blue + d)});
    }
    colours.push_back({Byte(c.red + 1), Byte(c.green - 1), Byte(c.blue + 1)});
  }
  std::mt19937 random(17);
  for (std::size_t n = 0; n < pairs; ++n) {
    const Rgb a = ColourOf(palette, static_cast<int>(random() % 256));
    const Rgb b = ColourOf(palette, static_cast<int>(random() % 256));
    colours.push_back({static_cast<std::uint8_t>((a.red + b.red) / 2),
                       static_cast<std::uint8_t>((a.green + b.green) / 2),
                       static_cast<std::uint8_t>((a.blue + b.blue) / 2)});
  }
  const int edges[] = {0, 1, 3, 4, 15, 16, 17, 63, 64, 65, 127, 128, 131, 191, 192, 252, 254, 255};
  for (const int r : edges) {
    for (const int g : edges) {
      for (const int b : edges) colours.push_back({Byte(r), Byte(g), Byte(b)});
    }
  }
  return colours;
}

std::vector<Rgb> RandomColours(std::size_t count, unsigned seed) {
  std::vector<Rgb> colours;
  std::mt19937 random(seed);
  for (std::size_t n = 0; n < count; ++n) {
    colours.push_back({static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                       static_cast<std::uint8_t>(random())});
  }
  return colours;
}

std::string Name(Rgb colour) {
  return std::to_string(colour.red) + "," + std::to_string(colour.green) + "," +
         std::to_string(colour.blue);
}

class SearchTest : public testing::TestWithParam<SearchCase> {
 protected:
  RemapOptions Options() const {
    RemapOptions options;
    options.fullbrights = GetParam().fullbrights;
    options.fullbright_pixels = GetParam().rule;
    options.metric = GetParam().metric;
    return options;
  }
  // Fewer for OKLab, whose plain rule costs a cube root a colour.
  std::vector<Rgb> Colours() const {
    const bool rgb = GetParam().metric == ColourMetric::kRgb;
    std::vector<Rgb> colours = AdversarialColours(GetParam().palette, rgb ? 8000 : 1000);
    const std::vector<Rgb> random = RandomColours(rgb ? 25000 : 3000, 7);
    colours.insert(colours.end(), random.begin(), random.end());
    return colours;
  }
};

TEST_P(SearchTest, EachColourIsAsThePlainRulesHaveIt) {
  const PlainRules plain(GetParam());
  ColourMatcher matcher(GetParam().palette, Options());
  for (const Rgb colour : Colours()) {
    ASSERT_EQ(matcher.Nearest(colour), plain.Nearest(colour)) << Name(colour);
    ASSERT_EQ(matcher.Match(colour), plain.Match(colour)) << Name(colour);
  }
}

// Threads that learn the palette together, in one picture: every pixel
// as the plain rules have it, and the figures counted from them.
TEST_P(SearchTest, APictureOnManyThreadsIsThePlainRulesPixelForPixel) {
  const PlainRules plain(GetParam());
  const std::vector<Rgb> colours = Colours();
  RgbaImage image{256, static_cast<int>(std::min<std::size_t>(colours.size() / 256, 256)), {}};
  const std::size_t pixels = static_cast<std::size_t>(image.width) * image.height;
  RemapStats expected;
  std::vector<std::uint8_t> indices;
  for (std::size_t i = 0; i < pixels; ++i) {
    const bool transparent = i % 97 == 0;
    const Rgb colour = colours[(i * 7919) % colours.size()];  // neighbours far apart
    image.rgba.insert(image.rgba.end(), {colour.red, colour.green, colour.blue,
                                         static_cast<std::uint8_t>(transparent ? 3 : 255)});
    const int index = transparent ? 255 : plain.Match(colour);
    indices.push_back(static_cast<std::uint8_t>(index));
    ++expected.pixels;
    if (transparent) {
      ++expected.transparent;
    } else {
      expected.changed += ColourOf(GetParam().palette, index) != colour ? 1 : 0;
      expected.fullbright += plain.IsFullbright(index) ? 1 : 0;
    }
  }
  RemapOptions options = Options();
  options.threads = 8;
  RemapStats stats;
  const IndexedImage out = Remap(image, GetParam().palette, options, &stats);
  for (std::size_t i = 0; i < pixels; ++i) {
    ASSERT_EQ(out.indices[i], indices[i])
        << i << ": " << Name({image.rgba[4 * i], image.rgba[4 * i + 1], image.rgba[4 * i + 2]});
  }
  EXPECT_EQ(stats.pixels, expected.pixels);
  EXPECT_EQ(stats.changed, expected.changed);
  EXPECT_EQ(stats.fullbright, expected.fullbright);
  EXPECT_EQ(stats.transparent, expected.transparent);
}

// Many equal colours and ties: a palette of few distinct values.
Palette CoarsePalette() {
  Palette palette{};
  std::mt19937 random(3);
  for (std::uint8_t& c : palette) c = static_cast<std::uint8_t>((random() % 5) * 63);
  return palette;
}

// Each colour twice over, the copies far apart in index: a fullbright's
// copy among the ordinary colours, an ordinary colour's among the
// fullbrights.
Palette EachTwicePalette() {
  Palette palette = test::RandomPalette(21);
  for (int i = 128; i < 256; ++i) {
    for (int k = 0; k < 3; ++k) palette[3 * i + k] = palette[3 * (255 - i) + k];
  }
  return palette;
}

// Every colour within a few values of one another: the boxes far from them
// keep many candidates.
Palette HuddledPalette() {
  Palette palette{};
  std::mt19937 random(5);
  for (int i = 0; i < 256; ++i) {
    palette[3 * i] = static_cast<std::uint8_t>(120 + random() % 6);
    palette[3 * i + 1] = static_cast<std::uint8_t>(60 + random() % 5);
    palette[3 * i + 2] = static_cast<std::uint8_t>(200 + random() % 7);
  }
  return palette;
}

// Greys, one apart: a colour halfway between two is a tie for each of
// them, and the boxes are cut by many parallel planes.
Palette GreyPalette() {
  Palette palette{};
  for (int i = 0; i < 256; ++i) {
    for (int k = 0; k < 3; ++k) palette[3 * i + k] = static_cast<std::uint8_t>(i);
  }
  return palette;
}

Palette OneColourPalette() {
  Palette palette{};
  for (int i = 0; i < 256; ++i) palette[3 * i + 1] = 77;
  return palette;
}

INSTANTIATE_TEST_SUITE_P(
    Palettes, SearchTest,
    testing::Values(
        SearchCase{"ramps", test::RampPalette(), 32, FullbrightPixels::kExact},
        SearchCase{"ramps_any", test::RampPalette(), 32, FullbrightPixels::kAny},
        SearchCase{"ramps_none", test::RampPalette(), 32, FullbrightPixels::kNone},
        SearchCase{"random", test::RandomPalette(11), 16, FullbrightPixels::kNone},
        SearchCase{"random_all_targets", test::RandomPalette(13), 0, FullbrightPixels::kExact},
        SearchCase{"one_target", test::RandomPalette(15), 255, FullbrightPixels::kExact},
        SearchCase{"coarse_ties", CoarsePalette(), 0, FullbrightPixels::kExact},
        SearchCase{"coarse_ties_fullbrights", CoarsePalette(), 64, FullbrightPixels::kExact},
        SearchCase{"each_twice", EachTwicePalette(), 32, FullbrightPixels::kExact},
        SearchCase{"each_twice_none", EachTwicePalette(), 32, FullbrightPixels::kNone},
        SearchCase{"huddled", HuddledPalette(), 32, FullbrightPixels::kExact},
        SearchCase{"greys", GreyPalette(), 32, FullbrightPixels::kExact},
        SearchCase{"one_colour", OneColourPalette(), 32, FullbrightPixels::kExact},
        SearchCase{"ramps_oklab", test::RampPalette(), 32, FullbrightPixels::kExact,
                   ColourMetric::kOkLab},
        SearchCase{"random_oklab", test::RandomPalette(5), 0, FullbrightPixels::kAny,
                   ColourMetric::kOkLab},
        SearchCase{"each_twice_oklab", EachTwicePalette(), 32, FullbrightPixels::kExact,
                   ColourMetric::kOkLab}),
    [](const auto& info) { return std::string(info.param.name); });

// Greys one apart cut each box of 4x4x4 colours four ways or more: such a
// box keeps the answer for each of its colours while there is room for
// answers, its list of candidates after. A colour in each box of the
// lower 96 of the 256 blues: past the room for 65,536 boxes' answers,
// every third tried against the plain rule.
TEST(SearchTest, ManyBoxesOnAPaletteWhoseBoxesKeepAnswersAndThenLists) {
  const SearchCase greys{"greys", GreyPalette(), 32, FullbrightPixels::kExact};
  const PlainRules plain(greys);
  RemapOptions options;
  ColourMatcher matcher(greys.palette, options);
  for (int box = 0; box < 96 * 1024; ++box) {
    const Rgb colour{static_cast<std::uint8_t>((box & 63) * 4 + 1),
                     static_cast<std::uint8_t>((box >> 6 & 63) * 4 + 2),
                     static_cast<std::uint8_t>((box >> 12) * 4 + 3)};
    const std::uint8_t index = matcher.Nearest(colour);
    if (box % 3 == 0) {
      ASSERT_EQ(index, plain.Nearest(colour)) << Name(colour);
    }
  }
}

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
