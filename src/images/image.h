// Pictures as the program holds them: colours as read from a picture file,
// and palette indices as a Quake picture, texture or indexed PNG holds them.
//
// Decoding takes the whole file as bytes (PNG of every colour type and bit
// depth, TGA, BMP, JPEG, PCX) and either returns its pixels or throws a
// Failure whose message says what is wrong. Encoding makes the whole result
// file from indices and the palette they index.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "palette/formats/palette_file.h"
#include "palette/indexed_picture.h"

namespace qp {

// Row by row, four bytes a pixel: red, green, blue, alpha (255 opaque).
struct RgbaImage {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};

// The index Quake draws as transparent in pictures and `{` textures.
inline constexpr std::uint8_t kTransparentIndex = 255;

// Pictures larger than this are refused before their pixels are allocated.
inline constexpr std::uint64_t kMaxPicturePixels = std::uint64_t{1} << 28;

// The pixels of a picture file of any format read here (by its content,
// not its name).
RgbaImage DecodeImage(std::string_view bytes, Where where = Where::current());

// The files a picture is written as.
enum class PictureFormat {
  kPng,   // indexed PNG carrying the palette; index 255 transparent when used
  kPcx,   // 8-bit PCX, version 5, with the palette at its end
  kQpic,  // Quake picture: int32 width, int32 height, the indices
  kRaw,   // the indices alone, row by row
};

// The format a result's name tells (.png .pcx .lmp .raw/.bin), by its
// extension ignoring case; nullopt for any other.
std::optional<PictureFormat> PictureFormatOfName(std::string_view name);
// A format by the name --to takes (png pcx lmp qpic raw).
std::optional<PictureFormat> PictureFormatNamed(std::string_view name);

// The whole file of `image` in `format`; `palette` goes into PNG and PCX.
// A PNG is compressed on up to `threads` threads (0: every core).
std::string EncodeImage(const IndexedImage& image, const Palette& palette, PictureFormat format,
                        int threads = 0);
// `transparent_255` off: index 255 is an opaque colour like any other.
std::string EncodeIndexedPng(const IndexedImage& image, const Palette& palette,
                             bool transparent_255 = true, int threads = 0);
std::string EncodePcx(const IndexedImage& image, const Palette& palette);

// The colours `image` shows in `palette`; index 255 transparent when
// `transparent_255`.
RgbaImage ColoursOf(const IndexedImage& image, const Palette& palette, bool transparent_255);

}  // namespace qp
