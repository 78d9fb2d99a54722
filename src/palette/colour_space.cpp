/*
 * Converts palette colours between sRGB bytes, linear light, OKLab and CIE L*a*b*, and measures
 * how far apart two colours are. Linear light is the hub: bytes are decoded to it before either
 * perceptual space is computed, and OKLab returns through it to bytes. Values stay unclamped on
 * the way, so out-of-range colours are held to a byte only in the last step. The one piece of
 * shared state is a decoding table, filled on first use and constant afterwards.
 */
#include "palette/colour_space.h"

#include <array>
#include <cmath>

#include "palette/lump.h"

namespace qp {

namespace {

constexpr double kPi = 3.14159265358979323846;

double Radians(double degrees) { return degrees * kPi / 180.0; }
double Degrees(double radians) { return radians * 180.0 / kPi; }

std::array<double, kPaletteColours> LinearTable() {
  std::array<double, kPaletteColours> table{};
  for (int byte = 0; byte < kPaletteColours; ++byte) table[byte] = SrgbToLinear(byte / 255.0);
  return table;
}

// CIE L*a*b*'s companding of a ratio to the white.
double LabCurve(double ratio) {
  // The two branches meet at the cube of 6/29, about 0.008856, where both give 6/29. The straight
  // part keeps the slope finite near black; a ratio of 0 gives 4/29, which ToCieLab turns into
  // lightness 116 * 4/29 - 16 = 0.
  constexpr double kDelta = 6.0 / 29.0;
  return ratio > kDelta * kDelta * kDelta ? std::cbrt(ratio)
                                          : ratio / (3 * kDelta * kDelta) + 4.0 / 29.0;
}

double Pow7(double x) {
  const double x2 = x * x;
  return x2 * x2 * x2 * x;
}

// The hue angle in degrees, 0..360; 0 for a grey.
double HueDegrees(double b, double a) {
  // Tested apart because atan2 heeds the sign of zero: b = 0 with a = -0.0 would give 180 degrees.
  if (a == 0 && b == 0) return 0;
  const double h = Degrees(std::atan2(b, a));
  // atan2 covers -180..180, so -90 becomes 270.
  return h < 0 ? h + 360 : h;
}

}  // namespace

double SrgbToLinear(double encoded) {
  // The curve is a straight line near black and a power above it. 0.04045 / 12.92 is about
  // 0.0031308, the threshold in LinearToSrgb, so both directions switch branches at the same
  // place.
  return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

double LinearToSrgb(double linear) {
  return linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

double LinearOfByte(std::uint8_t byte) {
  // Built on the first call, which spares a std::pow for each later lookup.
  static const std::array<double, kPaletteColours> table = LinearTable();
  return table[byte];
}

std::uint8_t ByteOfLinear(double linear) {
  // Encoding comes before rounding: linear 0.5 encodes to about 0.7354, times 255 is 187.5 and a
  // little more, giving 188.
  return ClampToByte(RoundHalfAway(LinearToSrgb(linear < 0 ? 0 : linear) * 255.0));
}

LinearRgb ToLinear(Rgb colour) {
  return {LinearOfByte(colour.red), LinearOfByte(colour.green), LinearOfByte(colour.blue)};
}

double RelativeLuminance(Rgb colour) {
  const LinearRgb c = ToLinear(colour);
  // The weights sum to 1, so white gives 1 and pure green 0.7152. They hold for linear components,
  // hence the decoding first.
  return 0.2126 * c.red + 0.7152 * c.green + 0.0722 * c.blue;
}

Rgb ToRgb(LinearRgb colour) {
  return {ByteOfLinear(colour.red), ByteOfLinear(colour.green), ByteOfLinear(colour.blue)};
}

// OKLab as Björn Ottosson published it ("A perceptual color space for image
// processing", 2020, bottosson.github.io/posts/oklab): linear sRGB to a
// cone response, its cube root, then a second matrix. The coefficients are
// his, to the digits he gives.
OkLab ToOkLab(LinearRgb c) {
  // Each row sums to 1 within rounding, so a grey gives three nearly equal responses and a and b
  // come out close to 0.
  const double l = 0.4122214708 * c.red + 0.5363325363 * c.green + 0.0514459929 * c.blue;
  const double m = 0.2119034982 * c.red + 0.6806995451 * c.green + 0.1073969566 * c.blue;
  const double s = 0.0883024619 * c.red + 0.2817188376 * c.green + 0.6299787005 * c.blue;
  // cbrt also takes negative values, which colours outside sRGB can produce; std::pow with a
  // fractional exponent would return NaN.
  const double l_ = std::cbrt(l), m_ = std::cbrt(m), s_ = std::cbrt(s);
  return {0.2104542553 * l_ + 0.7936177850 * m_ - 0.0040720468 * s_,
          1.9779984951 * l_ - 2.4285922050 * m_ + 0.4505937099 * s_,
          0.0259040371 * l_ + 0.7827717662 * m_ - 0.8086757660 * s_};
}

OkLab ToOkLab(Rgb colour) { return ToOkLab(ToLinear(colour)); }

// Undoes ToOkLab in reverse order: second matrix, cube, first matrix. Cubing keeps the sign, and
// ToRgb does the holding to range.
LinearRgb LinearOf(OkLab c) {
  const double l_ = c.lightness + 0.3963377774 * c.a + 0.2158037573 * c.b;
  const double m_ = c.lightness - 0.1055613458 * c.a - 0.0638541728 * c.b;
  const double s_ = c.lightness - 0.0894841775 * c.a - 1.2914855480 * c.b;
  const double l = l_ * l_ * l_, m = m_ * m_ * m_, s = s_ * s_ * s_;
  return {4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
          -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
          -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s};
}

// The root is left out, as it would not change which of two distances is smaller.
double DistanceSquared(OkLab a, OkLab b) {
  const double dl = a.lightness - b.lightness, da = a.a - b.a, db = a.b - b.b;
  return dl * dl + da * da + db * db;
}

// sRGB's matrix to CIE XYZ (IEC 61966-2-1); the white is the matrix's own
// row sums, so that white has a = b = 0 exactly.
CieLab ToCieLab(Rgb colour) {
  const LinearRgb c = ToLinear(colour);
  const double x = 0.4124564 * c.red + 0.3575761 * c.green + 0.1804375 * c.blue;
  const double y = 0.2126729 * c.red + 0.7151522 * c.green + 0.0721750 * c.blue;
  const double z = 0.0193339 * c.red + 0.1191920 * c.green + 0.9503041 * c.blue;
  const double fx = LabCurve(x / 0.9504700);
  const double fy = LabCurve(y / 1.0000001);
  const double fz = LabCurve(z / 1.0888300);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

// The CIEDE2000 formula as Sharma, Wu and Dalal set it out ("The CIEDE2000
// color-difference formula: implementation notes, supplementary test data,
// and mathematical observations", Color Research & Application 30, 2005),
// including their rules for greys and for hues half a turn apart.
double Ciede2000(CieLab first, CieLab second) {
  const double c1 = std::hypot(first.a, first.b), c2 = std::hypot(second.a, second.b);
  const double c_mean7 = Pow7((c1 + c2) / 2);
  // Stretches a for colours of low chroma: g is near 0.5 close to grey, about 0.146 at a mean
  // chroma of 25, and falls towards 0 for vivid colours. Chroma and hue below use the stretched a.
  const double g = 0.5 * (1 - std::sqrt(c_mean7 / (c_mean7 + Pow7(25.0))));
  const double a1 = (1 + g) * first.a, a2 = (1 + g) * second.a;
  const double cp1 = std::hypot(a1, first.b), cp2 = std::hypot(a2, second.b);
  const double hp1 = HueDegrees(first.b, a1), hp2 = HueDegrees(second.b, a2);
  const bool grey = cp1 * cp2 == 0;

  const double delta_l = second.lightness - first.lightness;
  const double delta_c = cp2 - cp1;
  // Takes the short way round the hue circle: from 350 to 10 degrees the raw difference is -340,
  // which becomes 20.
  double delta_h = hp2 - hp1;
  if (grey) {
    delta_h = 0;
  } else if (delta_h > 180) {
    delta_h -= 360;
  } else if (delta_h < -180) {
    delta_h += 360;
  }
  // Turns the hue angle into a length on the scale of the chroma, so that it can be summed with
  // the other differences.
  const double delta_big_h = 2 * std::sqrt(cp1 * cp2) * std::sin(Radians(delta_h / 2));

  const double l_mean = (first.lightness + second.lightness) / 2;
  const double cp_mean = (cp1 + cp2) / 2;
  // With a grey the sum stays undivided: the grey's hue is 0, so the sum is the other colour's
  // hue.
  double hp_mean = hp1 + hp2;
  if (!grey) {
    if (std::fabs(hp1 - hp2) <= 180) {
      hp_mean /= 2;
    } else {
      // For hues more than 180 apart the plain mean would lie on the far side of the circle. 300
      // and 20 sum to 320 and give 340; 350 and 20 sum to 370 and give 5.
      hp_mean = hp_mean < 360 ? (hp_mean + 360) / 2 : (hp_mean - 360) / 2;
    }
  }
  const double t =
      1 - 0.17 * std::cos(Radians(hp_mean - 30)) + 0.24 * std::cos(Radians(2 * hp_mean)) +
      0.32 * std::cos(Radians(3 * hp_mean + 6)) - 0.20 * std::cos(Radians(4 * hp_mean - 63));
  // A bump centred on hue 275, in the blues, where it reaches 30 degrees; it fades to almost
  // nothing away from there and takes r_t with it.
  const double delta_theta = 30 * std::exp(-std::pow((hp_mean - 275) / 25, 2));
  const double cp_mean7 = Pow7(cp_mean);
  const double r_c = 2 * std::sqrt(cp_mean7 / (cp_mean7 + Pow7(25.0)));
  const double l50 = (l_mean - 50) * (l_mean - 50);
  // Equals 1 at a mean lightness of 50 and grows towards black and white, so equal lightness steps
  // count for less there.
  const double s_l = 1 + 0.015 * l50 / std::sqrt(20 + l50);
  const double s_c = 1 + 0.045 * cp_mean;
  const double s_h = 1 + 0.015 * cp_mean * t;
  const double r_t = -std::sin(Radians(2 * delta_theta)) * r_c;

  const double dl = delta_l / s_l, dc = delta_c / s_c, dh = delta_big_h / s_h;
  // The r_t term couples chroma and hue, so it can lower the sum as well as raise it, depending on
  // the signs of dc and dh. Those signs must survive until here.
  return std::sqrt(dl * dl + dc * dc + dh * dh + r_t * dc * dh);
}

double Ciede2000(Rgb first, Rgb second) { return Ciede2000(ToCieLab(first), ToCieLab(second)); }

}  // namespace qp
