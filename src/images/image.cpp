/*
 * Turns picture files into RGBA pixels and palette indices into picture files. DecodeImage picks a
 * decoder by content: PCX is unpacked here, plain PNGs go to DecodePlainPng and the rest to stb.
 * EncodeImage hands indices to the writer of the chosen format, and ColoursOf makes pixels from
 * indices without a file. Nothing is kept between calls.
 */
#include "images/image.h"

#include <algorithm>
#include <array>

#include "images/png_deflate.h"
#include "images/png_pictures.h"
#include "images/qpic.h"
#include "images/stb_codecs.h"
#include "runtime/ascii.h"

namespace qp {

namespace {

// ---- PCX ----------------------------------------------------------------

constexpr std::size_t kPcxHeaderSize = 128;
constexpr std::size_t kPcxPaletteSize = 1 + kLumpSize;  // 0x0C, then 256 RGB
constexpr std::uint8_t kPcxSignature = 0x0A;
constexpr std::uint8_t kPcxPaletteMark = 0x0C;

// Filled only by ReadPcxHeader, which guarantees positive sizes, 1 or 3 planes and line_bytes no
// smaller than width; the unpacking relies on all three.
struct PcxHeader {
  int width = 0, height = 0;
  int bits = 0, planes = 0;
  std::size_t line_bytes = 0;  // each plane of a row, padded
};

PcxHeader ReadPcxHeader(std::string_view bytes, Where where) {
  if (bytes.size() < kPcxHeaderSize) {
    Refuse(kDiskReadPastEnd, BytePlace(bytes.size()), "a PCX file ends inside its header", where);
  }
  if (ByteAt(bytes, 2) != 1)
    Refuse(kInvalidData, BytePlace(2), "a PCX file not run-length coded", where);
  PcxHeader header;
  header.bits = ByteAt(bytes, 3);
  // The header stores the first and last column, both included, so 0 and 319 make a width of 320.
  // A last column before the first gives zero or less and is refused below.
  header.width = LittleEndian16(bytes, 8) - LittleEndian16(bytes, 4) + 1;
  header.height = LittleEndian16(bytes, 10) - LittleEndian16(bytes, 6) + 1;
  header.planes = ByteAt(bytes, 65);
  header.line_bytes = LittleEndian16(bytes, 66);
  if (header.bits != 8 || (header.planes != 1 && header.planes != 3)) {
    Refuse(kInvalidData, BytePlace(3),
           "a PCX file of " + std::to_string(header.bits) + " bits in " +
               std::to_string(header.planes) +
               " planes (8 bits in 1 plane with a palette, or in 3 planes, are read)",
           where);
  }
  // A plane shorter than the width would make DecodePcx read pixels from the next plane or past
  // the rows.
  if (header.width <= 0 || header.height <= 0 ||
      header.line_bytes < static_cast<std::size_t>(header.width)) {
    Refuse(kInvalidData, BytePlace(4), "a PCX file of no size", where);
  }
  return header;
}

// The run-length coded rows after the header, each plane of a row
// line_bytes long; `end` is where the coded data stops.
std::vector<std::uint8_t> UnpackPcxRows(std::string_view bytes, const PcxHeader& header,
                                        std::size_t end, Where where) {
  const std::size_t total = header.line_bytes * header.planes * header.height;
  std::vector<std::uint8_t> rows(total);
  std::size_t at = kPcxHeaderSize;
  std::size_t filled = 0;
  while (filled < total) {
    if (at >= end) {
      Refuse(kDiskReadPastEnd, BytePlace(at), "the PCX pixels end before the picture does", where);
    }
    std::uint8_t byte = ByteAt(bytes, at++);
    std::size_t count = 1;
    // With both top bits set the low six are a count and the next byte is the value: 0xC5 0x20
    // gives five pixels of 0x20. A count of zero adds no pixels, but the loop still ends because
    // `at` moves on.
    if ((byte & 0xC0) == 0xC0) {
      count = byte & 0x3F;
      if (at >= end) {
        Refuse(kDiskReadPastEnd, BytePlace(at), "the PCX pixels end inside a run", where);
      }
      byte = ByteAt(bytes, at++);
    }
    // A run may cross the end of a row (older writers do that); never the
    // end of the picture.
    count = std::min(count, total - filled);
    std::fill_n(rows.begin() + static_cast<std::ptrdiff_t>(filled), count, byte);
    filled += count;
  }
  return rows;
}

RgbaImage DecodePcx(std::string_view bytes, Where where) {
  const PcxHeader header = ReadPcxHeader(bytes, where);
  // Multiplied in 64 bits, as two 16-bit sides can exceed an int, and checked before the rows and
  // pixels are allocated.
  if (std::uint64_t{static_cast<std::uint32_t>(header.width)} * header.height > kMaxPicturePixels) {
    Refuse(kInvalidData, BytePlace(4), "a picture larger than this program takes", where);
  }
  std::size_t end = bytes.size();
  const bool indexed = header.planes == 1;
  if (indexed) {
    // The size is tested first, so that the subtraction finding the mark cannot go below zero.
    if (bytes.size() < kPcxHeaderSize + kPcxPaletteSize ||
        ByteAt(bytes, bytes.size() - kPcxPaletteSize) != kPcxPaletteMark) {
      Refuse(kInvalidData, BytePlace(bytes.size()),
             "an 8-bit PCX file without its palette at the end", where);
    }
    // Coded data stops before the palette; otherwise a truncated picture would take palette bytes
    // for pixels.
    end -= kPcxPaletteSize;
  }
  const std::vector<std::uint8_t> rows = UnpackPcxRows(bytes, header, end, where);
  RgbaImage image{header.width, header.height, {}};
  image.rgba.resize(std::size_t{4} * header.width * header.height);
  const std::size_t palette_at = bytes.size() - kLumpSize;
  std::uint8_t* out = image.rgba.data();
  for (int y = 0; y < header.height; ++y) {
    // A row's planes lie one after another, so with line_bytes 100 the red of pixel x is at x, its
    // green at 100 + x and its blue at 200 + x.
    const std::uint8_t* row = rows.data() + header.line_bytes * header.planes * y;
    for (int x = 0; x < header.width; ++x, out += 4) {
      if (indexed) {
        const std::size_t colour = palette_at + 3 * std::size_t{row[x]};
        out[0] = ByteAt(bytes, colour);
        out[1] = ByteAt(bytes, colour + 1);
        out[2] = ByteAt(bytes, colour + 2);
      } else {
        out[0] = row[x];
        out[1] = row[header.line_bytes + x];
        out[2] = row[2 * header.line_bytes + x];
      }
      out[3] = 255;
    }
  }
  return image;
}

// Codes one row as runs of up to 63, the most six bits hold. Ten bytes of 7 become 0xCA 0x07. A
// single byte of 0xC0 or more also needs a count, 0xC5 becoming 0xC1 0xC5, or a reader would take
// it for a count itself.
void AppendPcxRow(std::string& out, const std::uint8_t* row, int width) {
  for (int x = 0; x < width;) {
    const std::uint8_t value = row[x];
    int run = 1;
    while (x + run < width && run < 63 && row[x + run] == value) ++run;
    if (run > 1 || (value & 0xC0) == 0xC0) out.push_back(static_cast<char>(0xC0 | run));
    out.push_back(static_cast<char>(value));
    x += run;
  }
}

// ---- PNG ----------------------------------------------------------------

void AppendBigEndian32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(value >> shift));
}

