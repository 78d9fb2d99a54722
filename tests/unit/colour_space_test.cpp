// The colour spaces against their published reference values: the sRGB
// curve at its joint, OKLab's primaries and round trip, and CIEDE2000 on
// Sharma, Wu and Dalal's 34 test pairs, which exercise every branch of the
// formula (greys, hues either side of half a turn, the blue rotation).

#include "palette/colour_space.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qp {
namespace {

// Pins the colour conversions to known values and to their own inverses: first the sRGB curve,
// then OKLab, CIELAB and last the CIEDE2000 difference. The cases share no state and may run in
// any order. Most walk a table or a grid of colours, convert each entry and compare within a
// tolerance suited to how far the expected numbers are rounded. Byte round trips are compared
// exactly, because there the error has to disappear in the rounding.
TEST(ColourSpaceTest, TheSrgbCurveIsContinuousAndEveryByteComesBack) {
  EXPECT_DOUBLE_EQ(SrgbToLinear(0), 0);
  EXPECT_NEAR(SrgbToLinear(1), 1, 1e-12);
  // Both pieces meet at the joint, and the inverse's joint is its image.
  EXPECT_NEAR(0.04045 / 12.92, std::pow((0.04045 + 0.055) / 1.055, 2.4), 1e-7);
  EXPECT_NEAR(LinearToSrgb(SrgbToLinear(0.04045)), 0.04045, 1e-7);
  // 128/255 is about 0.502, far above the joint, so this value tests the power piece.
  EXPECT_NEAR(SrgbToLinear(128 / 255.0), 0.2158605, 1e-7);
  // Lies below the linear value of byte 0, so the first strict comparison can pass.
  double previous = -1;
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
  // end.
  for (int byte = 0; byte < 256; ++byte) {
    const auto b = static_cast<std::uint8_t>(byte);
    ASSERT_GT(LinearOfByte(b), previous) << byte;  // strictly rising
    previous = LinearOfByte(b);
    ASSERT_EQ(ByteOfLinear(LinearOfByte(b)), b) << byte;
  }
  // Linear light outside 0 to 1 clamps to the nearest end instead of wrapping round.
  EXPECT_EQ(ByteOfLinear(-0.5), 0);
  EXPECT_EQ(ByteOfLinear(2.0), 255);
}

TEST(ColourSpaceTest, OkLabGivesThePublishedPrimariesAndRoundTrips) {
  struct Case {
    Rgb rgb;
    OkLab lab;
  };
  const Case cases[] = {
      {{255, 255, 255}, {1.0, 0.0, 0.0}},
      {{0, 0, 0}, {0.0, 0.0, 0.0}},
      {{255, 0, 0}, {0.627955, 0.224863, 0.125846}},
      {{0, 255, 0}, {0.866440, -0.233888, 0.179498}},
      {{0, 0, 255}, {0.452014, -0.032457, -0.311528}},
  };
  for (const Case& c : cases) {
    const OkLab lab = ToOkLab(c.rgb);
    // int{} makes the stream print the component as a number; a std::uint8_t would come out as a
    // character.
    EXPECT_NEAR(lab.lightness, c.lab.lightness, 1e-5) << int{c.rgb.red} << int{c.rgb.blue};
    EXPECT_NEAR(lab.a, c.lab.a, 1e-5) << int{c.rgb.red} << int{c.rgb.blue};
    EXPECT_NEAR(lab.b, c.lab.b, 1e-5) << int{c.rgb.red} << int{c.rgb.blue};
  }
  // Greys have no hue; every colour of a coarse cube comes back as itself.
  for (int v = 0; v < 256; v += 15) {
    // The loop value serves twice, as the grey level here and as the red component below. Steps of
    // 15 and 51 both land on 255, so the cube's faces are included: 18 * 6 * 6 = 648 colours.
    const OkLab grey = ToOkLab(Rgb{std::uint8_t(v), std::uint8_t(v), std::uint8_t(v)});
    EXPECT_NEAR(grey.a, 0, 1e-6) << v;
    EXPECT_NEAR(grey.b, 0, 1e-6) << v;
    for (int g = 0; g < 256; g += 51) {
      for (int b = 0; b < 256; b += 51) {
        const Rgb rgb{std::uint8_t(v), std::uint8_t(g), std::uint8_t(b)};
        ASSERT_EQ(ToRgb(LinearOf(ToOkLab(rgb))), rgb) << v << ' ' << g << ' ' << b;
      }
    }
  }
  EXPECT_DOUBLE_EQ(DistanceSquared(OkLab{0.5, 0.1, -0.2}, OkLab{0.5, 0.1, -0.2}), 0);
  // The result is the plain sum of squares, without a root: 0.1 * 0.1 + 0 + 0.2 * 0.2 = 0.05.
  EXPECT_NEAR(DistanceSquared(OkLab{0.5, 0.1, -0.2}, OkLab{0.4, 0.1, 0.0}), 0.05, 1e-15);
}

TEST(ColourSpaceTest, CieLabOfSrgbColoursMatchesItsReferenceValues) {
  struct Case {
    Rgb rgb;
    CieLab lab;
  };
  const Case cases[] = {
      {{255, 255, 255}, {100.0, 0.0, 0.0}},         {{0, 0, 0}, {0.0, 0.0, 0.0}},
      {{255, 0, 0}, {53.2408, 80.0925, 67.2032}},   {{0, 255, 0}, {87.7347, -86.1827, 83.1793}},
      {{0, 0, 255}, {32.2970, 79.1875, -107.8602}}, {{128, 128, 128}, {53.5850, 0.0, 0.0}},
  };
  for (const Case& c : cases) {
    const CieLab lab = ToCieLab(c.rgb);
    // Byte 128 is 0.21586 in linear light, and 116 times its cube root less 16 gives the 53.585 of
    // the table.
    EXPECT_NEAR(lab.lightness, c.lab.lightness, 2e-3) << int{c.rgb.red} << int{c.rgb.blue};
    EXPECT_NEAR(lab.a, c.lab.a, 2e-3) << int{c.rgb.red} << int{c.rgb.blue};
    EXPECT_NEAR(lab.b, c.lab.b, 2e-3) << int{c.rgb.red} << int{c.rgb.blue};
  }
}

TEST(ColourSpaceTest, Ciede2000MatchesSharmasTestData) {
  struct Pair {
    CieLab first, second;
    // Rounded to four decimals, so the exact value may lie 0.00005 away, which is the tolerance
    // used below.
    double delta_e;
  };
  // Sharma, Wu and Dalal (2005), table 1, to its four decimals.
  const Pair pairs[] = {
      {{50.0000, 2.6772, -79.7751}, {50.0000, 0.0000, -82.7485}, 2.0425},
      {{50.0000, 3.1571, -77.2803}, {50.0000, 0.0000, -82.7485}, 2.8615},
      {{50.0000, 2.8361, -74.0200}, {50.0000, 0.0000, -82.7485}, 3.4412},
      {{50.0000, -1.3802, -84.2814}, {50.0000, 0.0000, -82.7485}, 1.0000},
      {{50.0000, -1.1848, -84.8006}, {50.0000, 0.0000, -82.7485}, 1.0000},
      {{50.0000, -0.9009, -85.5211}, {50.0000, 0.0000, -82.7485}, 1.0000},
      {{50.0000, 0.0000, 0.0000}, {50.0000, -1.0000, 2.0000}, 2.3669},
      {{50.0000, -1.0000, 2.0000}, {50.0000, 0.0000, 0.0000}, 2.3669},
      {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0009}, 7.1792},
      {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0010}, 7.1792},
      {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0011}, 7.2195},
      {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0012}, 7.2195},
      {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0009, -2.4900}, 4.8045},
      {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0010, -2.4900}, 4.8045},
      {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0011, -2.4900}, 4.7461},
      {{50.0000, 2.5000, 0.0000}, {50.0000, 0.0000, -2.5000}, 4.3065},
      {{50.0000, 2.5000, 0.0000}, {73.0000, 25.0000, -18.0000}, 27.1492},
      {{50.0000, 2.5000, 0.0000}, {61.0000, -5.0000, 29.0000}, 22.8977},
      {{50.0000, 2.5000, 0.0000}, {56.0000, -27.0000, -3.0000}, 31.9030},
      {{50.0000, 2.5000, 0.0000}, {58.0000, 24.0000, 15.0000}, 19.4535},
      {{50.0000, 2.5000, 0.0000}, {50.0000, 3.1736, 0.5854}, 1.0000},
      {{50.0000, 2.5000, 0.0000}, {50.0000, 3.2972, 0.0000}, 1.0000},
      {{50.0000, 2.5000, 0.0000}, {50.0000, 1.8634, 0.5757}, 1.0000},
      {{50.0000, 2.5000, 0.0000}, {50.0000, 3.2592, 0.3350}, 1.0000},
      {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
      {{63.0109, -31.0961, -5.8663}, {62.8187, -29.7946, -4.0864}, 1.2630},
      {{61.2901, 3.7196, -5.3901}, {61.4292, 2.2480, -4.9620}, 1.8731},
      {{35.0831, -44.1164, 3.7933}, {35.0232, -40.0716, 1.5901}, 1.8645},
      {{22.7233, 20.0904, -46.6940}, {23.0331, 14.9730, -42.5619}, 2.0373},
      {{36.4612, 47.8580, 18.3852}, {36.2715, 50.5065, 21.2231}, 1.4146},
      {{90.8027, -2.0831, 1.4410}, {91.1528, -1.6435, 0.0447}, 1.4441},
      {{90.9257, -0.5406, -0.9208}, {88.6381, -0.8985, -0.7239}, 1.5381},
      {{6.7747, -0.2908, -2.4247}, {5.8714, -0.0985, -2.2286}, 0.6377},
      {{2.0776, 0.0795, -1.1350}, {0.9033, -0.0636, -0.5514}, 0.9082},
  };
  int number = 0;
  for (const Pair& p : pairs) {
    // Raised before the checks, so a failure names the row counted from 1.
    ++number;
    // The formula is symmetric, and a colour is no distance from itself.
    EXPECT_NEAR(Ciede2000(p.first, p.second), p.delta_e, 5e-5) << "pair " << number;
    // Swapping the colours flips the sign of both the chroma and the hue difference; their product
    // in the rotation term must stay the same.
    EXPECT_NEAR(Ciede2000(p.second, p.first), p.delta_e, 5e-5) << "pair " << number;
    // For the grey {50, 0, 0} the hue is undefined, and a NaN from it would fail here.
    EXPECT_DOUBLE_EQ(Ciede2000(p.first, p.first), 0) << "pair " << number;
  }
  EXPECT_DOUBLE_EQ(Ciede2000(Rgb{10, 200, 30}, Rgb{10, 200, 30}), 0);
  // The mean lightness is 50, where the lightness weight is exactly 1, so the full difference of
  // 100 comes through unscaled.
  EXPECT_NEAR(Ciede2000(Rgb{0, 0, 0}, Rgb{255, 255, 255}), 100, 1e-9);
}

}  // namespace
}  // namespace qp
