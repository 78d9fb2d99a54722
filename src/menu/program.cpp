#include "menu/program.h"

#include <cstdint>
#include <string>

#include "console/colour.h"
#include "console/text_console.h"
#include "ops/machine.h"
#include "ops/operations.h"
#include "palette/file_names.h"
#include "panels/panel.h"
#include "runtime/cp437.h"
#include "runtime/failure.h"
#include "runtime/files.h"

namespace qp {

namespace {

void DrawMenu(TextConsole& console) {
  console.ClearScreen();
  console.WriteLineEnd();
  console.WriteLineEnd();
  DrawPanel(console,
            {
                {RowKind::kTop},
                {RowKind::kContent, "      ***     Kravos coola palettmekare     ***"},
                {RowKind::kSeparator},
                {RowKind::kContent, "         1.   Spara palett som textfil"},
                {RowKind::kContent, "         2.   Göra palett från textfil"},
                {RowKind::kContent, "         3.   Öka/minska gamma (addition)"},
                {RowKind::kContent, "         4.   Öka/minska gamma (multiplikation)"},
                {RowKind::kContent, "         5.   Kolla paletten"},
                {RowKind::kContent, "         6.   Invertera palett :-P"},
                {RowKind::kEmpty},
                {RowKind::kContent, "         ESC  Avschlutta"},
                {RowKind::kBottom},
            },
            kMenuIndent);
}

// The operation for a menu key, or none for a key that only redraws.
MenuOperation OperationForKey(const MenuOperations& operations, std::uint8_t key) {
  if (key < '1' || key > '6') return nullptr;
  return operations[key - '1'];
}

// The report goes where the cursor stands, over the front of a held row.
int ReportFailure(TextConsole& console, const Failure& failure) {
  try {
    if (failure.is_break()) {
      // Already shown when a key read or a screen write noticed it.
      console.ShowBreak();
      return kBreakStatus;
    }
    console.WriteText(RuntimeErrorReport(failure));
    console.WriteLineEnd();
  } catch (const Failure&) {
    // The console itself is gone; the status still tells what happened.
  }
  return failure.code();
}

}  // namespace

const MenuOperations kMenuOperations = {
    DumpPaletteToText, TextToPalette, AddGamma, MultiplyGamma, ViewPalette, InvertPalette,
};

void CheckPaletteFile(Machine& machine) {
  if (machine.files.CanOpenLump(kSourceLump)) return;
  TextConsole& console = machine.console;
  console.WriteText(kSourceLump);
  console.WriteText(" finns inte, kan bli meckel");
  console.WriteLineEnd();
  KeyWait(console);
}

void MainMenu(Machine& machine, const MenuOperations& operations) {
  for (;;) {
    DrawMenu(machine.console);
    // No key flush here: a key typed ahead during an operation is the
    // next menu choice, as it was on DOS.
    const std::uint8_t key = machine.console.ReadKey();
    if (key == kEscKey) return;
    if (MenuOperation operation = OperationForKey(operations, key)) {
      try {
        operation(machine);
      } catch (const Failure& failure) {
        // The operations share code: the location says which one failed.
        throw machine.files.FirstFailure(failure).InOperation(key - '0');
      }
    }
  }
}

void FarewellScreen(Machine& machine) {
  TextConsole& console = machine.console;
  console.ClearScreen();
  // Still the colour the terminal had: the program sets none before this.
  console.WriteText(Utf8ToCp437("  Du har just lämnat "));
  console.SetTextColour(DosColour::kYellow);
  console.WriteText("Kravos FINA palettmekare");
  console.WriteLineEnd();
  console.SetTextColour(DosColour::kLightGrey);
  console.WriteText("  skriven av ");
  console.SetTextColour(DosColour::kWhite);
  console.WriteText("Kalle Kravo");
  console.SetTextColour(DosColour::kLightGrey);
  console.WriteText(" och ");
  console.SetTextColour(DosColour::kWhite);
  console.WriteText("Lisa Pixel");
  console.WriteLineEnd();
  console.SetTextColour(DosColour::kLightGrey);
  console.WriteText(Utf8ToCp437("  Tack för att du använde programmet!"));
  console.WriteLineEnd();
}

int ProgramMain(Machine& machine, const MenuOperations& operations) {
  try {
    machine.console.WriteText("Kravos FINA quakepalette converter");
    machine.console.WriteLineEnd();
    CheckPaletteFile(machine);
    MainMenu(machine, operations);
    FarewellScreen(machine);
    return 0;
  } catch (const Failure& failure) {
    return ReportFailure(machine.console, machine.files.FirstFailure(failure));
  }
}

}  // namespace qp