// The length counts the data alone, while the CRC covers type and data; hence `start` is taken
// after the length is written.
void AppendChunk(std::string& out, std::string_view type, std::string_view data) {
  AppendBigEndian32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.append(type);
  out.append(data);
  AppendBigEndian32(out, PngCrc(std::string_view(out).substr(start)));
}

bool UsesIndex(const IndexedImage& image, std::uint8_t index) {
  return std::find(image.indices.begin(), image.indices.end(), index) != image.indices.end();
}

// A dot before the last separator belongs to a folder: "maps.old/wall" has no extension.
std::string LowerExtension(std::string_view name) {
  const std::size_t slash = name.find_last_of("/\\:");
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return AsciiLowered(name.substr(dot + 1));
}

}  // namespace

RgbaImage DecodeImage(std::string_view bytes, Where where) {
  if (!bytes.empty() && ByteAt(bytes, 0) == kPcxSignature) return DecodePcx(bytes, where);
  // The stb decoders take the length as an int, so a larger one could not be passed on.
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) {
    Refuse(kInvalidData, BytePlace(0), "a picture file larger than 2 GiB", where);
  }
  RgbaImage image;
  // A false result is no error yet: the bytes go on to stb, whose reason ends up in the message if
  // it fails too.
  if (DecodePlainPng(bytes, image)) return image;
  std::string why;
  if (!DecodeWithStb(bytes, image, why)) {
    throw Failure(kInvalidData,
                  "not a picture this program reads (PNG, TGA, BMP, JPEG, PCX): " + why, where);
  }
  return image;
}

std::optional<PictureFormat> PictureFormatNamed(std::string_view name) {
  if (name == "png") return PictureFormat::kPng;
  if (name == "pcx") return PictureFormat::kPcx;
  if (name == "lmp" || name == "qpic") return PictureFormat::kQpic;
  if (name == "raw") return PictureFormat::kRaw;
  return std::nullopt;
}

// File names and --to names differ at two points: .bin means raw only as an extension, and "qpic"
// is a format name but no extension.
std::optional<PictureFormat> PictureFormatOfName(std::string_view name) {
  const std::string ext = LowerExtension(name);
  if (ext == "bin") return PictureFormat::kRaw;
  return ext == "qpic" ? std::nullopt : PictureFormatNamed(ext);
}

