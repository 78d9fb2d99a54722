/*
 * Splits text into numbered lines and takes words and numbers out of them. A reader passes its
 * bytes through EditedText, walks the result with TextLines::Next, and cuts up each line with
 * TrimBlanks or TakeWord. These hand out views, not copies, so the caller's bytes must outlive
 * them.
 */
#include "palette/formats/text_lines.h"

#include <cstdio>

namespace qp {

std::optional<std::string_view> TextLines::Next() {
  if (pos_ >= text_.size()) return std::nullopt;
  const std::size_t end = text_.find_first_of("\r\n", pos_);
  const std::size_t stop = end == std::string_view::npos ? text_.size() : end;
  const std::string_view line = text_.substr(pos_, stop - pos_);
  pos_ = stop;
  if (pos_ < text_.size()) {
    // CR LF is passed as one line end, while LF CR counts as two. A line end at the very end of
    // the text adds no empty line.
    const bool cr = text_[pos_] == '\r';
    ++pos_;
    if (cr && pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
  }
  ++number_;
  return line;
}

std::string_view EditedText(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return text.substr(0, text.find('\x1a'));
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view TakeWord(std::string_view& text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  std::size_t n = 0;
  while (n < text.size() && !IsBlank(text[n])) ++n;
  const std::string_view word = text.substr(0, n);
  text.remove_prefix(n);
  return word;
}

std::optional<std::uint8_t> DecimalComponent(std::string_view word) {
  // Three digits cap the sum at 999; "007" gives 7, and "256" fails the range test.
  if (word.empty() || word.size() > 3) return std::nullopt;
  unsigned value = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > 255) return std::nullopt;
  return static_cast<std::uint8_t>(value);
}

std::string Quoted(std::string_view word) {
  constexpr std::size_t kShown = 24;
  std::string out = "\"";
  // The limit counts bytes of the word, not characters written: an escaped byte takes four.
  for (std::size_t i = 0; i < word.size() && i < kShown; ++i) {
    const auto c = static_cast<unsigned char>(word[i]);
    if (c < 32 || c >= 127 || c == '"' || c == '\\') {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  if (word.size() > kShown) out += "...";
  out += '"';
  return out;
}

}  // namespace qp
