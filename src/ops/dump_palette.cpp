// Menu 1: PALETTE.LMP as a table in PALETTE.TXT, for editing.
#include <algorithm>
#include <span>
#include <string_view>

#include "console/text_console.h"
#include "ops/computations.h"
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
static_assert(kDumpStages[0].size() == 31 && kDumpStages[1].size() == 29 &&
              kDumpStages[2].size() == 34 && kDumpStages[3].size() == 35 &&
              kDumpStages[4].size() == 49);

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

// The lines whose three bytes are all in the buffer now, formatted straight
// into the text's buffer, as many at a time as fit. Nothing here can fail
// before the lines are handed on; they are one statement's, however they go.
void DumpBufferedLines(InputFile& lump, OutputFile& text, const TableTexts& texts,
                       std::uint8_t& counter) {
  const Where where = Where::current();
  auto bytes = lump.Available();
  while (bytes.size() >= 3) {
    const std::span<std::uint8_t> room = text.Room(where);
    const std::size_t lines = std::min(bytes.size() / 3, room.size() / kTableLineLength);
    if (lines == 0) {
      // The buffer ends inside this line: the line is copied in, filling
      // the buffer up, so that the file is written in whole buffers.
      char line[kTableLineLength];
      FormatTableLine(texts, counter++, bytes.data(), line);
      text.Write(std::string_view(line, kTableLineLength), where);
      lump.Consume(3);
      bytes.remove_prefix(3);
      continue;
    }
    FormatTableLines(texts, counter, bytes.data(), lines, reinterpret_cast<char*>(room.data()));
    counter = static_cast<std::uint8_t>(counter + lines);
    text.Commit(lines * kTableLineLength);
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

void DumpPaletteToText(Machine& machine) {
  TextConsole& console = machine.console;
  DrawDumpPanel(console);

  ProgressLine(console, kDumpStages[0]);
  ProgressLine(console, kDumpStages[1]);
  InputFile lump = machine.files.OpenLump(kSourceLump);
  OutputFile text = machine.files.CreateText(kDumpedTable);
  ProgressLine(console, kDumpStages[2]);
  ConvertLumpToTable(lump, text);
  ProgressLine(console, kDumpStages[3]);
  lump.Close();
  text.Close();
  ProgressLine(console, kDumpStages[4], RowEnding::kLineEnd);
  KeyWait(console);
}

}  // namespace qp
