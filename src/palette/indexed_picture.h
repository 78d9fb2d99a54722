// A picture of palette indices, and the same with the colours that show
// them: what the viewer draws in a terminal (viewer/vga.h,
// VgaDisplay::ShowPicture) and what an indexed PNG holds. The card's own
// picture is one of these too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "palette/lump.h"

namespace qp {

struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> indices;  // width x height, row by row from the top

  std::uint8_t IndexAt(int x, int y) const {
    return indices[static_cast<std::size_t>(y) * width + x];
  }
  // Whole: at least one pixel, and one index for each.
  bool IsWhole() const {
    return width > 0 && height > 0 &&
           indices.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  }
};

// An indexed image with the colours it is shown in.
struct IndexedPicture : IndexedImage {
  ColourTable palette{};
};

}  // namespace qp
