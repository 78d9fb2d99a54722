// The progress line of every menu operation that reads one file into
// another: assigning, opening, the work, closing, all done; then a key.
#pragma once

#include <functional>

#include "panels/panel.h"

namespace qp {

class ByteMap;
class Files;
class InputFile;
class OutputFile;
struct Machine;

struct FileStages {
  const StageTexts<5>& texts;
  std::function<InputFile(Files&)> open_source;
  std::function<OutputFile(Files&)> create_result;
  std::function<void(InputFile&, OutputFile&)> work;
  bool result_closed_first = false;          // as menu 2 closes them
  RowEnding last_ending = RowEnding::kHeld;  // of the "all done" stage
};

// Stages 1 to 4 are held; the files are opened in their order (the source
// first) between stages 2 and 3, and closed between 4 and 5.
void RunFileStages(Machine& machine, const FileStages& stages);

// Those of menus 3, 4 and 6: every byte of PALETTE.LMP through `map` into
// NEWPAL.LMP.
FileStages LumpMapStages(const StageTexts<5>& texts, const ByteMap& map, RowEnding last_ending);

}  // namespace qp
