// The Quake picture (`gfx/*.lmp`, and the `B` lumps of gfx.wad): int32
// width, int32 height, then width times height palette indices, row by row.
#pragma once

#include <string>
#include <string_view>

#include "images/image.h"

namespace qp {

inline constexpr std::size_t kQpicHeaderSize = 8;

// Whether `bytes` have the size a qpic of their header's width and height
// has (the test a file without a signature can pass).
bool IsQpic(std::string_view bytes);
IndexedImage DecodeQpic(std::string_view bytes, Where where = Where::current());
std::string EncodeQpic(const IndexedImage& image);

}  // namespace qp
