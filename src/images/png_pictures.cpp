#include "images/png_pictures.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "images/png_deflate.h"

namespace qp {

namespace {

constexpr std::string_view kSignature = "\x89PNG\r\n\x1a\n";
constexpr std::size_t kLargestSide = std::size_t{1} << 16;  // as the stb library is built

std::uint32_t BigEndian32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

struct Header {
  std::size_t width = 0, height = 0;
  int colour_type = 0;
  int channels = 0;
};

// Components a pixel has for each colour type read here; 0 for the others.
int ChannelsOf(int colour_type) {
  switch (colour_type) {
    case 0:
      return 1;  // grey
    case 2:
      return 3;  // RGB
    case 3:
      return 1;  // indexed
    case 4:
      return 2;  // grey and alpha
    case 6:
      return 4;  // RGBA
    default:
      return 0;
  }
}

// What the chunks hold: the header, the palette and its alphas, the
// stream; false at anything this reader leaves to the stb library.
struct Chunks {
  Header header;
  std::array<std::uint8_t, 4 * 256> palette{};  // RGBA
  std::size_t palette_entries = 0;
  bool transparency = false;
  std::string stream;
};

bool ReadHeader(std::string_view data, Header& header) {
  if (data.size() != 13) return false;
  header.width = BigEndian32(data, 0);
  header.height = BigEndian32(data, 4);
  const int depth = static_cast<std::uint8_t>(data[8]);
  header.colour_type = static_cast<std::uint8_t>(data[9]);
  header.channels = ChannelsOf(header.colour_type);
  const bool plain = data[10] == 0 && data[11] == 0 && data[12] == 0;  // deflate, no interlace
  return depth == 8 && header.channels > 0 && plain && header.width > 0 && header.height > 0 &&
         header.width <= kLargestSide && header.height <= kLargestSide &&
         header.width * header.height <= kMaxPicturePixels;
}

bool ReadPalette(std::string_view data, Chunks& chunks) {
  if (data.empty() || data.size() % 3 != 0 || data.size() > 3 * 256) return false;
  chunks.palette_entries = data.size() / 3;
  for (std::size_t i = 0; i < chunks.palette_entries; ++i) {
    for (std::size_t c = 0; c < 3; ++c) chunks.palette[4 * i + c] = data[3 * i + c];
    chunks.palette[4 * i + 3] = 255;
  }
  return true;
}

bool ReadChunks(std::string_view bytes, Chunks& chunks) {
  if (!bytes.starts_with(kSignature)) return false;
  std::size_t at = kSignature.size();
  bool first = true;
  while (at + 12 <= bytes.size()) {
    const std::size_t length = BigEndian32(bytes, at);
    if (length > bytes.size() - at - 12) return false;
    const std::string_view type = bytes.substr(at + 4, 4);
    const std::string_view data = bytes.substr(at + 8, length);
    at += 12 + length;
    if (first != (type == "IHDR")) return false;
    first = false;
    if (type == "IHDR") {
      if (!ReadHeader(data, chunks.header)) return false;
    } else if (type == "PLTE") {
      if (!ReadPalette(data, chunks)) return false;
    } else if (type == "tRNS") {
      // A colour key of grey or RGB is left to the library; an indexed
      // picture's alphas come before its pixels.
      if (chunks.header.colour_type != 3 || chunks.palette_entries == 0 ||
          data.size() > chunks.palette_entries || !chunks.stream.empty()) {
        return false;
      }
      for (std::size_t i = 0; i < data.size(); ++i) chunks.palette[4 * i + 3] = data[i];
      chunks.transparency = true;
    } else if (type == "IDAT") {
      chunks.stream.append(data);
    } else if (type == "IEND") {
      return !chunks.stream.empty() && (chunks.header.colour_type != 3 || chunks.palette_entries);
    } else if ((static_cast<std::uint8_t>(type[0]) & 0x20) == 0) {
      return false;  // a critical chunk not known here
    }
  }
  return false;  // no end
}

int Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// Filter 1 of a row of `kBpp` bytes a pixel, the pixel to the left kept in
// registers: read back from the row, each byte waited for the one before.
template <std::size_t kBpp>
void UndoSubOf(const std::uint8_t* raw, std::uint8_t* row, std::size_t stride) {
  std::array<std::uint8_t, kBpp> left{};
  for (std::size_t i = 0; i < stride; i += kBpp) {
    for (std::size_t c = 0; c < kBpp; ++c) {
      left[c] = static_cast<std::uint8_t>(raw[i + c] + left[c]);
      row[i + c] = left[c];
    }
  }
}

void UndoSub(const std::uint8_t* raw, std::uint8_t* row, std::size_t stride, std::size_t bpp) {
  switch (bpp) {
    case 1:
      return UndoSubOf<1>(raw, row, stride);
    case 2:
      return UndoSubOf<2>(raw, row, stride);
    case 3:
      return UndoSubOf<3>(raw, row, stride);
    default:
      return UndoSubOf<4>(raw, row, stride);
  }
}

// Filter 2, most rows of most pictures: the three rows apart, so that the
// compiler adds many bytes at once.
void UndoUp(const std::uint8_t* __restrict raw, std::uint8_t* __restrict row,
            const std::uint8_t* __restrict prior, std::size_t stride) {
  for (std::size_t i = 0; i < stride; ++i) row[i] = static_cast<std::uint8_t>(raw[i] + prior[i]);
}

// One row of `stride` bytes, `raw` as filtered, into `row`, `prior` the
// row above (zeros above the first); false for a filter PNG has not.
bool Unfilter(int filter, const std::uint8_t* raw, std::uint8_t* row, const std::uint8_t* prior,
              std::size_t stride, std::size_t bpp) {
  const auto sum = [](int a, int b) { return static_cast<std::uint8_t>(a + b); };
  switch (filter) {
    case 0:
      std::copy_n(raw, stride, row);
      return true;
    case 1:
      UndoSub(raw, row, stride, bpp);
      return true;
    case 2:
      UndoUp(raw, row, prior, stride);
      return true;
    case 3:
      for (std::size_t i = 0; i < bpp; ++i) row[i] = sum(raw[i], prior[i] >> 1);
      for (std::size_t i = bpp; i < stride; ++i)
        row[i] = sum(raw[i], (row[i - bpp] + prior[i]) >> 1);
      return true;
    case 4:
      for (std::size_t i = 0; i < bpp; ++i) row[i] = sum(raw[i], prior[i]);
      for (std::size_t i = bpp; i < stride; ++i) {
        row[i] = sum(raw[i], Paeth(row[i - bpp], prior[i], prior[i - bpp]));
      }
      return true;
    default:
      return false;
  }
}

// One unfiltered row as RGBA; false at an index past the palette.
bool ExpandRow(const Chunks& chunks, const std::uint8_t* row, std::uint8_t* out) {
  const std::size_t width = chunks.header.width;
  switch (chunks.header.colour_type) {
    case 0:
      for (std::size_t x = 0; x < width; ++x, out += 4) {
        out[0] = out[1] = out[2] = row[x];
        out[3] = 255;
      }
      return true;
    case 2:
      if constexpr (std::endian::native == std::endian::little) {
        // Four bytes at a time, the fourth made opaque: `row` has a byte
        // of room past its end for the last pixel's read.
        for (std::size_t x = 0; x < width; ++x, out += 4, row += 3) {
          std::uint32_t pixel = 0;
          std::memcpy(&pixel, row, 4);
          pixel |= 0xFF000000u;
          std::memcpy(out, &pixel, 4);
        }
        return true;
      }
      for (std::size_t x = 0; x < width; ++x, out += 4, row += 3) {
        out[0] = row[0];
        out[1] = row[1];
        out[2] = row[2];
        out[3] = 255;
      }
      return true;
    case 3:
      for (std::size_t x = 0; x < width; ++x, out += 4) {
        if (row[x] >= chunks.palette_entries) return false;
        std::copy_n(chunks.palette.begin() + 4 * std::size_t{row[x]}, 4, out);
      }
      return true;
    case 4:
      for (std::size_t x = 0; x < width; ++x, out += 4, row += 2) {
        out[0] = out[1] = out[2] = row[0];
        out[3] = row[1];
      }
      return true;
    default:
      std::copy_n(row, 4 * width, out);
      return true;
  }
}

}  // namespace

bool DecodePlainPng(std::string_view bytes, RgbaImage& image) {
  if (!CanInflate()) return false;
  Chunks chunks;
  if (!ReadChunks(bytes, chunks)) return false;
  const Header& header = chunks.header;
  const std::size_t bpp = static_cast<std::size_t>(header.channels);
  const std::size_t stride = header.width * bpp;
  const std::size_t filtered_size = (stride + 1) * header.height;
  const std::size_t rgba_size = 4 * header.width * header.height;
  // The rows are inflated into the end of the picture's own pixels and
  // made RGBA from the top: a row's colours never reach the rows after it
  // (each takes at least as many bytes as RGBA as filtered, 4 against
  // 1 + 4), so the picture needs no second buffer.
  std::vector<std::uint8_t> pixels(std::max(rgba_size, filtered_size));
  const std::size_t filtered_at = pixels.size() - filtered_size;
  if (!InflateInto(chunks.stream, pixels.data() + filtered_at, filtered_size)) return false;
  std::string().swap(chunks.stream);
  std::vector<std::uint8_t> prior(stride + 1, 0), row(stride + 1, 0);
  for (std::size_t y = 0; y < header.height; ++y) {
    const std::uint8_t* raw = pixels.data() + filtered_at + (stride + 1) * y;
    if (!Unfilter(raw[0], raw + 1, row.data(), prior.data(), stride, bpp)) return false;
    if (!ExpandRow(chunks, row.data(), pixels.data() + 4 * header.width * y)) return false;
    std::swap(prior, row);
  }
  pixels.resize(rgba_size);
  image = {static_cast<int>(header.width), static_cast<int>(header.height), std::move(pixels)};
  return true;
}

}  // namespace qp
