// PNG through libpng, when the build has it.
#include <string>
#include <string_view>

#include "palette/formats/codecs.h"
#include "palette/formats/swatch.h"

#if defined(QP_HAVE_PNG)

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace qp {

namespace {

// More than any chunk of a swatch holds (its PLTE is 768 bytes); a text or
// profile chunk that would inflate beyond it is refused.
constexpr png_alloc_size_t kMaxPngChunk = 1u << 20;

// What the decoder found, in storage outside its setjmp frame.
struct PngPicture {
  // Filled from the header even when no pixels are decoded, so a refusal can still state the size.
  png_uint_32 width = 0, height = 0;
  bool indexed = false;
  // Stays 0 when libpng has no PLTE to give, which PaletteFromPlte refuses.
  int palette_entries = 0;
  png_color palette[256]{};
  std::vector<png_byte> rgb;      // the grid's pixels, 3 bytes each, when not indexed
  std::vector<png_byte> indices;  // an indexed square's pixels, one byte each
};

struct PngSource {
  std::string_view bytes;
  std::size_t pos = 0;
  std::size_t limit = std::string_view::npos;  // how far the picture's data may reach
  // Zeroed at the start: if it is still empty after a failure, PngError was not called.
  char error[160] = {};
  bool ended = false;  // the file ran out before the picture did
};

extern "C" void PngReadBytes(png_structp png, png_bytep out, png_size_t n) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (n > source->bytes.size() - source->pos) {
    source->ended = true;
    png_error(png, "the file ends inside the PNG");
  }
  if (source->pos + n > source->limit) {
    png_error(png, "its compressed data goes on far past the picture's last row");
  }
  std::memcpy(out, source->bytes.data() + source->pos, n);
  source->pos += n;
}

extern "C" void PngError(png_structp png, png_const_charp message) {
  auto* source = static_cast<PngSource*>(png_get_error_ptr(png));
  // Copies at most 159 characters; the last byte keeps its zero and ends a message that was cut.
  std::strncpy(source->error, message, sizeof source->error - 1);
  // libpng requires that an error handler not return. The jump lands at the setjmp in DecodePng.
  png_longjmp(png, 1);
}

// Warnings are dropped and decoding goes on.
extern "C" void PngWarning(png_structp, png_const_charp) {}

// How many bytes the picture's compressed data can take at most: its rows
// stored uncompressed (deflate's worst case, a few bytes a block more),
// with room for the chunk headers between (12 bytes an IDAT chunk; an
// encoder writes one every 8 KiB or more) and the IEND after. libpng inflates whatever
// follows the last row to its end, so a stream that goes on with zeros
// (a few kilobytes inflating to gigabytes) is cut off here.
std::size_t MostCompressedBytes(png_structp png, png_infop info) {
  const std::size_t height = png_get_image_height(png, info);
  std::size_t raw = (png_get_rowbytes(png, info) + 1) * height;
  if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) raw += 7 * (height + 8);
  return raw + raw / 100 + (4u << 10);
}

