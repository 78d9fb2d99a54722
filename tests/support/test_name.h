// Names for parameterised cases, made from the descriptions the case tables
// already carry: "sixel with 256 registers" -> "SixelWith256Registers".
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace qp::test {

inline std::string TestName(std::string_view description) {
  std::string name;
  bool word_start = true;
  for (const char c : description) {
    const auto byte = static_cast<unsigned char>(c);
    if (!std::isalnum(byte)) {
      word_start = true;
      continue;
    }
    name += word_start ? static_cast<char>(std::toupper(byte)) : c;
    word_start = false;
  }
  return name.empty() ? "Unnamed" : name;
}

}  // namespace qp::test
