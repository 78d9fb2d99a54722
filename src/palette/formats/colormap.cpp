#include "palette/formats/colormap.h"

#include <cmath>
#include <string>

namespace qp {

void CheckColormapOptions(const ColormapOptions& options, Where where) {
  if (options.fullbrights < 0 || options.fullbrights >= kPaletteColours) {
    throw Failure(
        kInvalidNumber,
        "the number of fullbrights " + std::to_string(options.fullbrights) + " is outside 0..255",
        where);
  }
  if (!(options.range > 0.0 && options.range <= kMaxLightRange)) {
    throw Failure(kInvalidNumber, "the light range must be above 0 and at most 16", where);
  }
}

double RowLight(int row, double range) { return range * (kColormapRows - row) / kColormapRows; }

Rgb ScaledColour(Rgb colour, double light) {
  const auto scale = [light](std::uint8_t c) { return ClampToByte(RoundHalfAway(c * light)); };
  return {scale(colour.red), scale(colour.green), scale(colour.blue)};
}

std::uint8_t NearestColour(const Palette& palette, int ordinary, Rgb colour) {
  int best = 0;
  long best_distance = -1;
  for (int i = 0; i < ordinary; ++i) {
    const long distance = DistanceSquared(ColourOf(palette, i), colour);
    if (best_distance < 0 || distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  return static_cast<std::uint8_t>(best);
}

Colormap MakeColormap(const Palette& palette, const ColormapOptions& options) {
  CheckColormapOptions(options);
  const int ordinary = kPaletteColours - options.fullbrights;
  Colormap colormap{};
  for (int row = 0; row < kColormapRows; ++row) {
    const double light = RowLight(row, options.range);
    std::uint8_t* out = colormap.data() + row * kPaletteColours;
    for (int c = 0; c < kPaletteColours; ++c) {
      out[c] = c >= ordinary
                   ? static_cast<std::uint8_t>(c)
                   : NearestColour(palette, ordinary, ScaledColour(ColourOf(palette, c), light));
    }
  }
  return colormap;
}

std::string WriteColormap(const Colormap& colormap) {
  return std::string(reinterpret_cast<const char*>(colormap.data()), colormap.size());
}

Colormap ReadColormap(std::string_view bytes) {
  if (bytes.size() != kColormapSize && bytes.size() != kColormapSize + 1) {
    throw Failure(kInvalidData, "expected a colormap of 16384 or 16385 bytes, the file has " +
                                    std::to_string(bytes.size()));
  }
  Colormap colormap;
  for (std::size_t i = 0; i < kColormapSize; ++i) colormap[i] = ByteAt(bytes, i);
  return colormap;
}

}  // namespace qp
