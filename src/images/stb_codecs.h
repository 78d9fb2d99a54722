// The one unit that holds the stb image library (Debian's libstb-dev,
// header-only, so every build, the Windows one too, reads the same formats).
#pragma once

#include <string>
#include <string_view>

#include "images/image.h"

namespace qp {

// The pixels of a PNG, TGA, BMP or JPEG file; false with the library's
// reason in `why` when it reads none of them.
bool DecodeWithStb(std::string_view bytes, RgbaImage& image, std::string& why);

// `data` compressed as a zlib stream, for the IDAT chunk of a PNG.
std::string ZlibCompress(std::string_view data);

}  // namespace qp
