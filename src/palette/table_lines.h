// The palette table as the command line reads it: line by line. A line is
// an optional label (a number and a colon) and three numbers 0 to 255, red,
// green and blue, with blanks and tabs anywhere between and around them:
//
//   "  7:  27  17  17"   "7: 27 17 17"   "27 17 17"
//
// Any other line is refused with its number and what was expected there.
// Lines end at CR LF, LF or CR; the table ends where no character is left
// or at a Ctrl-Z, and blank lines at its end add no colours (a blank line
// before another colour is refused: it would move every colour after it).
// A UTF-8 byte-order mark before the first line is skipped.
//
// The menu reads a table by rules of its own (table.h): a label of four
// characters never looked at, then three numbers read across line ends.
// Every line the dump writes reads alike by both; a line edited by hand or
// by a script (awk rebuilds a line with single blanks) is read here as its
// numbers say, where the menu's count of four would cut into them.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "palette/formats/text_lines.h"
#include "palette/lump.h"
#include "palette/table.h"
#include "runtime/failure.h"
#include "runtime/files.h"

namespace qp {

// Takes the lines of a table one at a time from a character source, by the
// rules above.
template <CharSource Source>
class TableLineReader {
 public:
  explicit TableLineReader(Source& in) : in_(in) {}

  // The next colour into `rgb`; false when the table has ended. A line that
  // is no colour is refused.
  bool ReadColour(std::array<std::uint8_t, 3>& rgb) {
    for (;;) {
      if (AtTextEnd()) return false;
      ++line_;
      if (line_ == 1) SkipByteOrderMark();
      const bool colour = ReadLine(rgb);
      EndLine();
      if (!colour) {
        if (blank_line_ == 0) blank_line_ = line_;
        continue;
      }
      if (blank_line_ != 0) RefuseAt(blank_line_, "a blank line");
      return true;
    }
  }

  // Lines the caller took past this reader (the fast scan): counted so
  // refusals keep naming the right line.
  void SkippedLines(std::size_t lines) {
    if (lines != 0 && blank_line_ != 0) RefuseAt(blank_line_, "a blank line");
    line_ += lines;
  }
  std::size_t line() const { return line_; }

 private:
  // Quoted() shows 24 characters of a word and "..." after them.
  static constexpr std::size_t kShownWord = 24;

  bool AtTextEnd() {
    const int c = in_.Peek();
    return c < 0 || c == kCtrlZ;
  }
  bool AtLineEnd() {
    const int c = in_.Peek();
    return c < 0 || c == kCtrlZ || c == '\r' || c == '\n';
  }
  static bool Blank(int c) { return c == ' ' || c == '\t'; }
  static bool Digit(int c) { return c >= '0' && c <= '9'; }

  void SkipByteOrderMark() {
    if (in_.Peek() != 0xEF) return;
    in_.Get();
    // A lone 0xEF is no label and no number: refused as what it is.
    if (in_.Peek() != 0xBB) RefuseAt(line_, "\"\\xEF\"");
    in_.Get();
    if (in_.Peek() != 0xBF) RefuseAt(line_, "\"\\xEF\\xBB\"");
    in_.Get();
  }

  void SkipBlanks() {
    while (Blank(in_.Peek())) in_.Get();
  }

  // A run of digits: its value, held at 1000 so no run overflows.
  unsigned ReadDigits() {
    unsigned value = 0;
    while (Digit(in_.Peek())) {
      value = value * 10 + static_cast<unsigned>(in_.Get() - '0');
      if (value > 1000) value = 1000;
    }
    return value;
  }

  // False for a blank line. A number may be the label when a colon follows
  // it; the three after it are the colour.
  bool ReadLine(std::array<std::uint8_t, 3>& rgb) {
    SkipBlanks();
    if (AtLineEnd()) return false;
    bool labelled = false;
    for (int i = 0; i < 3;) {
      SkipBlanks();
      if (!Digit(in_.Peek())) RefuseHere();
      const unsigned value = ReadDigits();
      if (in_.Peek() == ':' && i == 0 && !labelled) {
        in_.Get();
        labelled = true;
        continue;
      }
      if (!AtLineEnd() && !Blank(in_.Peek())) RefuseHere();
      if (value > 255) {
        Refuse(kInvalidNumber, "line " + std::to_string(line_),
               "expected a number 0 to 255, found " + std::to_string(value) +
                   (value >= 1000 ? " or more" : ""));
      }
      rgb[i++] = static_cast<std::uint8_t>(value);
    }
    SkipBlanks();
    if (!AtLineEnd()) RefuseHere();
    return true;
  }

