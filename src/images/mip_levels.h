// The three smaller levels of a texture, made from the full-size one so
// that they glow where it glows and nowhere else.
//
// Each pixel of level k stands for a 2^k square of level 0:
//  - in a texture with holes (`{`), the hole (255) where more than half of
//    the square is hole;
//  - a fullbright where at least half of the square's other pixels are
//    fullbrights: the fullbright nearest to their mean colour;
//  - otherwise the ordinary colour nearest to the mean colour of those
//    pixels.
// So a glowing area keeps its size from level to level, a square without a
// fullbright never gets one (id's tool gave any square holding one a
// fullbright, so lights grew at a distance), and holes neither grow nor
// vanish.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "images/image.h"
#include "images/miptex.h"
#include "images/remap.h"
#include "palette/formats/palette_file.h"

namespace qp {

struct MipRule {
  int fullbrights = 32;      // the last N colours glow
  bool transparent = false;  // 255 is a hole (a `{` texture)
  // How the ordinary colour nearest to a mean is found, as the picture's
  // own pixels were (a fullbright nearest to the mean of fullbrights is
  // found by squared RGB distance: there are few, and close ones are rare).
  ColourMetric metric = ColourMetric::kRgb;
};

// Levels 1 to 3 of `texture` from its level 0.
void MakeMipLevels(MipTexture& texture, const Palette& palette, const MipRule& rule);

// A texture of `name` whose level 0 is `image`, its smaller levels made
// with the fullbrights and the metric the picture was remapped with.
MipTexture TextureOfImage(std::string name, IndexedImage image, const Palette& palette,
                          const RemapOptions& options);

// `image` grown to the next multiples of 16 by repeating its last column
// and row (the texture's edge, not a colour it lacks).
RgbaImage PadToTextureSize(const RgbaImage& image);

// True when index `index` glows under `rule` (a hole does not).
inline bool IsFullbright(std::uint8_t index, const MipRule& rule) {
  if (rule.transparent && index == kTransparentIndex) return false;
  return index >= 256 - rule.fullbrights;
}

}  // namespace qp
