/*
 * Runs a file-to-file operation as five progress stages around callbacks that open, create and
 * convert, and builds the callbacks for the operations that push a lump through a byte map.
 */
#include "ops/file_stages.h"

#include "console/text_console.h"
#include "ops/machine.h"
#include "palette/file_names.h"
#include "palette/lump.h"
#include "runtime/files.h"

namespace qp {

void RunFileStages(Machine& machine, const FileStages& stages) {
  TextConsole& console = machine.console;
  ProgressLine(console, stages.texts[0]);
  ProgressLine(console, stages.texts[1]);
  // The source comes first so that, when opening it throws, the result has not yet been created.
  InputFile source = stages.open_source(machine.files);
  OutputFile result = stages.create_result(machine.files);
  ProgressLine(console, stages.texts[2]);
  stages.work(source, result);
  ProgressLine(console, stages.texts[3]);
  if (stages.result_closed_first) {
    result.Close();
    source.Close();
  } else {
    source.Close();
    result.Close();
  }
  ProgressLine(console, stages.texts[4], stages.last_ending);
  KeyWait(console);
}

// The work callback holds its own copy of `map`, so callers may pass a temporary. `texts` is kept
// by reference and must outlive the returned stages.
FileStages LumpMapStages(const StageTexts<5>& texts, const ByteMap& map, RowEnding last_ending) {
  return {.texts = texts,
          .open_source = [](Files& files) { return files.OpenLump(kSourceLump); },
          .create_result = [](Files& files) { return files.CreateLump(kResultLump); },
          .work = [map](InputFile& source, OutputFile& result) { MapLump(source, result, map); },
          .last_ending = last_ending};
}

}  // namespace qp
