// The frame as a sixel image: the DAC as colour registers, the pixels in
// bands of six rows, every pixel scaled to a square of `scale` pixels.
#pragma once

#include <string>

#include "viewer/vga.h"

namespace qp {

// Percent (0..100) of an 8-bit level, as sixel colour definitions take it.
int SixelPercent(int level8);

std::string EncodeSixelFrame(const Vga& vga, int scale);

// The largest whole scale at which the picture fits width_px x height_px
// (at least 1).
int SixelScale(int width_px, int height_px);

}  // namespace qp
