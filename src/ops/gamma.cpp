// Menus 3 and 4: every component of PALETTE.LMP offset or scaled into
// NEWPAL.LMP, each result held within 0..255.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "console/text_console.h"
#include "ops/file_stages.h"
#include "ops/machine.h"
#include "ops/operations.h"
#include "palette/file_names.h"
#include "palette/lump.h"
#include "palette/tokens.h"
#include "panels/panel.h"
#include "runtime/failure.h"
#include "runtime/files.h"

namespace qp {

namespace {

// Laid out by hand: a stage a line, as the screen shows them.
// clang-format off
constexpr StageTexts<5> kGammaStages = {
    "          1     -  ASSIGNING FILES",
    "          *2    -  OPENING FILES  ",
    "          **3   -  PROCESSING FILE",
    "          ***4  -  DONE, CLOSING FILES",
    "          ***** -  ALL DONE, PRESS A KEY",
};
// clang-format on
static_assert(kGammaStages[0].size() == 34 && kGammaStages[1].size() == 34 &&
              kGammaStages[2].size() == 34 && kGammaStages[3].size() == 38 &&
              kGammaStages[4].size() == 40);

constexpr std::string_view kGammaLabel = "            Gamma:  ";

// The head of the panel, up to the held row the prompt writes over.
void DrawValuePanel(TextConsole& console, std::string_view title, std::string_view line1,
                    std::string_view line2) {
  // The last row is held, so it gets no line end and the prompt lands on it. TypedToken therefore
  // has to be the next thing to write to the console.
  console.WriteLineEnd();
  DrawPanel(console, {
                         {RowKind::kTop},
                         {RowKind::kContent, title},
                         {RowKind::kSeparator},
                         {RowKind::kContent, line1},
                         {RowKind::kContent, line2},
                         {RowKind::kSeparator},
                         {RowKind::kEmpty, {}, RowEnding::kHeld},
                     });
}

// The first separator closes the prompt's part of the panel. The panel is left open after the last
// one: each caller adds its own rows about the keys and then the bottom.
void DrawFilesRows(TextConsole& console) {
  DrawPanel(console, {
                         {RowKind::kSeparator},
                         {RowKind::kContent, "    Färgvärdena läses från PALETTE.LMP"},
                         {RowKind::kContent, "    Modifierad palett skrivs till NEWPAL.LMP"},
                         {RowKind::kSeparator},
                     });
}

// The first token typed: lines holding none are followed by further lines,
// on the next rows, until one does. The rest of its line is dropped.
template <std::size_t Limit>
TokenText<Limit> TypedToken(TextConsole& console) {
  // The label is written once only; the further lines read below come without it.
  std::string line = PromptLine(console, kGammaLabel);
  for (;;) {
    // The line is moved from here, so it holds nothing usable until ReadLine assigns it again for
    // the next pass.
    const TokenText<Limit> token = FirstTokenOfLine<Limit>(std::move(line));
    if (!token.empty()) return token;
    line = console.ReadLine();
  }
}

}  // namespace

void AddGamma(Machine& machine) {
  TextConsole& console = machine.console;
  DrawValuePanel(console, "   Addera gamma", "    Skriv in talet du vill addera till varje",
                 "    RGB-värde (-127..127)");
  const TokenText<kIntegerTokenLimit> token = TypedToken<kIntegerTokenLimit>(console);
  const std::int32_t offset = OffsetOfToken(token.view());
  DrawFilesRows(console);
  DrawPanel(console, {
                         {RowKind::kContent, "    ESC - Avbryt"},
                         {RowKind::kContent, "    Vilken annan som helst - Fortsätt"},
                         {RowKind::kBottom},
                     });
  if (KeyWait(console) == kEscKey) return;
  RunFileStages(machine, LumpMapStages(kGammaStages, ByteMap::Offset(offset), RowEnding::kHeld));
}

void MultiplyGamma(Machine& machine) {
  TextConsole& console = machine.console;
  DrawValuePanel(console, "   Multiplicera gamma", "    Skriv in det tal du vill multiplicera",
                 "    RGB-värdena med. (flyttal > 0)");
  const TokenText<kRealTokenLimit> token = TypedToken<kRealTokenLimit>(console);
  const double factor = FactorOfToken(token.view());
  DrawFilesRows(console);
  DrawPanel(console, {
                         {RowKind::kContent, "      ESC - Avbryt  |  Annan tangent - Fortsätt"},
                         {RowKind::kBottom},
                     });
  if (KeyWait(console) == kEscKey) return;
  RunFileStages(machine, LumpMapStages(kGammaStages, ByteMap::Factor(factor), RowEnding::kHeld));
}

}  // namespace qp
