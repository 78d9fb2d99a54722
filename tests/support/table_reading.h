// Reading a palette table two ways, for tests and fuzz targets alike: through
// the buffered reader the program uses, and character by character by the
// rules alone; and writing a lump as the dump writes it. Header-only and
// free of the test framework, so that a fuzz target (which links only the
// program's library) can include it by path.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "palette/table.h"
#include "palette/table_lines.h"
#include "runtime/failure.h"
#include "runtime/files.h"

namespace qp::test {

// A lump being written, kept in memory.
struct StringSink {
  std::string bytes;
  void WriteByte(std::uint8_t byte, Where = Where::current()) { bytes += static_cast<char>(byte); }
  void Write(const std::uint8_t* data, std::size_t n, Where = Where::current()) {
    bytes.append(reinterpret_cast<const char*>(data), n);
  }
};

struct TableReadResult {
  std::string bytes;  // what reached the lump
  int error = 0;      // the failure that ended the reading, 0 for none
  bool operator==(const TableReadResult&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const TableReadResult& result) {
  out << "error " << result.error << ", bytes {";
  for (char c : result.bytes) out << ' ' << int(static_cast<std::uint8_t>(c));
  return out << " }";
}

inline TableReadResult ReadTableBuffered(InputFile in) {
  StringSink sink;
  try {
    ReadPaletteText(in, sink);
    return {sink.bytes, 0};
  } catch (const Failure& failure) {
    return {sink.bytes, failure.code()};
  }
}

// The same rules with no shortcut through the buffer.
inline TableReadResult ReadTableCharByChar(const std::string& text) {
  InputFile in = InputFile::FromBytes(text);
  TableReader<InputFile> reader(in);
  StringSink sink;
  try {
    while (reader.BeginLine()) {
      sink.WriteByte(reader.ReadComponent());
      sink.WriteByte(reader.ReadComponent());
      const std::uint8_t blue = reader.ReadComponent();
      reader.SkipRestOfLine();
      sink.WriteByte(blue);
    }
    return {sink.bytes, 0};
  } catch (const Failure& failure) {
    return {sink.bytes, failure.code()};
  }
}

// The command line's table, line by line (table_lines.h): through the
// buffered reader with its scan of written lines, and by the reader alone.
// A failure is told by its code and its words too, which name the line.
struct LinesReadResult {
  std::string bytes;
  int error = 0;
  std::string message;
  bool operator==(const LinesReadResult&) const = default;
};

inline LinesReadResult ReadTableLinesBuffered(InputFile in) {
  StringSink sink;
  try {
    ReadTableLines(in, sink);
    return {sink.bytes, 0, ""};
  } catch (const Failure& failure) {
    return {sink.bytes, failure.code(), failure.message()};
  }
}

inline LinesReadResult ReadTableLinesOneByOne(const std::string& text) {
  InputFile in = InputFile::FromBytes(text);
  TableLineReader<InputFile> reader(in);
  StringSink sink;
  try {
    for (std::array<std::uint8_t, 3> rgb; reader.ReadColour(rgb);) sink.Write(rgb.data(), 3);
    return {sink.bytes, 0, ""};
  } catch (const Failure& failure) {
    return {sink.bytes, failure.code(), failure.message()};
  }
}

// A lump dumped the way the program writes tables, with `line_end` in place
// of the CR LF the program ends each line with.
inline std::string DumpedTable(const std::string& lump, std::string_view line_end = "\r\n") {
  const TableTexts& texts = TableLineTexts();
  std::string table;
  char line[kTableLineLength];
  std::uint8_t label = 0;
  for (std::size_t i = 0; i + 3 <= lump.size(); i += 3) {
    FormatTableLine(texts, label++, reinterpret_cast<const std::uint8_t*>(lump.data() + i), line);
    table.append(line, kTableLineLength - 2);
    table += line_end;
  }
  return table;
}

}  // namespace qp::test
