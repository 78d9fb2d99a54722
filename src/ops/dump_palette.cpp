// Menu 1: PALETTE.LMP as a table in PALETTE.TXT, for editing.
#include <algorithm>
#include <array>
#include <string_view>

#include "console/text_console.h"
#include "ops/computations.h"
#include "palette/file_names.h"
#include "screen/panel.h"
#include "ops/operations.h"
#include "palette/table.h"
#include "runtime/files.h"
#include "ops/platform.h"

namespace qp {

namespace {

constexpr StageTexts<5> kDumpStages = {
    "        1     - ASSIGNING FILES",
    "        *2    - OPENING FILES",
    "        **3   - CONVERTING PALETTE",
    "        ***4  - DONE, CLOSING FILES",
    "        ***** -  ALL DONE, PRESS A KEY           ",
};
static_assert(kDumpStages[0].size() == 31 && kDumpStages[1].size() == 29 &&
              kDumpStages[2].size() == 34 && kDumpStages[3].size() == 35 &&
              kDumpStages[4].size() == 49);

// Lines formatted per write to the text file.
constexpr std::size_t kBatchLines = 512;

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

// The lines whose three bytes are all in the buffer now, formatted in
// batches. Nothing here can fail before the batch is handed on.
void DumpBufferedLines(InputFile& lump, OutputFile& text, const TableTexts& texts,
                       std::uint8_t& counter) {
  std::array<char, kBatchLines * kTableLineLength> batch;
  auto bytes = lump.Available();
  while (bytes.size() >= 3) {
    const std::size_t lines = std::min(bytes.size() / 3, kBatchLines);
    FormatTableLines(texts, counter, bytes.data(), lines, batch.data());
    counter = static_cast<std::uint8_t>(counter + lines);
    text.Write(std::string_view(batch.data(), lines * kTableLineLength));
    lump.Consume(3 * lines);
    bytes.remove_prefix(3 * lines);
  }
}

// A line whose bytes run past the buffer, or past the end of the lump
// (error 100 when a byte is missing, after the text before it).
void DumpLineByteByByte(InputFile& lump, OutputFile& text, const TableTexts& texts,
                        std::uint8_t counter) {
  text.Write({texts.label[counter].data(), kLabelLength});
  for (int i = 0; i < 3; ++i) {
    const std::uint8_t component = lump.ReadByte();
    text.Write({texts.field[component].data(), kFieldLength});
  }
  text.Write("\r\n");
}

}  // namespace

void ConvertLumpToTable(InputFile& lump, OutputFile& text) {
  const TableTexts& texts = TableLineTexts();
  std::uint8_t counter = 0;  // wraps after 255, as the labels do
  for (;;) {
    DumpBufferedLines(lump, text, texts, counter);
    // The end is looked for before a line, never inside one.
    if (lump.AtEnd()) return;
    DumpLineByteByByte(lump, text, texts, counter++);
  }
}

void DumpPaletteToText(Platform& platform) {
  TextConsole& console = platform.console;
  DrawDumpPanel(console);

  ProgressLine(console, kDumpStages[0]);
  ProgressLine(console, kDumpStages[1]);
  InputFile lump = platform.files.OpenLump(kSourceLump);
  OutputFile text = platform.files.CreateText(kDumpedTable);
  ProgressLine(console, kDumpStages[2]);
  ConvertLumpToTable(lump, text);
  ProgressLine(console, kDumpStages[3]);
  lump.Close();
  text.Close();
  ProgressLine(console, kDumpStages[4], RowEnding::kLineEnd);
  KeyWait(console);
}

}  // namespace qp
