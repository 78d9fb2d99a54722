// Case folding of the ASCII letters alone, whatever the locale: names,
// extensions and entries compare as DOS compared them, and a byte of a
// CP437 or UTF-8 name above 127 is never taken for a letter.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace qp {

constexpr char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string AsciiLowered(std::string_view text) {
  std::string lowered(text);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), AsciiLower);
  return lowered;
}

inline bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return AsciiLower(x) == AsciiLower(y);
         });
}

}  // namespace qp
