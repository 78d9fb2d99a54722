// Menu 6: the negative of every colour of PALETTE.LMP into NEWPAL.LMP.
#include "console/text_console.h"
#include "ops/file_stages.h"
#include "ops/machine.h"
#include "ops/operations.h"
#include "palette/file_names.h"
#include "palette/lump.h"
#include "panels/panel.h"
#include "runtime/files.h"

namespace qp {

namespace {

// Laid out by hand: a stage a line, as the screen shows them.
// clang-format off
constexpr StageTexts<5> kInvertStages = {
    "        1     - ASSIGNING FILES",
    "        -2    - OPENING FILES",
    "        --3   - INVERTING PALETTE",
    "        ---4  - DONE, CLOSING FILES",
    "        ----5 -  ALL DONE                ",
};
// clang-format on
static_assert(kInvertStages[0].size() == 31 && kInvertStages[1].size() == 29 &&
              kInvertStages[2].size() == 33 && kInvertStages[3].size() == 35 &&
              kInvertStages[4].size() == 41);

}  // namespace

void InvertPalette(Machine& machine) {
  TextConsole& console = machine.console;
  console.WriteLineEnd();
  DrawPanel(console, {
                         {RowKind::kTop},
                         {RowKind::kContent, "   Invertera paletten"},
                         {RowKind::kSeparator},
                         {RowKind::kContent, "   Pucko, vafan ska du invertera paletten för?"},
                         {RowKind::kContent, "   Inverterar PALETTE.LMP till NEWPAL.LMP"},
                         {RowKind::kBottom},
                     });
  KeyWait(console);  // no way out here, Esc included

  RunFileStages(machine, LumpMapStages(kInvertStages, ByteMap::Complement(), RowEnding::kLineEnd));
}

}  // namespace qp
