// Menu 5: a palette lump shown as 256 colour stripes on the 320x200 screen.
#pragma once

namespace qp {

struct Platform;

void ViewPalette(Platform& platform);

}  // namespace qp
