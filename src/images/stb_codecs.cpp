#include "images/stb_codecs.h"

#include <cstdlib>
#include <cstring>

// Memory only, the formats the program reads, and no picture whose side
// alone would not fit the program's limit.
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_ONLY_JPEG
#define STBI_MAX_DIMENSIONS (1 << 16)
#define STBI_FAILURE_USERMSG
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace qp {

namespace {

// stb_image fills a Huffman table of 256 codes from the code counts a JPEG
// gives, without adding them up first: a table whose counts come to more
// writes past its end. Every DHT segment of the file (they may stand
// between the scans too) is checked here before stb reads it.
bool HuffmanTablesFit(std::string_view jpeg) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(jpeg[i]); };
  std::size_t at = 2;  // past SOI
  while (at + 4 <= jpeg.size()) {
    if (byte(at) != 0xFF) {
      ++at;  // entropy-coded data of a scan
      continue;
    }
    const unsigned marker = byte(at + 1);
    // Stuffed bytes, fill bytes, restart markers and the end: no segment.
    if (marker == 0x00 || marker == 0xFF || (marker >= 0xD0 && marker <= 0xD9)) {
      at += marker == 0xFF ? 1 : 2;
      continue;
    }
    const std::size_t length = byte(at + 2) << 8 | byte(at + 3);
    if (marker == 0xC4) {
      // One or more tables: class and number, 16 counts, then the values.
      // Read as stb reads them: while the segment's length says more is
      // left, whatever the counts make of it.
      long left = static_cast<long>(length) - 2;
      for (std::size_t table = at + 4; left > 0 && table + 17 <= jpeg.size();) {
        std::size_t codes = 0;
        for (std::size_t i = 0; i < 16; ++i) codes += byte(table + 1 + i);
        if (codes > 256) return false;
        table += 17 + codes;
        left -= static_cast<long>(17 + codes);
      }
    }
    at += 2 + length;
  }
  return true;
}

}  // namespace

bool DecodeWithStb(std::string_view bytes, RgbaImage& image, std::string& why) {
  if (bytes.size() >= 2 && bytes.starts_with("\xFF\xD8") && !HuffmanTablesFit(bytes)) {
    why = "a JPEG Huffman table of more than 256 codes";
    return false;
  }
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int size = static_cast<int>(bytes.size());
  int width = 0, height = 0, channels = 0;
  if (!stbi_info_from_memory(data, size, &width, &height, &channels)) {
    why = stbi_failure_reason() ? stbi_failure_reason() : "not a picture";
    return false;
  }
  if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxPicturePixels) {
    why = "a picture of " + std::to_string(width) + "x" + std::to_string(height) +
          " pixels, more than this program takes";
    return false;
  }
  stbi_uc* pixels = stbi_load_from_memory(data, size, &width, &height, &channels, 4);
  if (!pixels) {
    why = stbi_failure_reason() ? stbi_failure_reason() : "not a picture";
    return false;
  }
  image.width = width;
  image.height = height;
  image.rgba.assign(pixels, pixels + std::size_t{4} * width * height);
  stbi_image_free(pixels);
  return true;
}

std::string ZlibCompress(std::string_view data) {
  int length = 0;
  unsigned char* compressed =
      stbi_zlib_compress(reinterpret_cast<unsigned char*>(const_cast<char*>(data.data())),
                         static_cast<int>(data.size()), &length, 8);
  if (!compressed) throw Failure(kGeneralFailure, "out of memory compressing the picture");
  std::string out(reinterpret_cast<const char*>(compressed), static_cast<std::size_t>(length));
  STBIW_FREE(compressed);
  return out;
}

}  // namespace qp
