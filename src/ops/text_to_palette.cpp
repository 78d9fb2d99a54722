// Menu 2: an edited table (NEWPAL.TXT or a typed name) back into a lump,
// NEWPAL.LMP.
#include <string>
#include <string_view>

#include "console/text_console.h"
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

constexpr std::string_view kNameLabel = "    Textfilens namn:  ";

// The panel up to its choice; the bottom is held, since the panel grows.
void DrawChoicePanel(TextConsole& console) {
  console.WriteLineEnd();
  DrawPanel(console, {
                         {RowKind::kTop},
                         {RowKind::kContent, "   Konvertera textfil till palett"},
                         {RowKind::kSeparator},
                         {RowKind::kContent, "   1. Konvertera NEWPAL.TXT"},
                         {RowKind::kContent, "   2. Konvertera annan fil"},
                         {RowKind::kBottom, {}, RowEnding::kHeld},
                     });
}

// The rest of the panel; returns the table's name.
std::string DrawNamePanel(TextConsole& console, std::uint8_t choice) {
  DrawPanel(console, {
                         {RowKind::kSeparator},
                         {RowKind::kEmpty, {}, RowEnding::kHeld},
                     });
  std::string name(kEditedTable);
  if (choice == '2') {
    name = PromptLine(console, kNameLabel);
  } else {
    DrawOpenRow(console, kNameLabel, kEditedTable);
  }
  DrawPanel(console, {
                         {RowKind::kContent, "    Konverterar till: NEWPAL.LMP"},
                         {RowKind::kBottom},
                     });
  return name;
}

}  // namespace

void TextToPalette(Machine& machine) {
  TextConsole& console = machine.console;
  DrawChoicePanel(console);
  constexpr char kChoiceKeys[] = {kEnterKey, kEscKey, '1', '2'};
  const std::uint8_t choice =
      ChoiceWait(console, std::string_view(kChoiceKeys, sizeof kChoiceKeys));
  if (choice == kEscKey) return;
  const std::string name = DrawNamePanel(console, choice);

  ProgressLine(console, kConvertStages[0]);
  ProgressLine(console, kConvertStages[1]);
  InputFile table = machine.files.OpenText(name);
  OutputFile lump = machine.files.CreateLump(kResultLump);
  ProgressLine(console, kConvertStages[2]);
  ReadPaletteText(table, lump);
  ProgressLine(console, kConvertStages[3]);
  lump.Close();
  table.Close();
  ProgressLine(console, kConvertStages[4]);
  KeyWait(console);
}

}  // namespace qp
