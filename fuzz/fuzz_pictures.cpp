// Arbitrary bytes as a picture file: decoding ends in pixels or a Failure,
// never a crash; what decodes is remapped under the fullbright and
// transparency rules and written in every format, and each result reads
// back as the colours of the indices it was made of.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "images/image.h"
#include "images/qpic.h"
#include "images/remap.h"
#include "support/palettes.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  static const qp::Palette palette = qp::test::RampPalette();
  qp::RgbaImage image;
  try {
    image = qp::DecodeImage(bytes);
  } catch (const qp::Failure&) {
    return 0;
  }
  Check(image.width > 0 && image.height > 0);
  Check(image.rgba.size() == 4u * image.width * image.height);
  if (image.rgba.size() > (1u << 22)) return 0;  // a fuzzer's time is better spent elsewhere
  qp::RemapOptions options;
  options.threads = 1;
  options.dither = static_cast<qp::Dither>(size % 3);
  const qp::IndexedImage indexed = qp::Remap(image, palette, options);
  // A fullbright only where the pixel is exactly its colour; 255 only where
  // the pixel is transparent.
  for (std::size_t i = 0; i < indexed.indices.size(); ++i) {
    const std::uint8_t index = indexed.indices[i];
    const std::uint8_t* pixel = &image.rgba[4 * i];
    Check((index == 255) == (pixel[3] < options.alpha_threshold));
    if (index >= 224 && index != 255) {
      Check(qp::ColourOf(palette, index) == qp::Rgb{pixel[0], pixel[1], pixel[2]});
    }
  }
  const qp::IndexedImage back = qp::DecodeQpic(qp::EncodeQpic(indexed));
  Check(back.indices == indexed.indices);
  const qp::RgbaImage png = qp::DecodeImage(qp::EncodeIndexedPng(indexed, palette));
  Check(png.rgba == qp::ColoursOf(indexed, palette, true).rgba);
  if (indexed.width <= 0xFFFF && indexed.height <= 0xFFFF) {
    const qp::RgbaImage pcx = qp::DecodeImage(qp::EncodePcx(indexed, palette));
    Check(pcx.rgba == qp::ColoursOf(indexed, palette, false).rgba);
  }
  return 0;
}