std::string EncodeIndexedPng(const IndexedImage& image, const Palette& palette,
                             bool transparent_255, int threads) {
  std::string out = "\x89PNG\r\n\x1a\n";
  std::string header;
  AppendBigEndian32(header, static_cast<std::uint32_t>(image.width));
  AppendBigEndian32(header, static_cast<std::uint32_t>(image.height));
  // The explicit length 5 keeps the zero bytes, at which a plain C string would end.
  header += std::string("\x08\x03\x00\x00\x00", 5);  // 8 bits, indexed, deflate, no interlace
  AppendChunk(out, "IHDR", header);
  AppendChunk(out, "PLTE",
              std::string_view(reinterpret_cast<const char*>(palette.data()), palette.size()));
  // The tRNS chunk is written only if some pixel uses index 255, so other pictures stay wholly
  // opaque.
  if (transparent_255 && UsesIndex(image, kTransparentIndex)) {
    std::string alpha(kPaletteColours, '\xff');
    alpha[kTransparentIndex] = '\0';
    AppendChunk(out, "tRNS", alpha);
  }
  // Each row behind filter type 0: the indices as they are compress best.
  // Made a piece at a time where it is compressed, never held whole.
  const std::size_t width = static_cast<std::size_t>(image.width);
  const std::size_t row_bytes = width + 1;
  // Produces bytes [begin, end) of the filtered stream, wherever a piece starts. At width 4 a row
  // has 5 bytes, so byte 7 is row 1, x 2, and comes from index 4 * 1 + 2 - 1 = 5. It only reads
  // the image and writes to `to`, so no piece depends on another.
  const auto filtered = [&](std::size_t begin, std::size_t end, std::uint8_t* to) {
    while (begin < end) {
      const std::size_t y = begin / row_bytes, x = begin % row_bytes;
      const std::size_t n = std::min(end - begin, row_bytes - x);
      if (x == 0) {
        *to = 0;
        std::copy_n(image.indices.begin() + static_cast<std::ptrdiff_t>(width * y), n - 1, to + 1);
      } else {
        std::copy_n(image.indices.begin() + static_cast<std::ptrdiff_t>(width * y + x - 1), n, to);
      }
      begin += n;
      to += n;
    }
  };
  AppendChunk(out, "IDAT",
              ZlibStream(row_bytes * static_cast<std::size_t>(image.height), filtered, threads));
  AppendChunk(out, "IEND", {});
  return out;
}

std::string EncodePcx(const IndexedImage& image, const Palette& palette) {
  std::string out(kPcxHeaderSize, '\0');
  const std::size_t width = static_cast<std::size_t>(image.width);
  // Rows are padded to an even length, 5 becoming 6. The copy below leaves the padding byte at
  // zero.
  const std::size_t line_bytes = width + (width & 1);
  out[0] = static_cast<char>(kPcxSignature);
  out[1] = 5;  // version 3.0 and later: a palette at the end
  out[2] = 1;  // run-length coded
  out[3] = 8;
  auto put16 = [&](std::size_t at, int value) {
    out[at] = static_cast<char>(value & 0xFF);
    out[at + 1] = static_cast<char>((value >> 8) & 0xFF);
  };
  put16(8, image.width - 1);
  put16(10, image.height - 1);
  put16(12, 72);
  put16(14, 72);
  out[65] = 1;
  put16(66, static_cast<int>(line_bytes));
  put16(68, 1);  // colour
  std::vector<std::uint8_t> row(line_bytes, 0);
  for (int y = 0; y < image.height; ++y) {
    std::copy_n(image.indices.begin() + static_cast<std::ptrdiff_t>(image.width) * y, image.width,
                row.begin());
    // Coding each row, padding included, by itself keeps runs from crossing row ends.
    AppendPcxRow(out, row.data(), static_cast<int>(line_bytes));
  }
  out.push_back(static_cast<char>(kPcxPaletteMark));
  out.append(reinterpret_cast<const char*>(palette.data()), palette.size());
  return out;
}

std::string EncodeImage(const IndexedImage& image, const Palette& palette, PictureFormat format,
                        int threads) {
  switch (format) {
    case PictureFormat::kPng:
      return EncodeIndexedPng(image, palette, true, threads);
    case PictureFormat::kPcx:
      return EncodePcx(image, palette);
    case PictureFormat::kQpic:
      return EncodeQpic(image);
    case PictureFormat::kRaw:
      break;
  }
  // Raw has neither header nor palette, so a reader must learn the width elsewhere.
  return std::string(reinterpret_cast<const char*>(image.indices.data()), image.indices.size());
}

// A transparent pixel keeps its palette colour and only its alpha becomes 0. The index is promoted
// to int before the multiplication, so 3 * 255 gives 765 and does not wrap.
RgbaImage ColoursOf(const IndexedImage& image, const Palette& palette, bool transparent_255) {
  RgbaImage colours{image.width, image.height, {}};
  colours.rgba.resize(4 * image.indices.size());
  std::uint8_t* out = colours.rgba.data();
  for (const std::uint8_t index : image.indices) {
    out[0] = palette[3 * index];
    out[1] = palette[3 * index + 1];
    out[2] = palette[3 * index + 2];
    out[3] = transparent_255 && index == kTransparentIndex ? 0 : 255;
    out += 4;
  }
  return colours;
}

}  // namespace qp
