// The work of the operations that turn PALETTE.LMP into NEWPAL.LMP byte by
// byte (gamma and invert): their five stages around one pass of a byte map.
#pragma once

#include "panels/panel.h"

namespace qp {

class ByteMap;
struct Machine;

// Stage texts 1 to 4 are held; the last ends as `last_ending` says, then a
// key is awaited.
void MapSourceToResult(Machine& machine, const ByteMap& map, const StageTexts<5>& stages,
                       RowEnding last_ending);

}  // namespace qp
