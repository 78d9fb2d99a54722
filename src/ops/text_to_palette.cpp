// Menu 2: an edited table (NEWPAL.TXT or a typed name) back into a lump,
// NEWPAL.LMP.
#include <optional>
#include <string>
#include <string_view>

#include "console/text_console.h"
#include "ops/file_choice.h"
#include "ops/file_stages.h"
#include "ops/machine.h"
#include "ops/operations.h"
#include "palette/file_names.h"
#include "palette/table.h"
#include "panels/panel.h"
#include "runtime/files.h"

namespace qp {

namespace {

// Laid out by hand: a stage a line, as the screen shows them.
// clang-format off
constexpr StageTexts<5> kConvertStages = {
    "          1     -  ASSIGNING FILES",
    "          *2    -  OPENING FILES  ",
    "          **3   -  CONVERTING FILE",
    "          ***4  -  DONE, CLOSING FILES",
    "          ***** -  ALL DONE, PRESS A KEY",
};
// clang-format on
static_assert(kConvertStages[0].size() == 34 && kConvertStages[1].size() == 34 &&
              kConvertStages[2].size() == 34 && kConvertStages[3].size() == 38 &&
              kConvertStages[4].size() == 40);

// Labels the second choice's prompt as well as the row that shows the fixed name.
constexpr std::string_view kNameLabel = "    Textfilens namn:  ";

}  // namespace

// Asks for the table first, then converts it through the shared stages. Both files are opened
// inside RunFileStages, so Esc in the panel returns before either one is touched.
void TextToPalette(Machine& machine) {
  TextConsole& console = machine.console;
  // Two rows but one name: '1' or Enter yields kEditedTable, while '2' lies past the end of
  // `names` and prompts for a name.
  const std::optional<std::string> chosen =
      ChooseFile(console, {.title = "   Konvertera textfil till palett",
                           .rows = {"   1. Konvertera NEWPAL.TXT", "   2. Konvertera annan fil"},
                           .names = {kEditedTable},
                           .name_label = kNameLabel,
                           .note = "    Konverterar till: NEWPAL.LMP"});
  if (!chosen) return;
  const std::string& name = *chosen;

  // The open callback captures `name` by reference, which holds because `chosen` lives until this
  // call returns. The lump is closed before the table here, the reverse of the default order, and
  // the last stage's line stays held.
  RunFileStages(machine,
                {.texts = kConvertStages,
                 .open_source = [&name](Files& files) { return files.OpenText(name); },
                 .create_result = [](Files& files) { return files.CreateLump(kResultLump); },
                 .work = [](InputFile& table, OutputFile& lump) { ReadPaletteText(table, lump); },
                 .result_closed_first = true});
}

}  // namespace qp
