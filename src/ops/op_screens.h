// What the file operations share: panels written from
// a table of rows, and the steps of a progress line.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "console/text_console.h"
#include "palette/file_names.h"
#include "shell/panel.h"

namespace qp {

class TextConsole;

struct PanelRow {
  RowKind kind;
  std::string_view text = {};  // UTF-8, as the program's texts are written
  RowEnding ending = RowEnding::kLineEnd;
};

// The rows of an operation panel, in order, at the operation indent.
void DrawPanel(TextConsole& console, std::initializer_list<PanelRow> rows);

// An open row whose value the program writes itself, then its line end.
void DrawOpenRow(TextConsole& console, std::string_view label, std::string_view value);

// The texts of a progress line, one per stage, each overwriting the last.
template <std::size_t N>
using StageTexts = std::array<std::string_view, N>;

}  // namespace qp