// libpng leaves by longjmp: nothing here has a destructor that must run
// (the picture and the row pointers live in the caller).
bool DecodePng(PngSource& source, PngPicture& picture, std::vector<png_bytep>& rows, bool squares) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, PngError, PngWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &source, PngReadBytes);
  // A crafted header or text chunk must not make libpng allocate or inflate
  // more than a swatch needs.
  png_set_user_limits(png, kMaxSwatchSide, kMaxSwatchSide);
  png_set_chunk_malloc_max(png, kMaxPngChunk);
  png_read_info(png, info);
  picture.width = png_get_image_width(png, info);
  picture.height = png_get_image_height(png, info);
  source.limit = source.pos + MostCompressedBytes(png, info);
  picture.indexed = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE;
  // Pixels of one byte each: an index, or red, green and blue.
  std::vector<png_byte>* pixels = nullptr;
  png_uint_32 pixel_bytes = 1;
  if (picture.indexed) {
    png_colorp entries = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &entries, &count) == PNG_INFO_PLTE && count <= 256) {
      picture.palette_entries = count;
      std::memcpy(picture.palette, entries, sizeof(png_color) * count);
    }
    // Its pixels matter only when its squares are asked for.
    if (squares && MayBeSwatch(picture.width, picture.height)) {
      png_set_packing(png);
      pixels = &picture.indices;
    }
  } else if (picture.width <= kMaxSwatchSide && picture.height <= kMaxSwatchSide) {
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    pixels = &picture.rgb;
    pixel_bytes = 3;
  }
  if (pixels != nullptr) {
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const std::size_t row_bytes = std::size_t{picture.width} * pixel_bytes;
    if (png_get_rowbytes(png, info) != row_bytes) png_error(png, "unexpected row size");
    pixels->resize(row_bytes * picture.height);
    rows.resize(picture.height);
    for (png_uint_32 y = 0; y < picture.height; ++y) rows[y] = pixels->data() + y * row_bytes;
    png_read_image(png, rows.data());
    // Nothing after the picture is read: compressed data that goes on past
    // its last row (a decompression bomb) would only cost time.
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

std::string PixelPlace(png_uint_32 x, png_uint_32 y) {
  return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

ReadPalette PaletteFromPlte(const PngPicture& picture, PictureRead read) {
  if (picture.palette_entries == 0) {
    throw Failure(kInvalidData, "the indexed PNG has no PLTE chunk (its palette)");
  }
  std::uint8_t entries[3 * 256];
  for (int i = 0; i < picture.palette_entries; ++i) {
    entries[3 * i] = picture.palette[i].red;
    entries[3 * i + 1] = picture.palette[i].green;
    entries[3 * i + 2] = picture.palette[i].blue;
  }
  if (read == PictureRead::kSquares) {
    ExpectSwatchShape(picture.width, picture.height);
    return SwatchColours(SwatchSquares(picture.indices.data(), picture.width), entries,
                         picture.palette_entries, picture.width);
  }
  ColourList colours;
  for (int i = 0; i < picture.palette_entries; ++i) {
    const std::uint8_t* c = entries + 3 * i;
    colours.Add({c[0], c[1], c[2]}, "PLTE entry " + std::to_string(i));
  }
  return colours.Complete();
}

Rgb PixelAt(const PngPicture& picture, png_uint_32 x, png_uint_32 y) {
  // Three bytes a pixel: in a picture 16 wide, pixel (3, 2) starts at byte (2 * 16 + 3) * 3 = 105.
  const png_byte* p = picture.rgb.data() + (std::size_t{y} * picture.width + x) * 3;
  return {p[0], p[1], p[2]};
}

// 16 x 16 squares of one colour each, read row by row.
ReadPalette PaletteFromGrid(const PngPicture& picture) {
  const png_uint_32 side = picture.width;
  // Must come before any PixelAt: a picture over 4096 on a side was never decoded and its rgb is
  // empty.
  if (!MayBeSwatch(picture.width, picture.height)) {
    throw Failure(kInvalidData,
                  "the PNG is neither indexed nor a swatch: expected a square of 16N x 16N "
                  "pixels (N up to 256), found " +
                      std::to_string(picture.width) + " x " + std::to_string(picture.height));
  }
  const png_uint_32 square = side / kSwatchColumns;
  ColourList colours;
  for (int i = 0; i < kPaletteColours; ++i) {
    // With a side of 32 a square is 2 pixels wide, and colour 17 has its corner at (2, 2).
    const png_uint_32 left = (i % kSwatchColumns) * square, top = (i / kSwatchColumns) * square;
    const Rgb colour = PixelAt(picture, left, top);
    for (png_uint_32 y = top; y < top + square; ++y) {
      for (png_uint_32 x = left; x < left + square; ++x) {
        // The match is exact; one component off by one refuses the picture.
        if (PixelAt(picture, x, y) == colour) continue;
        Refuse(kInvalidData, PixelPlace(x, y),
               "square " + std::to_string(i) + " of the swatch is not one colour (expected " +
                   std::to_string(square) + " x " + std::to_string(square) +
                   " pixels like its top left corner)");
      }
    }
    colours.Add(colour, PixelPlace(left, top));
  }
  return colours.Complete();
}

}  // namespace

bool PngSupported() { return true; }

ReadPalette ReadPng(std::string_view bytes, PictureRead read) {
  // libpng would only say it is "not a PNG file"; the byte and what belongs
  // there tell a renamed file from a damaged one.
  constexpr std::string_view kSignature = "\x89PNG\r\n\x1a\n";
  for (std::size_t i = 0; i < kSignature.size(); ++i) {
    if (i < bytes.size() && bytes[i] == kSignature[i]) continue;
    Refuse(i < bytes.size() ? kInvalidData : kDiskReadPastEnd, BytePlace(i),
           i < bytes.size() ? "expected the PNG signature (137, then \"PNG\", CR LF, 26, LF)"
                            : "the file ends inside the PNG signature");
  }
  PngSource source{bytes};
  PngPicture picture;
  std::vector<png_bytep> rows;
  if (!DecodePng(source, picture, rows, read == PictureRead::kSquares)) {
    const std::string reason = source.error[0] ? source.error : "out of memory";
    if (source.ended) Refuse(kDiskReadPastEnd, BytePlace(bytes.size()), reason);
    // libpng stops at the chunk it cannot take, having read it whole: how
    // far it got places the fault within a chunk.
    throw Failure(kInvalidData, "not a readable PNG (read up to byte " +
                                    std::to_string(source.pos) + "): " + reason);
  }
  return picture.indexed ? PaletteFromPlte(picture, read) : PaletteFromGrid(picture);
}

std::string WritePng(const Palette& palette, int scale) {
  const Swatch swatch = SwatchOf(scale);
  std::vector<png_byte> indices(std::size_t{static_cast<unsigned>(swatch.side)} * swatch.side);
  for (int y = 0; y < swatch.side; ++y) {
    for (int x = 0; x < swatch.side; ++x)
      indices[std::size_t(y) * swatch.side + x] = swatch.IndexAt(x, y);
  }
  png_image image;
  // The simplified libpng API wants a zeroed image, with the version set after that.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(swatch.side);
  image.height = static_cast<png_uint_32>(swatch.side);
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = kPaletteColours;
  png_alloc_size_t size = 0;
  // With no buffer this call just works out the size. The 0 before the indices asks for no 8-bit
  // conversion; the one after them means rows without padding.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, indices.data(), 0, palette.data())) {
    throw Failure(kGeneralFailure, std::string("cannot write the PNG: ") + image.message);
  }
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, indices.data(), 0, palette.data())) {
    throw Failure(kGeneralFailure, std::string("cannot write the PNG: ") + image.message);
  }
  // The second call stores the length it really wrote in size.
  out.resize(size);
  return out;
}

}  // namespace qp

#else

namespace qp {

namespace {
[[noreturn]] void NoPngSupport() {
  throw Failure(kNotSupported, "this build of quakepal has no PNG support");
}
}  // namespace

bool PngSupported() { return false; }
ReadPalette ReadPng(std::string_view, PictureRead) { NoPngSupport(); }
std::string WritePng(const Palette&, int) { NoPngSupport(); }

}  // namespace qp

#endif
