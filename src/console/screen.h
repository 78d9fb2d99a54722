// The 80x25 DOS text screen as a cell model: character (CP437) and colour.
//
// Semantics as the PC's text console had them: a character written in column
// 80 moves the cursor at once to column 1 of the next row; CR goes to column
// 1 erasing nothing; LF goes down one row keeping the column; moving below
// row 25 scrolls the screen up one row with a new blank row. The terminal
// renderer mirrors this model; nothing else writes to the terminal.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace qp {

constexpr int kColumns = 80;
constexpr int kRows = 25;

// Foreground "terminal default": used until the program first sets a colour.
constexpr std::uint8_t kDefaultColour = 0xFF;
// A cell the program never wrote: it shows whatever the terminal showed
// before start (the shell's lines above the title).
constexpr std::uint8_t kForeignColour = 0xFE;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t fg = kForeignColour;  // 0..15, kDefaultColour or kForeignColour
  bool operator==(const Cell&) const = default;
};

class Screen {
 public:
  Screen();

  // Where the terminal's cursor was at start (0-based, clamped to the screen).
  void SetCursor(int row, int col);

  void Clear(std::uint8_t fg);                 // all cells blank, cursor home
  void Put(std::uint8_t ch, std::uint8_t fg);  // 13 and 10 move; others show
  void CarriageReturn();
  void LineFeed();
  // Back one cell (line editing): across the start of a row to column 80 of
  // the row above; stays put at the top-left corner.
  void Back();

  const Cell& at(int row, int col) const { return cells_[row * kColumns + col]; }
  int cursor_row() const { return row_; }
  int cursor_col() const { return col_; }

  // Counters the renderer compares against what it last showed.
  std::uint64_t scroll_count() const { return scrolls_; }
  std::uint64_t clear_count() const { return clears_; }

  // The CP437 characters of a row, all 80 (tests and golden screens).
  std::string RowText(int row) const;
  // The same with trailing blanks removed.
  std::string TrimmedRow(int row) const;

 private:
  void ScrollUp();

  std::array<Cell, kColumns * kRows> cells_;
  int row_ = 0;
  int col_ = 0;
  std::uint64_t scrolls_ = 0;
  std::uint64_t clears_ = 0;
};

}  // namespace qp
