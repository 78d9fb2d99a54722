/*
 * Drives a Screen one character at a time and reads back its rows, cells, cursor and scroll count.
 * PutText hands each byte to Put, control characters included, so a test's string moves the cursor
 * as well as writing cells. Clear comes first wherever text is written, and SetCursor then places
 * the cursor where walking there would need long strings. Rows and columns count from 0.
 */
#include "console/screen.h"

#include <gtest/gtest.h>

#include "console/colour.h"

namespace qp {
namespace {

constexpr std::uint8_t kGrey = CellColour(DosColour::kLightGrey);

void PutText(Screen& screen, std::string_view text, std::uint8_t fg = kGrey) {
  for (char ch : text) screen.Put(static_cast<std::uint8_t>(ch), fg);
}

TEST(Screen, WrapsAtOnceAfterColumn80) {
  Screen screen;
  screen.Clear(kGrey);
  PutText(screen, std::string(80, 'x'));
  EXPECT_EQ(screen.cursor_row(), 1);
  EXPECT_EQ(screen.cursor_col(), 0);
  PutText(screen, "y");
  EXPECT_EQ(screen.TrimmedRow(1), "y");
}

TEST(Screen, CarriageReturnKeepsTheTailOfAHeldRow) {
  Screen screen;
  screen.Clear(kGrey);
  PutText(screen, "        1     - ASSIGNING FILES\r");
  PutText(screen, "        *2    - OPENING FILES\r");
  // The first text is 31 characters long and the second 29, so columns 29 and 30 still hold the
  // "ES" of the first: CR moves the cursor and erases nothing.
  EXPECT_EQ(screen.TrimmedRow(0), "        *2    - OPENING FILESES");
  EXPECT_EQ(screen.cursor_row(), 0);
  EXPECT_EQ(screen.cursor_col(), 0);
}

TEST(Screen, LineFeedKeepsTheColumnAndScrollsAtTheBottom) {
  Screen screen;
  screen.Clear(kGrey);
  for (int row = 0; row < kRows; ++row) {
    PutText(screen, std::string(1, static_cast<char>('A' + row)));
    // The bottom row gets no line end, which would scroll too early; the cursor stays at column 1
    // after the 'Y', ready for the bare LF.
    if (row + 1 < kRows) PutText(screen, "\r\n");
  }
  EXPECT_EQ(screen.scroll_count(), 0u);
  PutText(screen, "\n");
  EXPECT_EQ(screen.scroll_count(), 1u);
  EXPECT_EQ(screen.cursor_row(), kRows - 1);
  EXPECT_EQ(screen.cursor_col(), 1);
  EXPECT_EQ(screen.TrimmedRow(0), "B");
  EXPECT_EQ(screen.TrimmedRow(kRows - 2), "Y");
  EXPECT_EQ(screen.TrimmedRow(kRows - 1), "");
}

TEST(Screen, WritingTheLastCellScrollsAtOnce) {
  Screen screen;
  screen.Clear(kGrey);
  screen.SetCursor(kRows - 1, 0);
  PutText(screen, std::string(80, 'z'));
  EXPECT_EQ(screen.scroll_count(), 1u);
  EXPECT_EQ(screen.TrimmedRow(kRows - 2), std::string(80, 'z'));
}

TEST(Screen, BackCrossesRowStartsButNotTheTopLeft) {
  Screen screen;
  screen.Clear(kGrey);
  screen.SetCursor(1, 0);
  screen.Back();
  EXPECT_EQ(screen.cursor_row(), 0);
  EXPECT_EQ(screen.cursor_col(), kColumns - 1);
  screen.SetCursor(0, 0);
  screen.Back();
  EXPECT_EQ(screen.cursor_row(), 0);
  EXPECT_EQ(screen.cursor_col(), 0);
}

TEST(Screen, CellsBeforeTheFirstClearAreForeign) {
  Screen screen;
  EXPECT_EQ(screen.at(3, 3).fg, kForeignColour);
  screen.Clear(kDefaultColour);
  EXPECT_EQ(screen.at(3, 3), (Cell{' ', kDefaultColour}));
}

}  // namespace
}  // namespace qp
