/*
 * Passes the source lump through a byte map into the result lump, printing a progress stage before
 * each step. Both files are opened before the pass and closed after it, source first, and a key
 * press ends the call.
 */
#include "ops/map_lump.h"

#include "console/text_console.h"
#include "ops/machine.h"
#include "palette/file_names.h"
#include "palette/lump.h"
#include "runtime/files.h"

namespace qp {

void MapSourceToResult(Machine& machine, const ByteMap& map, const StageTexts<5>& stages,
                       RowEnding last_ending) {
  TextConsole& console = machine.console;
  ProgressLine(console, stages[0]);
  ProgressLine(console, stages[1]);
  InputFile source = machine.files.OpenLump(kSourceLump);
  OutputFile target = machine.files.CreateLump(kResultLump);
  ProgressLine(console, stages[2]);
  TransformLump(source, target, map);
  ProgressLine(console, stages[3]);
  source.Close();
  target.Close();
  ProgressLine(console, stages[4], last_ending);
  KeyWait(console);
}

}  // namespace qp
