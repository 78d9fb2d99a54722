#include "palette/table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>
#include <string_view>

namespace qp {

namespace {

TableTexts BuildTableTexts() {
  TableTexts texts{};
  char buffer[8];
  for (int i = 0; i < 256; ++i) {
    std::snprintf(buffer, sizeof buffer, "%3d:", i);
    std::memcpy(texts.label[i].data(), buffer, kLabelLength);
    std::snprintf(buffer, sizeof buffer, "%4d", i);
    std::memcpy(texts.field[i].data(), buffer, kFieldLength);
  }
  return texts;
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

const TableTexts& TableLineTexts() {
  static const TableTexts texts = BuildTableTexts();
  return texts;
}

void FormatTableLine(const TableTexts& texts, std::uint8_t label, const std::uint8_t* rgb,
                     char* out) {
  // Every load before the first store: a store through `out` may, for all
  // the compiler knows, change the colours or the texts, and each load
  // after one would wait for it.
  const std::uint8_t red = rgb[0], green = rgb[1], blue = rgb[2];
  std::array<char, kTableLineLength> line;
  std::memcpy(line.data(), texts.label[label].data(), kLabelLength);
  std::memcpy(line.data() + kLabelLength, texts.field[red].data(), kFieldLength);
  std::memcpy(line.data() + kLabelLength + kFieldLength, texts.field[green].data(), kFieldLength);
  std::memcpy(line.data() + kLabelLength + 2 * kFieldLength, texts.field[blue].data(),
              kFieldLength);
  line[kLineTextLength] = '\r';
  line[kLineTextLength + 1] = '\n';
  std::memcpy(out, line.data(), line.size());
}

void FormatTableLines(const TableTexts& texts, std::uint8_t label, const std::uint8_t* rgb,
                      std::size_t lines, char* out) {
  for (std::size_t i = 0; i < lines; ++i, rgb += 3, out += kTableLineLength) {
    FormatTableLine(texts, label++, rgb, out);
  }
}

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

}  // namespace qp
