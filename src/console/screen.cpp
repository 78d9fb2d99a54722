#include "console/screen.h"

#include <algorithm>

namespace qp {

Screen::Screen() { cells_.fill(Cell{}); }

void Screen::SetCursor(int row, int col) {
  row_ = std::clamp(row, 0, kRows - 1);
  col_ = std::clamp(col, 0, kColumns - 1);
}

void Screen::Clear(std::uint8_t fg) {
  cells_.fill(Cell{' ', fg});
  row_ = 0;
  col_ = 0;
  ++clears_;
}

void Screen::Put(std::uint8_t ch, std::uint8_t fg) {
  if (ch == 13) return CarriageReturn();
  if (ch == 10) return LineFeed();
  cells_[row_ * kColumns + col_] = Cell{ch, fg};
  if (++col_ == kColumns) {  // the PC wraps at once, not at the next character
    col_ = 0;
    LineFeed();
  }
}

void Screen::CarriageReturn() { col_ = 0; }

void Screen::LineFeed() {
  if (row_ == kRows - 1) {
    ScrollUp();
  } else {
    ++row_;
  }
}

void Screen::Back() {
  if (col_ > 0) {
    --col_;
  } else if (row_ > 0) {
    --row_;
    col_ = kColumns - 1;
  }
}

void Screen::ScrollUp() {
  std::copy(cells_.begin() + kColumns, cells_.end(), cells_.begin());
  // The new row is blank; its colour does not show (the background is
  // always the terminal's own), so the default will do.
  std::fill(cells_.end() - kColumns, cells_.end(), Cell{' ', kDefaultColour});
  ++scrolls_;
}

std::string Screen::RowText(int row) const {
  std::string text(kColumns, ' ');
  for (int col = 0; col < kColumns; ++col) text[col] = static_cast<char>(at(row, col).ch);
  return text;
}

std::string Screen::TrimmedRow(int row) const {
  std::string text = RowText(row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace qp
