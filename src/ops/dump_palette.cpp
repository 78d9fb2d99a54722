// Menu 1: PALETTE.LMP as a table in PALETTE.TXT, for editing.
#include <string_view>

#include "console/text_console.h"
#include "ops/file_stages.h"
#include "ops/machine.h"
#include "ops/operations.h"
#include "palette/file_names.h"
#include "palette/table.h"
#include "panels/panel.h"
#include "runtime/files.h"

namespace qp {

namespace {

constexpr StageTexts<5> kDumpStages = {
    "        1     - ASSIGNING FILES",
    "        *2    - OPENING FILES",
    "        **3   - CONVERTING PALETTE",
    "        ***4  - DONE, CLOSING FILES",
    "        ***** -  ALL DONE, PRESS A KEY           ",
};
// Pins each text's exact length, blanks included, so an edit that drops or adds a character stops
// the build. The last text's 49 characters include eleven trailing blanks.
static_assert(kDumpStages[0].size() == 31 && kDumpStages[1].size() == 29 &&
              kDumpStages[2].size() == 34 && kDumpStages[3].size() == 35 &&
              kDumpStages[4].size() == 49);

// Drawn in three pieces because the row naming the source is an open one: the first piece ends in
// a held empty row, DrawOpenRow writes the label and kSourceLump over it, and the remaining rows
// follow below.
void DrawDumpPanel(TextConsole& console) {
  console.WriteLineEnd();
  DrawPanel(console, {
                         {RowKind::kTop},
                         {RowKind::kContent, "   Dumpa palett till textfil"},
                         {RowKind::kSeparator},
                         {RowKind::kContent, "   Skriver paletten i"},
                         {RowKind::kEmpty, {}, RowEnding::kHeld},
                     });
  DrawOpenRow(console, "    ", kSourceLump);
  DrawPanel(console, {
                         {RowKind::kContent, "   till PALETTE.TXT"},
                         {RowKind::kBottom},
                     });
}

}  // namespace

void DumpPaletteToText(Machine& machine) {
  TextConsole& console = machine.console;
  DrawDumpPanel(console);

  // result_closed_first keeps its default of false, so the lump is closed before the table.
  // kLineEnd ends the last stage's line before the key is awaited.
  RunFileStages(machine,
                {.texts = kDumpStages,
                 .open_source = [](Files& files) { return files.OpenLump(kSourceLump); },
                 .create_result = [](Files& files) { return files.CreateText(kDumpedTable); },
                 .work = ConvertLumpToTable,
                 .last_ending = RowEnding::kLineEnd});
}

}  // namespace qp
