#include "ops/operations.h"

namespace qp {

void DumpPaletteToText(Platform&) {}

}  // namespace qp
