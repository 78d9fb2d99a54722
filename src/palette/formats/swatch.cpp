#include "palette/formats/swatch.h"

#include <string>

#include "palette/formats/codecs.h"

namespace qp {

Swatch SwatchOf(int scale) {
  if (scale < kMinSwatchScale || scale > kMaxSwatchScale) {
    throw Failure(kInvalidNumber, "the scale " + std::to_string(scale) +
                                      " is outside 1..64 (pixels a colour square is wide)");
  }
  return Swatch{scale, kSwatchColumns * scale};
}

}  // namespace qp
