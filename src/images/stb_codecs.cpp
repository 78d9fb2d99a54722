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

bool DecodeWithStb(std::string_view bytes, RgbaImage& image, std::string& why) {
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
