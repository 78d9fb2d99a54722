// Palette tables of any content: the buffered reader must read exactly what
// the character-by-character rules read (the same colours, the same failure
// after the same colours), and the scans of a written line, alone and in a
// batch, must agree with each other and with the rules. The command line's
// line-by-line reader likewise: buffered with its scan as by the reader
// alone, and every line its scan takes one the menu's rules read alike.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "palette/table.h"
#include "runtime/failure.h"
#include "runtime/files.h"
// Header-only, so this target still links only the program's library.
#include "../tests/support/table_reading.h"

namespace {

// One line by the rules: its colour, or nothing when the table ends there.
// Sets `used` to the characters it took.
bool OneLine(const std::string& text, std::array<std::uint8_t, 3>& rgb, std::size_t& used) {
  qp::InputFile in = qp::InputFile::FromBytes(text);
  qp::TableReader<qp::InputFile> reader(in);
  if (!reader.BeginLine()) return false;
  rgb[0] = reader.ReadComponent();
  rgb[1] = reader.ReadComponent();
  rgb[2] = reader.ReadComponent();
  reader.SkipRestOfLine();
  used = text.size();
  while (!in.AtEnd()) {
    in.Get();
    --used;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (qp::test::ReadTableBuffered(qp::InputFile::FromBytes(text)) !=
      qp::test::ReadTableCharByChar(text)) {
    __builtin_trap();
  }

  if (qp::test::ReadTableLinesBuffered(qp::InputFile::FromBytes(text)) !=
      qp::test::ReadTableLinesOneByOne(text)) {
    __builtin_trap();
  }

  for (std::size_t at = 0; at < size; ++at) {
    const std::basic_string_view<std::uint8_t> rest(data + at, size - at);
    std::array<std::uint8_t, 3> rgb{};
    // A line the command line's scan takes is one its menu's scan takes alike.
    std::array<std::uint8_t, 3> written_rgb{};
    const std::size_t written = qp::ScanWrittenLine(rest, written_rgb, qp::ScannedLabel::kWritten);
    const std::size_t length = qp::ScanWrittenLine(rest, rgb);
    // A batch of one takes the same line, when 18 characters are there.
    std::array<std::uint8_t, 3> batch_rgb{};
    std::size_t batch_used = 0;
    const std::size_t batch_lines = qp::ScanWrittenLines(rest, batch_rgb.data(), 1, batch_used);
    if (rest.size() >= qp::kTableLineLength &&
        (batch_used != length || (batch_lines == 1 && batch_rgb != rgb))) {
      __builtin_trap();
    }
    if (written != 0 && (written != length || written_rgb != rgb)) __builtin_trap();
    if (length == 0) continue;
    std::array<std::uint8_t, 3> rule_rgb{};
    std::size_t used = 0;
    try {
      if (!OneLine(text.substr(at), rule_rgb, used)) __builtin_trap();
    } catch (const qp::Failure&) {
      __builtin_trap();  // a line the scan takes is one the rules take
    }
    if (rule_rgb != rgb || used != length) __builtin_trap();
  }
  return 0;
}
