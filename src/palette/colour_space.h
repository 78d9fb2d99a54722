// Colours as the eye sees them, for choosing between palette entries by
// more than their distance in RGB.
//
// - sRGB bytes to linear light and back (the IEC 61966-2-1 curve): light
//   adds and scales in linear values, not in the bytes a palette stores.
// - OKLab, a perceptual space in which straight distances match seen
//   differences well enough to pick a nearest colour by.
// - CIEDE2000, the CIE's colour difference, for measuring how far apart
//   two colours look (about 1 is a just noticeable difference). Too slow
//   and too uneven for searching; it is the yardstick, not the search.
//
// Everything is in double precision and exact to the published formulas;
// nothing here rounds back to bytes but ByteOfLinear.
#pragma once

#include <cstdint>

#include "palette/rgb.h"

namespace qp {

// The distance a nearest palette colour is measured by.
enum class ColourMetric {
  kRgb,    // squared differences of red, green and blue, unweighted
  kOkLab,  // squared distance in OKLab, a perceptual space
};

// Linear light of each component, 0..1.
struct LinearRgb {
  double red = 0, green = 0, blue = 0;
};

// OKLab: lightness 0 (black) .. 1 (white), a green..red, b blue..yellow.
struct OkLab {
  double lightness = 0, a = 0, b = 0;
};

// CIE L*a*b* under D65 (sRGB's white): lightness 0..100.
struct CieLab {
  double lightness = 0, a = 0, b = 0;
};

// One component, 0..1 both ways.
double SrgbToLinear(double encoded);
double LinearToSrgb(double linear);
// A byte's linear light, from a table built once.
double LinearOfByte(std::uint8_t byte);
// The byte nearest to a linear value, held to 0..255.
std::uint8_t ByteOfLinear(double linear);

LinearRgb ToLinear(Rgb colour);
// How bright a colour is: its relative luminance Y (Rec. 709 weights of
// the linear components), 0 for black, 1 for white.
double RelativeLuminance(Rgb colour);
Rgb ToRgb(LinearRgb colour);  // each component rounded and held to 0..255

OkLab ToOkLab(LinearRgb colour);
OkLab ToOkLab(Rgb colour);
LinearRgb LinearOf(OkLab colour);  // may leave 0..1 for colours sRGB cannot show
double DistanceSquared(OkLab a, OkLab b);

CieLab ToCieLab(Rgb colour);
// CIEDE2000 with the reference weights kL = kC = kH = 1.
double Ciede2000(CieLab first, CieLab second);
double Ciede2000(Rgb first, Rgb second);

}  // namespace qp
