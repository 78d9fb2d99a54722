#include "ops/operations.h"

namespace qp {

void TextToPalette(Platform&) {}

}  // namespace qp
