/*
 * Reads and writes a picture stored as a little-endian width and height followed by one palette
 * index a pixel. Recognising and decoding share one check of the header, but differ on length:
 * IsQpic wants the exact size, while DecodeQpic ignores bytes after the last pixel.
 */
#include "images/qpic.h"

namespace qp {

namespace {

// Width and height of the header, when both are positive and the picture
// is of a size the program takes.
bool SizeOfHeader(std::string_view bytes, std::uint32_t& width, std::uint32_t& height) {
  if (bytes.size() < kQpicHeaderSize) return false;
  width = LittleEndian32(bytes, 0);
  height = LittleEndian32(bytes, 4);
  // Sides below 65536 also keep the later casts to int in range. The product is taken in 64 bits,
  // so it cannot wrap before it is compared.
  return width > 0 && height > 0 && width < (1u << 16) && height < (1u << 16) &&
         std::uint64_t{width} * height <= kMaxPicturePixels;
}

}  // namespace

bool IsQpic(std::string_view bytes) {
  std::uint32_t width = 0, height = 0;
  // The header check runs first because it fills in the width and height that the length is
  // compared with.
  return SizeOfHeader(bytes, width, height) &&
         bytes.size() == kQpicHeaderSize + std::uint64_t{width} * height;
}

IndexedImage DecodeQpic(std::string_view bytes, Where where) {
  std::uint32_t width = 0, height = 0;
  if (!SizeOfHeader(bytes, width, height)) {
    Refuse(kInvalidData, BytePlace(0), "not a Quake picture's width and height", where);
  }
  const std::uint64_t size = kQpicHeaderSize + std::uint64_t{width} * height;
  if (bytes.size() < size) {
    Refuse(kDiskReadPastEnd, BytePlace(bytes.size()),
           "the picture ends before its " + std::to_string(width) + "x" + std::to_string(height) +
               " pixels",
           where);
  }
  IndexedImage image{static_cast<int>(width), static_cast<int>(height), {}};
  const auto* pixels = reinterpret_cast<const std::uint8_t*>(bytes.data()) + kQpicHeaderSize;
  image.indices.assign(pixels, pixels + (size - kQpicHeaderSize));
  return image;
}

// The header takes width and height as they stand and the pixels are however many `indices` holds,
// so IsQpic accepts the result only if that is width * height.
std::string EncodeQpic(const IndexedImage& image) {
  std::string out;
  out.reserve(kQpicHeaderSize + image.indices.size());
  AppendLittleEndian32(out, static_cast<std::uint32_t>(image.width));
  AppendLittleEndian32(out, static_cast<std::uint32_t>(image.height));
  out.append(reinterpret_cast<const char*>(image.indices.data()), image.indices.size());
  return out;
}

}  // namespace qp
