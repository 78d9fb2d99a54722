// The frame as a sixel image: the palette as colour registers, the pixels in
// bands of six rows, the picture scaled to width x height pixels (each
// output pixel shows the source pixel under it, so the two directions scale
// apart and the shape can be the monitor's).
#pragma once

#include <string>

#include "palette/indexed_picture.h"
#include "viewer/vga.h"

namespace qp {

// Percent (0..100) of an 8-bit level, as sixel colour definitions take it.
int SixelPercent(int level8);

std::string EncodeSixelFrame(const IndexedPicture& picture, int width, int height);
std::string EncodeSixelFrame(const Vga& vga, int width, int height);

}  // namespace qp
