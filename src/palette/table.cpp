#include "palette/table.h"

#include <cstdio>
#include <cstring>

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

// A component field as written: a blank, then one to three digits
// right-aligned behind blanks. Sets `valid` false for anything else or a
// value above 255. Branch-free: the digit counts of a table vary line by
// line, and a guess about them would be wrong too often.
unsigned FieldValue(const std::uint8_t* field, bool& valid) {
  const unsigned d1 = field[1] - unsigned{'0'};
  const unsigned d2 = field[2] - unsigned{'0'};
  const unsigned d3 = field[3] - unsigned{'0'};
  const bool digit1 = d1 < 10, digit2 = d2 < 10, digit3 = d3 < 10;
  const bool blank1 = field[1] == ' ', blank2 = field[2] == ' ';
  // A blank counts as 0: masks, not conditions, so no branch is made.
  const unsigned value = ((d1 * 100) & (0u - digit1)) + ((d2 * 10) & (0u - digit2)) +
                         (d3 & (0u - digit3));
  valid = valid & (field[0] == ' ') & digit3 & (digit2 | blank2) & (digit1 | blank1) &
          (!digit1 | digit2) & (value <= 255);
  return value;
}

}  // namespace

const TableTexts& TableLineTexts() {
  static const TableTexts texts = BuildTableTexts();
  return texts;
}

void FormatTableLine(const TableTexts& texts, std::uint8_t label, const std::uint8_t* rgb,
                     char* out) {
  std::memcpy(out, texts.label[label].data(), kLabelLength);
  out += kLabelLength;
  for (int i = 0; i < 3; ++i, out += kFieldLength) {
    std::memcpy(out, texts.field[rgb[i]].data(), kFieldLength);
  }
  out[0] = '\r';
  out[1] = '\n';
}

std::optional<WrittenLine> ScanWrittenLine(std::basic_string_view<std::uint8_t> text) {
  constexpr std::size_t kEnd = kLabelLength + 3 * kFieldLength;
  if (text.size() < kEnd + 1) return std::nullopt;
  const std::uint8_t* p = text.data();
  // The label is skipped whatever it holds, unless the line ends in it.
  for (std::size_t i = 0; i < kLabelLength; ++i) {
    if (p[i] == '\r' || p[i] == '\n' || p[i] == kCtrlZ) return std::nullopt;
  }
  WrittenLine line{};
  bool valid = true;
  for (std::size_t i = 0; i < 3; ++i) {
    line.rgb[i] = static_cast<std::uint8_t>(FieldValue(p + kLabelLength + i * kFieldLength, valid));
  }
  if (!valid) return std::nullopt;
  if (p[kEnd] == '\n') {
    line.length = kEnd + 1;
  } else if (p[kEnd] == '\r') {
    // Whether a line feed belongs to this line end must be seen, not guessed.
    if (text.size() < kEnd + 2) return std::nullopt;
    line.length = p[kEnd + 1] == '\n' ? kEnd + 2 : kEnd + 1;
  } else {
    return std::nullopt;
  }
  return line;
}

}  // namespace qp