  // Past the line end; a Ctrl-Z stays unread.
  void EndLine() {
    const int c = in_.Peek();
    if (c == '\n') {
      in_.Get();
    } else if (c == '\r') {
      in_.Get();
      if (in_.Peek() == '\n') in_.Get();
    }
  }

  // Refused with what stands at the reader's place: the word there, cut
  // short, or the end of the line.
  [[noreturn]] void RefuseHere() {
    std::string word;
    while (!AtLineEnd() && !Blank(in_.Peek()) && word.size() <= kShownWord) {
      word += static_cast<char>(in_.Get());
    }
    RefuseAt(line_, word.empty() ? std::string("the end of the line") : Quoted(word));
  }

  [[noreturn]] static void RefuseAt(std::size_t line, const std::string& found) {
    Refuse(kInvalidData, "line " + std::to_string(line),
           "expected a colour: three numbers 0 to 255, after a label such as \"7:\" or none, "
           "found " +
               found);
  }

  [[noreturn]] static void Refuse(int code, const std::string& place, const std::string& what) {
    throw Failure(code, place + ": " + what);
  }

  Source& in_;
  std::size_t line_ = 0;
  std::size_t blank_line_ = 0;  // the first blank line since the last colour
};

// The table's lines into the sink, by the reader and the fast scan (below).
template <class Sink>
void ReadTableLinesWith(TableLineReader<InputFile>& reader, InputFile& table, Sink& sink) {
  std::array<std::uint8_t, 3 * kScanBatchLines> batch;
  // The first line goes to the reader, which knows a byte-order mark.
  std::array<std::uint8_t, 3> rgb;
  if (!reader.ReadColour(rgb)) return;
  sink.Write(rgb.data(), rgb.size(), Where::current());
  for (;;) {
    for (;;) {
      const std::basic_string_view<std::uint8_t> buffered = table.Available();
      std::size_t used = 0;
      const std::size_t lines =
          ScanWrittenLines(buffered, batch.data(), kScanBatchLines, used, ScannedLabel::kWritten);
      if (lines == 0) break;
      reader.SkippedLines(lines);
      sink.Write(batch.data(), 3 * lines, Where::current());
      table.Consume(used);
    }
    const std::basic_string_view<std::uint8_t> buffered = table.Available();
    std::size_t used = 0;
    while (const std::size_t length =
               ScanWrittenLine(buffered.substr(used), rgb, ScannedLabel::kWritten)) {
      reader.SkippedLines(1);
      sink.Write(rgb.data(), rgb.size(), Where::current());
      used += length;
    }
    table.Consume(used);
    if (!reader.ReadColour(rgb)) return;
    sink.Write(rgb.data(), rgb.size(), Where::current());
  }
}

// Reads the whole table by these rules, handing the components to the sink
// (sink.Write(bytes, n, where)) a colour or a batch at a time, so any
// length streams. Lines exactly as the dump writes them are taken straight
// from the buffer, a batch a call; the others by the reader. When the
// table is refused, `line_reached` (if given) is the line it got to.
template <class Sink>
void ReadTableLines(InputFile& table, Sink& sink, std::size_t* line_reached = nullptr) {
  TableLineReader<InputFile> reader(table);
  try {
    ReadTableLinesWith(reader, table, sink);
  } catch (...) {
    if (line_reached) *line_reached = reader.line();
    throw;
  }
}

// A sink that keeps the first 256 colours of a table and counts them all,
// for a reader that wants exactly a palette and names the count otherwise.
struct CountedColours {
  std::array<std::uint8_t, kLumpSize> rgb{};
  std::size_t colours = 0;

  void Write(const std::uint8_t* bytes, std::size_t n, Where) {
    const std::size_t at = 3 * colours;
    if (at < rgb.size()) std::copy_n(bytes, std::min(n, rgb.size() - at), rgb.data() + at);
    colours += n / 3;
  }
};

}  // namespace qp
