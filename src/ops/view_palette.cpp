// Menu 5: a palette lump as 256 colour stripes on the emulated card.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/text_console.h"
#include "ops/file_choice.h"
#include "ops/machine.h"
#include "ops/operations.h"
#include "palette/file_names.h"
#include "palette/lump.h"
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

constexpr int kGraphicsPauseMs = 500;
constexpr int kColours = kPaletteColours;

// The BIOS and port work of the original, on the emulated card.
void ShowStripes(Vga& vga, const ColourTable& table) {
  vga.SetMode(Vga::kGraphicsMode);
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

void ShowStripesUntilKey(Machine& machine, const ColourTable& table) {
  ShowStripes(machine.vga, table);
  // No key flush: a key pressed during the pause ends the display at once.
  KeyWait(machine.console);
  machine.vga.SetMode(Vga::kTextMode);
}

void ShowPictureUntilKey(Machine& machine, const IndexedPicture& picture) {
  machine.vga.SetMode(Vga::kGraphicsMode);
  machine.vga.ShowPicture(picture);
  KeyWait(machine.console);
  machine.vga.SetMode(Vga::kTextMode);
}

void ViewPalette(Machine& machine) {
  TextConsole& console = machine.console;
  const std::optional<std::string> chosen = ChooseFile(
      console, {.title = "   Kolla in paletten",
                .rows = {"  1. Kolla PALETTE.LMP", "  2. Kolla NEWPAL.LMP", "  3. Kolla annan fil"},
                .names = {kSourceLump, kResultLump},
                .name_label = kNameLabel});
  if (!chosen) return;
  const std::string& name = *chosen;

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
