#include "ops/operations.h"

namespace qp {

void AddGamma(Platform&) {}
void MultiplyGamma(Platform&) {}

}  // namespace qp
