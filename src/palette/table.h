// The palette table: the text form of a palette a user edits, one line per
// colour. As written:
//
//   "  0:   1  22 255" CR LF
//
// the colour counter right-aligned in three columns and a colon, then red,
// green and blue right-aligned in four columns each.
//
// As read, a line is: up to four label characters (never interpreted), three
// integer tokens 0..255 (read across line ends like any token), the rest of
// the line. A line ends at CR LF, CR or LF, so tables saved by editors on
// this system read as they were written. The table ends where no character
// is left, at a Ctrl-Z, or where nothing but blanks, tabs and line ends
// remain: blank lines at the end add no colours.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "palette/tokens.h"
#include "runtime/failure.h"
#include "runtime/files.h"

namespace qp {

constexpr std::size_t kLabelLength = 4;
constexpr std::size_t kFieldLength = 4;
constexpr std::size_t kLineTextLength = kLabelLength + 3 * kFieldLength;  // before the line end
constexpr std::size_t kTableLineLength = kLineTextLength + 2;             // CR LF

// The texts of a written line, built once: "%3d:" for the label and "%4d"
// for a component.
struct TableTexts {
  std::array<std::array<char, kLabelLength>, 256> label;
  std::array<std::array<char, kFieldLength>, 256> field;
};
const TableTexts& TableLineTexts();

// One written line, all 18 characters, at `out`.
void FormatTableLine(const TableTexts& texts, std::uint8_t label, const std::uint8_t* rgb,
                     char* out);
// `lines` written lines for the colours at `rgb` (three bytes each), the
// first labelled `label`, the labels wrapping after 255: 18 * lines
// characters at `out`. One call a batch: a call a line costs as much as
// the formatting.
void FormatTableLines(const TableTexts& texts, std::uint8_t label, const std::uint8_t* rgb,
                      std::size_t lines, char* out);

// A table line per three bytes of the lump, as written above; error 100
// (after the text before it) when the lump ends inside a colour.
void ConvertLumpToTable(InputFile& lump, OutputFile& text);

// Reads a table one line at a time, by the rules above.
template <CharSource Source>
class TableReader {
 public:
  explicit TableReader(Source& in) : in_(in) {}

  // Starts the next line, skipping its label and the space before red;
  // false when the table has ended.
  bool BeginLine() {
    if (AtTextEnd()) return false;
    const bool blank_label = SkipLabel();
    const bool blank_space = SkipTokenSpace(in_);
    return !(blank_label && blank_space && AtTextEnd());
  }

  // The next component; error 106 at `where` for an invalid number or one
  // outside 0..255, which would silently stand for another colour.
  std::uint8_t ReadComponent(Where where = Where::current()) {
    const std::int32_t value = ReadIntegerToken(in_, where);
    if (value < 0 || value > 255) throw Failure(kInvalidNumber, where);
    return static_cast<std::uint8_t>(value);
  }

  // Up to and including the line end; a Ctrl-Z stays unread.
  void SkipRestOfLine() {
    for (;;) {
      const int c = in_.Peek();
      if (c < 0 || c == kCtrlZ) return;
      in_.Get();
      if (c == '\n') return;
      if (c == '\r') {
        if (in_.Peek() == '\n') in_.Get();
        return;
      }
    }
  }

 private:
  bool AtTextEnd() {
    const int c = in_.Peek();
    return c < 0 || c == kCtrlZ;
  }

  // The label is skipped by count, never crossing the line end. Returns
  // whether it held only blanks and tabs.
  bool SkipLabel() {
    bool blank = true;
    for (std::size_t i = 0; i < kLabelLength; ++i) {
      const int c = in_.Peek();
      if (c < 0 || c == '\r' || c == '\n' || c == kCtrlZ) break;
      blank = blank && IsBlank(c);
      in_.Get();
    }
    return blank;
  }

  Source& in_;
};

// Which labels a scanned line may have: the menu skips any four characters
// that hold no line end; the command line's table takes only a number and
// a colon, so it scans only the labels the dump writes ("%3d:", 0 to 255).
enum class ScannedLabel { kAny, kWritten };

// A line exactly as the dump writes it (a label as `labels` allows, three
// fields of the written width without leading zeros, then CR LF, LF or
// CR), recognised directly in a buffer: its length, line end included,
// with the components in `rgb`. 0 when the line is written otherwise or is
// not whole in `text`: the reader then takes it by the rules.
std::size_t ScanWrittenLine(std::basic_string_view<std::uint8_t> text,
                            std::array<std::uint8_t, 3>& rgb,
                            ScannedLabel labels = ScannedLabel::kAny);
// Up to `max_lines` such lines one after another from the start of `text`,
// each taken where ScanWrittenLine takes it and 18 characters of `text`
// from its start are there (a line of 17 needs the one after it, which may
// be a CR's LF): their components go to `rgb`, three bytes a line. Returns
// how many lines; `used` is set to their length. A table's lines are
// short, so they are scanned a batch a call, never a call a line.
std::size_t ScanWrittenLines(std::basic_string_view<std::uint8_t> text, std::uint8_t* rgb,
                             std::size_t max_lines, std::size_t& used,
                             ScannedLabel labels = ScannedLabel::kAny);

// Lines scanned per batch by ReadPaletteText.
constexpr std::size_t kScanBatchLines = 1024;

// Reads the whole table, handing the components to the sink
// (sink.Write(bytes, n, where) and sink.WriteByte(byte, where)) before
// anything that can fail (blue after the rest of its line), so a failure
// leaves every component read before it with the sink. Every read, check
// and write is a statement of its own, failing at its own place.
template <class Sink>
void ReadPaletteText(InputFile& table, Sink& sink) {
  TableReader<InputFile> reader(table);
  std::array<std::uint8_t, 3 * kScanBatchLines> batch;
  for (;;) {
    // Lines in the written layout straight from the buffer, a batch at a
    // time...
    for (;;) {
      const std::basic_string_view<std::uint8_t> buffered = table.Available();
      std::size_t used = 0;
      const std::size_t lines = ScanWrittenLines(buffered, batch.data(), kScanBatchLines, used);
      if (lines == 0) break;
      sink.Write(batch.data(), 3 * lines, Where::current());
      table.Consume(used);
    }
    // ...those the batch leaves at the end of the buffer...
    const std::basic_string_view<std::uint8_t> buffered = table.Available();
    std::size_t used = 0;
    std::array<std::uint8_t, 3> rgb;
    while (const std::size_t length = ScanWrittenLine(buffered.substr(used), rgb)) {
      sink.Write(rgb.data(), rgb.size(), Where::current());
      used += length;
    }
    table.Consume(used);
    // ...and the one that is not, or runs past the buffer, by the rules.
    if (!reader.BeginLine()) return;
    const std::uint8_t red = reader.ReadComponent();
    sink.WriteByte(red, Where::current());
    const std::uint8_t green = reader.ReadComponent();
    sink.WriteByte(green, Where::current());
    const std::uint8_t blue = reader.ReadComponent();
    reader.SkipRestOfLine();
    sink.WriteByte(blue, Where::current());
  }
}

}  // namespace qp
