// Where the program's screen begins in the terminal: at the cursor, as on
// the PC, which every system finds its own way.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

#include "console/escapes.h"
#include "console/screen.h"

namespace qp {

// Sets `screen`'s cursor for a terminal cursor at `row`, `col` (1-based) in
// a window of `window_rows`, and returns what the terminal must be sent
// first (nothing, or the line feeds that scroll the shell's lines up).
// Writing starts at the cursor: after a prompt the shell left unfinished,
// on the same row. A cursor beyond the screen's 80 columns starts the next
// row. Within the screen's 25 rows: lower down, the shell's lines scroll up
// to make room.
inline std::string StartAtCursor(int row, int col, int window_rows, Screen& screen) {
  int start = std::clamp(row, 1, window_rows);
  col = std::max(col, 1);
  if (col > kColumns) {
    ++start;
    col = 1;
  }
  const int lowest = std::min(window_rows, kRows);
  const int scroll = std::max(0, start - lowest);
  std::string out;
  if (scroll > 0) {
    esc::AppendCursorTo(window_rows, 1, out);
    out.append(static_cast<std::size_t>(scroll), '\n');
    start -= scroll;
  }
  screen.SetCursor(start - 1, col - 1);
  return out;
}

}  // namespace qp
