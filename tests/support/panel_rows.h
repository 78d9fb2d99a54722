// The rows of a framed panel as the screen shows them, in UTF-8 and without
// trailing blanks: the frame is 54 characters wide inside, drawn `indent`
// columns in (the operations and the viewer draw at 6, the main menu at 9).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/utf8.h"

namespace qp::test {

inline constexpr int kPanelInside = 54;

inline std::string Repeat(std::string_view unit, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += unit;
  return out;
}

inline std::string PanelTop(int indent = 6) {
  return std::string(indent, ' ') + "╔" + Repeat("═", kPanelInside) + "╗";
}

inline std::string PanelSeparator(int indent = 6) {
  return std::string(indent, ' ') + "║" + Repeat("─", kPanelInside) + "║";
}

inline std::string PanelBottom(int indent = 6) {
  return std::string(indent, ' ') + "╚" + Repeat("═", kPanelInside) + "╝";
}

// A content row: the text, filled with blanks to the frame. The fill is
// counted in characters, not UTF-8 bytes ("ä" takes one column).
inline std::string PanelContent(std::string_view text, int indent = 6) {
  int characters = 0;
  for (char c : text) characters += !IsUtf8Continuation(static_cast<std::uint8_t>(c));
  return std::string(indent, ' ') + "║" + std::string(text) +
         std::string(kPanelInside - characters, ' ') + "║";
}

}  // namespace qp::test
