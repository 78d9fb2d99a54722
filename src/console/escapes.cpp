/*
 * Builds terminal control sequences by appending them to the caller's string, and takes the
 * terminal's replies apart. A reply passes through ParameterText, which strips the framing, and
 * then Numbers, which converts what is left; a reply of another shape gives nullopt rather than an
 * error. Nothing here reads from or writes to the terminal itself.
 */
#include "console/escapes.h"

#include <algorithm>
#include <charconv>

namespace qp::esc {

namespace {

// The parameter text between the introducer with its lead and the final
// byte, if the reply has that shape.
std::optional<std::string_view> ParameterText(std::string_view reply, std::string_view lead,
                                              char final_byte) {
  if (reply.starts_with(kCsi)) {
    // The byte 0x9b is the one-byte form of the same introducer.
    reply.remove_prefix(kCsi.size());
  } else if (reply.starts_with("\x9b")) {
    reply.remove_prefix(1);
  } else {
    return std::nullopt;
  }
  // The empty test must come before back(), which is undefined on an empty view.
  if (!reply.starts_with(lead) || reply.empty() || reply.back() != final_byte) {
    return std::nullopt;
  }
  reply.remove_prefix(lead.size());
  reply.remove_suffix(1);
  return reply;
}

// "1;2;3" as numbers; nullopt when anything else is in it.
std::optional<std::vector<int>> Numbers(std::string_view text) {
  std::vector<int> numbers;
  std::size_t start = 0;
  for (;;) {
    // With no further semicolon, find returns npos and min turns it into the end of the text,
    // which makes this the last field.
    const std::size_t end = std::min(text.find(';', start), text.size());
    const std::string_view field = text.substr(start, end - start);
    int value = 0;
    // An empty field counts as 0: "1;;3" gives 1, 0, 3, and an empty text gives a single 0.
    if (!field.empty()) {
      const auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
      // The whole field must be a number that fits an int, so "12x" is refused rather than read as
      // 12.
      if (ec != std::errc() || ptr != field.data() + field.size()) return std::nullopt;
    }
    numbers.push_back(value);
    if (end == text.size()) return numbers;
    start = end + 1;
  }
}

void AppendNumber(int value, std::string& out) { out += std::to_string(value); }

}  // namespace

void AppendCursorTo(int row, int col, std::string& out) {
  out += kCsi;
  AppendNumber(row, out);
  // Column 1 is the default and is left out to save bytes: row 5 ends in "5H", and with column 3
  // in "5;3H".
  if (col > 1) {
    out += ';';
    AppendNumber(col, out);
  }
  out += 'H';
}

void AppendScrollRegion(int top, int bottom, std::string& out) {
  out += kCsi;
  AppendNumber(top, out);
  out += ';';
  AppendNumber(bottom, out);
  out += 'r';
}

void AppendSgr(int parameter, std::string& out) {
  out += kCsi;
  AppendNumber(parameter, out);
  out += 'm';
}

std::optional<std::vector<int>> ParseCsiReply(std::string_view reply, std::string_view lead,
                                              char final_byte) {
  const std::optional<std::string_view> text = ParameterText(reply, lead, final_byte);
  if (!text) return std::nullopt;
  return Numbers(*text);
}

std::optional<CursorPosition> ParseCursorReport(std::string_view reply) {
  const std::optional<std::string_view> text = ParameterText(reply, "", 'R');
  // Both numbers must be there: an empty field is no position.
  if (!text || text->starts_with(';') || text->ends_with(';')) return std::nullopt;
  const std::optional<std::vector<int>> numbers = Numbers(*text);
  // "24;80" passes as row 24, column 80; one number or three do not.
  if (!numbers || numbers->size() != 2) return std::nullopt;
  return CursorPosition{(*numbers)[0], (*numbers)[1]};
}

std::optional<std::vector<int>> ParseDeviceAttributes(std::string_view reply) {
  return ParseCsiReply(reply, "?", 'c');
}

bool HasDeviceAttributes(const std::vector<std::string>& replies) {
  return std::any_of(replies.begin(), replies.end(), [](const std::string& reply) {
    return ParseDeviceAttributes(reply).has_value();
  });
}

}  // namespace qp::esc
