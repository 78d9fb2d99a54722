#include "ops/operations.h"

#include "ops/computations.h"
#include "palette/lump.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/text_console.h"
#include "ops/machine.h"
#include "palette/file_names.h"
#include "panels/panel.h"
#include "runtime/failure.h"
#include "runtime/files.h"
#include "viewer/vga.h"

namespace qp {

namespace {

constexpr std::string_view kNameLabel = "    Palettfilens namn:  ";

constexpr std::string_view kStageAssigning = "          1     - ASSIGNING FILE";
constexpr std::string_view kStageOpening = "          *2    - OPENING FILE  ";
constexpr std::string_view kStageReading = "          **3   - READING PALETTE";
constexpr std::string_view kStageClosing = "          ***4  - CLOSING FILE   ";
constexpr std::string_view kStageGraphics = "          ****5 - INITIALIZING GRAPHICS";
// The blanks at the ends erase the tails of longer earlier stage texts.
static_assert(kStageAssigning.size() == 32 && kStageOpening.size() == 32);
static_assert(kStageReading.size() == 33 && kStageClosing.size() == 33);
static_assert(kStageGraphics.size() == 39);

constexpr std::string_view kOpenFailure = " ERROR OPENING FILE: ";

constexpr std::uint8_t kGraphicsMode = 0x13;
constexpr std::uint8_t kTextMode = 0x03;
constexpr int kGraphicsPauseMs = 500;
constexpr int kColours = kPaletteColours;

void DrawChoicePanel(TextConsole& console) {
  console.WriteLineEnd();
  DrawPanel(console, {
                         {RowKind::kTop},
                         {RowKind::kContent, "   Kolla in paletten"},
                         {RowKind::kSeparator},
                         {RowKind::kContent, "  1. Kolla PALETTE.LMP"},
                         {RowKind::kContent, "  2. Kolla NEWPAL.LMP"},
                         {RowKind::kContent, "  3. Kolla annan fil"},
                         {RowKind::kBottom, {}, RowEnding::kHeld},
                     });
}

// The name row below the choices; with 3 the user types the name.
std::string NameRow(TextConsole& console, std::uint8_t choice) {
  std::string name(kSourceLump);
  DrawPanel(console, {{RowKind::kSeparator}, {RowKind::kEmpty, {}, RowEnding::kHeld}});
  if (choice == '2') name = kResultLump;
  if (choice == '3') {
    name = PromptLine(console, kNameLabel);
  } else {
    DrawOpenRow(console, kNameLabel, name);
  }
  DrawRow(console, kPanelIndent, RowKind::kBottom);
  return name;
}

// The BIOS and port work of the original, on the emulated card.
void ShowStripes(Vga& vga, const ColourTable& table) {
  vga.SetMode(kGraphicsMode);
  for (int i = 0; i < kColours; ++i) {
    vga.OutPort(Vga::kDacWriteIndex, static_cast<std::uint8_t>(i));
    const Rgb& colour = table[i];
    // The DAC takes 6 bits per component: the lump's 8-bit values lose
    // their two low bits.
    vga.OutPort(Vga::kDacData, colour.red >> 2);
    vga.OutPort(Vga::kDacData, colour.green >> 2);
    vga.OutPort(Vga::kDacData, colour.blue >> 2);
  }
  std::uint8_t* screen = vga.memory();
  for (int p = 0; p < Vga::kMemorySize; ++p) {
    const int x = p % Vga::kWidth;
    if (x < kColours) screen[p] = static_cast<std::uint8_t>(x);
  }
  vga.Refresh();
}

}  // namespace

// Bytes beyond the 768 of the table stay unread.
ColourTable ReadColourTable(InputFile& source) {
  ColourTable table;
  for (Rgb& colour : table) {
    colour.red = source.ReadByte();
    colour.green = source.ReadByte();
    colour.blue = source.ReadByte();
  }
  return table;
}

void ShowStripesUntilKey(Machine& machine, const ColourTable& table) {
  ShowStripes(machine.vga, table);
  // No key flush: a key pressed during the pause ends the display at once.
  KeyWait(machine.console);
  machine.vga.SetMode(kTextMode);
}

void ViewPalette(Machine& machine) {
  TextConsole& console = machine.console;
  DrawChoicePanel(console);
  constexpr char kChoiceKeys[] = {kEnterKey, kEscKey, '1', '2', '3'};
  const std::uint8_t choice =
      ChoiceWait(console, std::string_view(kChoiceKeys, sizeof kChoiceKeys));
  if (choice == kEscKey) return;
  const std::string name = NameRow(console, choice == kEnterKey ? '1' : choice);

  ProgressLine(console, kStageAssigning);
  ProgressLine(console, kStageOpening);
  InputFile source;
  try {
    source = machine.files.OpenLump(name);
  } catch (const Failure& failure) {
    if (failure.is_break()) throw;
    // Reading on from the unopened file would only end the program with
    // 103 right after this line; the user gets back to the menu instead.
    console.WriteText(std::string(kOpenFailure) + name);
    console.WriteLineEnd();
    KeyWait(console);
    return;
  }
  ProgressLine(console, kStageReading);
  const ColourTable table = ReadColourTable(source);
  ProgressLine(console, kStageClosing);
  source.Close();

  ProgressLine(console, kStageGraphics);
  // The display gets ready (the terminal is asked what it can draw) within
  // the half second; the pause keeps its length in total.
  const int spent = machine.vga.PrepareDisplay(kGraphicsPauseMs);
  console.Delay(spent >= kGraphicsPauseMs ? 0 : kGraphicsPauseMs - spent);

  ShowStripesUntilKey(machine, table);
}

}  // namespace qp
