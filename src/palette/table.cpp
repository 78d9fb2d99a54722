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

// A component field: a blank, then one to three digits right-aligned
// behind blanks; -1 otherwise or above 255.
int FieldValue(const std::uint8_t* field) {
  if (field[0] != ' ') return -1;
  int value = 0;
  bool digits = false;
  for (std::size_t i = 1; i < kFieldLength; ++i) {
    const unsigned c = field[i];
    if (c == ' ') {
      if (digits) return -1;
      continue;
    }
    const unsigned digit = c - '0';
    if (digit > 9) return -1;
    digits = true;
    value = value * 10 + static_cast<int>(digit);
  }
  return digits && value <= 255 ? value : -1;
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
  for (std::size_t i = 0; i < 3; ++i) {
    const int value = FieldValue(p + kLabelLength + i * kFieldLength);
    if (value < 0) return std::nullopt;
    line.rgb[i] = static_cast<std::uint8_t>(value);
  }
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
