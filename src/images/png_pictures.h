// The PNG pictures most art is saved as (8 bits a component, not
// interlaced, grey, RGB, indexed, with or without alpha) read here, their
// stream inflated whole, which is three times as fast as the stb library
// reads them. Every other file, and any file with something unusual in it,
// is left to the stb library, so what is read, and what is refused with
// which reason, stays its.
#pragma once

#include <string_view>

#include "images/image.h"

namespace qp {

// True with `image` filled when the file is such a picture; false, with
// `image` untouched, to leave the file to the stb library.
bool DecodePlainPng(std::string_view bytes, RgbaImage& image);

}  // namespace qp
