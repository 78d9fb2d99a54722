#include "viewer/view_palette.h"

namespace qp {

void ViewPalette(Platform&) {}

}  // namespace qp
