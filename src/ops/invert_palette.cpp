#include "ops/operations.h"

namespace qp {

void InvertPalette(Platform&) {}

}  // namespace qp
