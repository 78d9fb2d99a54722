/*
 * Draws into a Screen, turns it into terminal bytes with a Renderer, and checks those bytes
 * directly or by feeding them to a TerminalModel and comparing the two cell by cell. The renderer
 * keeps what it has sent between calls, so each frame is a difference from the last, and a model
 * has to receive the frames in order to stay in step. Some tests also scribble on the model behind
 * the renderer's back, standing in for shell lines or a picture, to check what a frame may touch.
 * Byte counts and searched escape sequences pin down the cost and the method of an update as well
 * as its result.
 */
#include "console/renderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/colour.h"
#include "console/escapes.h"
#include "runtime/cp437.h"
#include "support/terminal_model.h"

namespace qp {
namespace {

using test::TerminalModel;

// These two appear in the expected bytes as SGR 37 and SGR 93.
constexpr std::uint8_t kGrey = CellColour(DosColour::kLightGrey);
constexpr std::uint8_t kYellow = CellColour(DosColour::kYellow);

// Goes through Put() one byte at a time, so "\r\n" moves the cursor and stores no glyph. The cast
// keeps CP437 codes such as 0xC9 positive where char is signed.
void Write(Screen& screen, std::string_view text, std::uint8_t fg = kGrey) {
  for (char ch : text) screen.Put(static_cast<std::uint8_t>(ch), fg);
}

// Returns the bytes of this one call alone. A test that ignores the result still needs the call,
// because it moves the renderer's idea of the terminal on to this frame.
std::string Render(Renderer& renderer, const Screen& screen) {
  std::string out;
  renderer.Render(screen, out);
  return out;
}

// Codes 0, 32 and 255 all look empty in CP437. Callers skip the colour check for them, which lets
// the renderer leave a blank alone when its colour is all that changed.
bool Blank(std::uint8_t ch) { return ch == ' ' || ch == 0 || ch == 0xFF; }

// Every visible cell the program owns shows its glyph in its colour; the
// cursor is where the screen's is (clamped into the window).
void ExpectShows(TerminalModel& terminal, const Screen& screen, int columns, int rows,
                 Charset charset = Charset::kUnicode) {
  // Checked first, so a fault the model noted is reported even if the cells happen to come out
  // right.
  EXPECT_EQ(terminal.faults(), std::vector<std::string>{});
  for (int row = 0; row < std::min(rows, kRows); ++row) {
    for (int col = 0; col < std::min(columns, kColumns); ++col) {
      const Cell& cell = screen.at(row, col);
      // Cells in this colour were not written by the program and hold whatever the shell left
      // there, so there is nothing to compare them with.
      if (cell.fg == kForeignColour) continue;
      const TerminalModel::Glyph& shown = terminal.at(row, col);
      SCOPED_TRACE("row " + std::to_string(row) + " col " + std::to_string(col));
      if (Blank(cell.ch)) {
        // 0xFF is the no-break space of CP437 and may arrive as U+00A0, while an erased cell reads
        // as a plain space. Both are accepted.
        EXPECT_TRUE(shown.text == " " || shown.text == "\u00a0") << shown.text;
        continue;
      }
      // The expected glyph takes the same route as the renderer's charset: 0xC9 is a double corner
      // in Unicode but "+" in ASCII.
      const std::string glyph = charset == Charset::kUnicode
                                    ? std::string(Cp437ToUtf8(cell.ch))
                                    : std::string(1, Cp437ToAscii(cell.ch));
      EXPECT_EQ(shown.text, glyph);
      EXPECT_EQ(shown.sgr, Renderer::SgrForColour(cell.fg));
    }
  }
  // The smaller of window and screen sets the limit. In a 40x10 window a cursor at row 24, column
  // 79 is expected at 9, 39; in a 120x40 window it stays at 24, 79.
  EXPECT_EQ(terminal.cursor_row(), std::min(screen.cursor_row(), std::min(rows, kRows) - 1));
  EXPECT_EQ(terminal.cursor_col(), std::min(screen.cursor_col(), std::min(columns, kColumns) - 1));
  EXPECT_TRUE(terminal.cursor_shown());
}

// The menu as the program draws it: cleared, two empty rows, a framed panel.
void DrawMenuLike(Screen& screen, std::uint8_t clear_colour) {
  // The drawing ends with the cursor at row 10, column 0: two empty rows, the top edge, six items
  // and the bottom edge. Later tests count on that row and on nothing standing below it.
  screen.Clear(clear_colour);
  Write(screen, "\r\n\r\n");
  Write(screen, std::string(9, ' ') + "\xC9" + std::string(54, '\xCD') + "\xBB\r\n");
  for (int item = 1; item <= 6; ++item) {
    Write(screen, std::string(9, ' ') + "\xBA   " + std::to_string(item) + ".  Menyval" +
                      std::string(41, ' ') + "\xBA\r\n");
  }
  Write(screen, std::string(9, ' ') + "\xC8" + std::string(54, '\xCD') + "\xBC\r\n");
}

TEST(Renderer, FirstFramesAreExactlyTheBytesNeeded) {
  {
    SCOPED_TRACE("title at the start position, terminal's own colour");
    Screen screen;
    screen.SetCursor(3, 0);
    Write(screen, "Hi\r\n", kDefaultColour);
    Renderer renderer(Charset::kUnicode);
    // Rows are 1-based in the escape, so row 3 becomes 4, and column 1 is left out. "\r\n" sends
    // no line feed; it shows only as the final cursor move to row 4, sent as 5.
    EXPECT_EQ(Render(renderer, screen), "\x1b[4H\x1b[39mHi\x1b[5H");
  }
  {
    SCOPED_TRACE("after a clear: erase, then only what is not blank");
    Screen screen;
    screen.Clear(kGrey);
    Write(screen, "AB", kYellow);
    Write(screen, "\r\n");
    Write(screen, "  C", kGrey);
    Renderer renderer(Charset::kUnicode);
    // The two spaces before C are skipped by moving to column 3, since the erase has already
    // blanked them. No cursor move follows C, because printing it leaves the cursor where the
    // screen has it.
    EXPECT_EQ(Render(renderer, screen),
              std::string(esc::kClearWindow) + "\x1b[93mAB\x1b[2;3H\x1b[37mC");
  }
}

TEST(Renderer, UnchangedRedrawAfterClearCostsAlmostNothing) {
  Screen screen;
  Renderer renderer(Charset::kUnicode);
  DrawMenuLike(screen, kGrey);
  const std::string first = Render(renderer, screen);
  // Guards the comparison below: the short second frame means something only if the first one
  // really carried the menu.
  ASSERT_GT(first.size(), 400u);

  // An ignored key: cleared and drawn again, here even in another colour,
  // which blanks do not show.
  DrawMenuLike(screen, kYellow);
  const std::string again = Render(renderer, screen);
  EXPECT_LT(again.size(), 16u) << again;

  TerminalModel terminal(80, 25);
  // Both frames go into one model, so a redraw that is short because it dropped something fails
  // here.
  terminal.Feed(first);
  terminal.Feed(again);
  ExpectShows(terminal, screen, 80, 25);
}

TEST(Renderer, ClearThatLeavesLittleStandingErasesInsteadOfBlanking) {
  Screen screen;
  Renderer renderer(Charset::kUnicode);
  TerminalModel terminal(80, 25);
  DrawMenuLike(screen, kGrey);
  terminal.Feed(Render(renderer, screen));
  screen.Clear(kGrey);
  Write(screen, "  Du har just lamnat\r\n");
  const std::string out = Render(renderer, screen);
  EXPECT_NE(out.find(esc::kClearWindow), std::string::npos);
  EXPECT_LT(out.size(), 70u) << out;
  terminal.Feed(out);
  ExpectShows(terminal, screen, 80, 25);
  // One erase comes from the menu's clear and one from this clear.
  EXPECT_EQ(terminal.erases(), 2);
  EXPECT_EQ(terminal.erases_into_history(), 0) << "no cleared screen piles up in the scrollback";
}

TEST(Renderer, OneChangedCellCostsOneRunOnly) {
  Screen screen;
  Renderer renderer(Charset::kUnicode);
  DrawMenuLike(screen, kGrey);
  Render(renderer, screen);
  screen.Put('x', kGrey);
  const std::string out = Render(renderer, screen);
  // A move to the cell, the character, the cursor after it.
  EXPECT_LT(out.size(), 20u) << out;
  // A single short run is sent without hiding the cursor around it.
  EXPECT_EQ(out.find("\x1b[?25l"), std::string::npos);
}

TEST(Renderer, NoCellEverSendsAControlByte) {
  for (Charset charset : {Charset::kUnicode, Charset::kAscii}) {
    SCOPED_TRACE(charset == Charset::kUnicode ? "unicode" : "ascii");
    Screen screen;
    screen.Clear(kGrey);
    for (int code = 0; code < 256; ++code) {
      // Put() treats 13 and 10 as moves; they are glyphs too when stored.
      if (code == 13 || code == 10) continue;
      // 254 codes fill three rows and 14 cells of a fourth, and the remainder by 16 runs through
      // the sixteen DOS colours on the way.
      screen.Put(static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(code % 16));
    }
    Renderer renderer(charset);
    const std::string out = Render(renderer, screen);
    for (std::size_t i = 0; i < out.size(); ++i) {
      const auto byte = static_cast<unsigned char>(out[i]);
      if (byte < 0x20 || byte == 0x7f) {
        // Escape is the only control byte let through. Carriage return and line feed fail too, so
        // moves between the rows have to be made without them.
        ASSERT_EQ(byte, 0x1b) << "at " << i;
      }
      if (charset == Charset::kAscii) {
        ASSERT_LT(byte, 0x80) << "at " << i;
      }
    }
    TerminalModel terminal(80, 25);
    terminal.Feed(out);
    ExpectShows(terminal, screen, 80, 25, charset);
  }
}

TEST(Renderer, AsciiFallbackDrawsTheFrameInPlainCharacters) {
  Screen screen;
  screen.Clear(kGrey);
  Write(screen, "\xC9\xCD\xBB\r\n\xBA\x84\xBA\r\n\xC8\xC4\xBC");
  Renderer renderer(Charset::kAscii);
  TerminalModel terminal(80, 25);
  terminal.Feed(Render(renderer, screen));
  EXPECT_EQ(terminal.RowText(0).substr(0, 3), "+=+");
  EXPECT_EQ(terminal.RowText(1).substr(0, 3), "|a|");
  EXPECT_EQ(terminal.RowText(2).substr(0, 3), "+-+");
}

TEST(Renderer, AnyWindowSizeShowsWhatFitsAndNothingBeyond) {
  struct Size {
    int columns, rows;
  };
  // Sizes on both sides of 80x25 in each direction, down to a single cell. The exact fit matters
  // because writing the last column of the last row can make a terminal scroll.
  const Size sizes[] = {{1, 1},   {79, 24},  {40, 10}, {80, 25},
                        {81, 26}, {120, 40}, {2, 30},  {100, 3}};
  for (const Size& size : sizes) {
    SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
    Screen screen;
    Renderer renderer(Charset::kUnicode, size.columns, size.rows);
    TerminalModel terminal(size.columns, size.rows);
    // Full rows (the last column included), a coloured tail, then enough
    // lines to scroll; rendered in steps so scrolls and diffs both happen.
    screen.Clear(kGrey);
    for (int line = 0; line < 60; ++line) {
      Write(screen, std::string(80, static_cast<char>('A' + line % 26)),
            static_cast<std::uint8_t>(line % 16));
      if (line % 7 == 0) Write(screen, "tail\r", kYellow);
      if (line % 5 == 0) {
        // Rendering every fifth line means that, once the screen is full, a frame has to combine a
        // scroll of several rows with newly written text.
        terminal.Feed(Render(renderer, screen));
        ExpectShows(terminal, screen, size.columns, size.rows);
      }
    }
    terminal.Feed(Render(renderer, screen));
    ExpectShows(terminal, screen, size.columns, size.rows);
  }
}

TEST(Renderer, ShellLinesAreNeverDrawnOverAndScrollWithTheText) {
  // A window wider and taller than the screen: the shell's lines run past
  // column 80, and the rows below the screen are not the screen's.
  Screen screen;
  // Ten columns and five rows lie outside the 80x25 screen, and the fills below reach into them so
  // that stray writes show up.
  Renderer renderer(Charset::kUnicode, 90, 30);
  TerminalModel terminal(90, 30);
  for (int row = 0; row < 20; ++row) terminal.FillRow(row, "$");
  for (int row = 25; row < 30; ++row) terminal.FillRow(row, "#");
  screen.SetCursor(20, 0);
  Write(screen, "Title\r\n", kDefaultColour);
  terminal.Feed(Render(renderer, screen));
  // Compared over all 90 columns: an erase to the end of the line would pass a check of the first
  // 80.
  for (int row = 0; row < 20; ++row) EXPECT_EQ(terminal.RowText(row), std::string(90, '$'));

  // Four line ends past the bottom: the shell's lines move up four rows
  // within the screen's 25, as they did on the PC.
  Write(screen, "one\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix\r\nseven\r\n");
  const std::string out = Render(renderer, screen);
  // The scroll region is limited to the top 25 rows. The cursor starts at row 21 and seven line
  // ends would take it to 28, four past row 24, so Title moves from row 20 to 16 and sixteen shell
  // rows remain.
  EXPECT_NE(out.find("\x1b[1;25r"), std::string::npos);
  terminal.Feed(out);
  ExpectShows(terminal, screen, 90, 30);
  for (int row = 0; row < 16; ++row) EXPECT_EQ(terminal.RowText(row), std::string(90, '$'));
  EXPECT_EQ(terminal.RowText(16).substr(0, 6), "Title ");
  for (int row = 25; row < 30; ++row) EXPECT_EQ(terminal.RowText(row), std::string(90, '#'));

  // A clear then wipes the window: the shell's lines are gone.
  screen.Clear(kGrey);
  Write(screen, "menu");
  terminal.Feed(Render(renderer, screen));
  ExpectShows(terminal, screen, 90, 30);
  EXPECT_EQ(terminal.RowText(5), std::string(90, ' '));
}

TEST(Renderer, ScrollingKeepsTheRowsBelowTheScreen) {
  Screen screen;
  Renderer renderer(Charset::kUnicode, 80, 40);
  TerminalModel terminal(80, 40);
  screen.Clear(kGrey);
  terminal.Feed(Render(renderer, screen));
  // Filled after the first frame, because the clear in that frame would have wiped these rows.
  for (int row = 25; row < 40; ++row) terminal.FillRow(row, "#");
  // Starting from row 0, thirty line ends scroll the screen six times.
  for (int line = 0; line < 30; ++line) Write(screen, "line " + std::to_string(line) + "\r\n");
  const std::string out = Render(renderer, screen);
  EXPECT_NE(out.find("\x1b[1;25r"), std::string::npos);
  terminal.Feed(out);
  ExpectShows(terminal, screen, 80, 40);
  for (int row = 25; row < 40; ++row) EXPECT_EQ(terminal.RowText(row), std::string(80, '#'));
}

TEST(Renderer, ManyScrollsAtOnceSendAtMostAWindowOfLineFeeds) {
  Screen screen;
  Renderer renderer(Charset::kUnicode);
  TerminalModel terminal(80, 25);
  screen.SetCursor(24, 0);
  terminal.Feed(Render(renderer, screen));
  for (int line = 0; line < 10000; ++line) Write(screen, "x\r\n");
  const std::string out = Render(renderer, screen);
  // After 25 scrolls no old row is left in view, so further line feeds would change nothing. Here
  // 10000 scrolls are pending in a single frame.
  EXPECT_LE(std::count(out.begin(), out.end(), '\n'), 25);
  terminal.Feed(out);
  ExpectShows(terminal, screen, 80, 25);
}

TEST(Renderer, InvalidateRepaintsWhatAPictureCovered) {
  Screen screen;
  Renderer renderer(Charset::kUnicode, 100, 30);
  TerminalModel terminal(100, 30);
  DrawMenuLike(screen, kGrey);
  terminal.Feed(Render(renderer, screen));
  // The viewer's picture covers the window, beyond the screen's area too.
  for (int row = 0; row < 30; ++row) terminal.FillRow(row, "@");
  // The screen itself has not changed, so without this call the next frame would find nothing to
  // send and the picture would stay.
  renderer.Invalidate();
  const std::string out = Render(renderer, screen);
  EXPECT_NE(out.find(esc::kClearWindow), std::string::npos);
  terminal.Feed(out);
  ExpectShows(terminal, screen, 100, 30);
  EXPECT_EQ(terminal.RowText(28), std::string(100, ' '));
}

TEST(Renderer, InvalidateBeforeTheFirstClearRepaintsOnlyOwnCells) {
  Screen screen;
  Renderer renderer(Charset::kUnicode);
  TerminalModel terminal(80, 25);
  for (int row = 0; row < 10; ++row) terminal.FillRow(row, "$");
  screen.SetCursor(10, 0);
  Write(screen, "Title\r\nwarning\r\n", kDefaultColour);
  terminal.Feed(Render(renderer, screen));
  terminal.FillRow(11, "?");  // something scribbled over our row
  renderer.Resize(80, 25);    // same size: nothing to do
  renderer.Invalidate();
  const std::string out = Render(renderer, screen);
  // Nothing has been cleared yet, so the program owns only the two rows it wrote. A full erase
  // would take the ten shell rows with it.
  EXPECT_EQ(out.find("\x1b[2J"), std::string::npos);
  terminal.Feed(out);
  ExpectShows(terminal, screen, 80, 25);
  for (int row = 0; row < 10; ++row) EXPECT_EQ(terminal.RowText(row), std::string(80, '$'));
}

TEST(Renderer, ResizeRedrawsForTheNewWindow) {
  Screen screen;
  Renderer renderer(Charset::kUnicode, 80, 25);
  DrawMenuLike(screen, kGrey);
  // The bytes are dropped on purpose. The call makes the renderer believe the menu is already on
  // the terminal, which the resize has to undo.
  Render(renderer, screen);
  renderer.Resize(50, 12);
  TerminalModel terminal(50, 12);
  // Row 3 is a menu item with a blank left margin, so the redraw has to remove old characters
  // there and not merely print over them.
  terminal.FillRow(3, "~");  // what the resize left behind
  terminal.Feed(Render(renderer, screen));
  ExpectShows(terminal, screen, 50, 12);
}

// On a light terminal the program's cells are DOS black, blanks too, in
// every way the screen changes; the shell's lines and the window beyond the
// 80x25 area keep the terminal's own background.
TEST(Renderer, BlackPaperUnderEveryOwnCellOnALightTerminal) {
  Screen screen;
  screen.SetCursor(1, 0);
  Write(screen, "title\r\n", kDefaultColour);
  Renderer renderer(Charset::kUnicode, 100, 30);
  renderer.UseBlackPaper(true);
  TerminalModel terminal(100, 30);
  terminal.FillRow(0, "$ shell");
  // Background 40 is black and 49 the terminal's default. All 30 rows and 100 columns are checked,
  // so black spilling outside the screen fails as surely as a gap inside it.
  auto expect_black = [&](const char* when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(terminal.faults(), std::vector<std::string>{});
    for (int row = 0; row < 30; ++row) {
      for (int col = 0; col < 100; ++col) {
        const bool own = row < kRows && col < kColumns && screen.at(row, col).fg != kForeignColour;
        ASSERT_EQ(terminal.at(row, col).background, own ? 40 : 49) << row << "," << col;
      }
    }
  };
  terminal.Feed(Render(renderer, screen));
  EXPECT_EQ(terminal.RowText(0).substr(0, 7), "$ shell") << "the shell's line stays";
  EXPECT_EQ(terminal.at(1, 0).sgr, 37) << "the default foreground reads as DOS light grey";
  DrawMenuLike(screen, kGrey);
  terminal.Feed(Render(renderer, screen));
  expect_black("after a clear");
  ExpectShows(terminal, screen, 100, 30);
  DrawMenuLike(screen, 14);
  const std::string again = Render(renderer, screen);
  EXPECT_LT(again.size(), 24u) << "blanks still compare equal: " << again;
  // From row 10, thirty line ends make 16 scrolls. The rows that come in at the bottom must be
  // black as well, not the terminal's default.
  for (int line = 0; line < 30; ++line) Write(screen, "line\r\n", 15);
  terminal.Feed(Render(renderer, screen));
  expect_black("after scrolling");
  renderer.Invalidate();
  terminal.Feed(Render(renderer, screen));
  expect_black("after a picture");
  // At the end the empty rows below the cursor are the terminal's again;
  // the rows with text keep their black.
  DrawMenuLike(screen, kGrey);
  terminal.Feed(Render(renderer, screen));
  std::string end;
  renderer.Finish(screen, end);
  terminal.Feed(end);
  EXPECT_EQ(terminal.faults(), std::vector<std::string>{});
  for (int row = 0; row < kRows; ++row) {
    // The cursor is at row 10, so rows 0 to 9 stay black and rows 10 to 24 go back to the default,
    // across the full 80 columns.
    const int want = row < screen.cursor_row() ? 40 : 49;
    EXPECT_EQ(terminal.at(row, 0).background, want) << row;
    EXPECT_EQ(terminal.at(row, 79).background, want) << row;
  }
  EXPECT_EQ(terminal.cursor_row(), screen.cursor_row());
  EXPECT_EQ(terminal.cursor_col(), 0);
  // Where text stands below the cursor, nothing is taken back.
  screen.SetCursor(2, 0);
  std::string kept;
  renderer.Finish(screen, kept);
  EXPECT_EQ(kept, "");
}

TEST(Renderer, LineDrawingFramesWithoutUnicodeAndTextStaysText) {
  Screen screen;
  screen.Clear(kGrey);
  // The literal is split before the "a", which would otherwise be read as another digit of the hex
  // escape.
  Write(screen,
        "\xC9\xCD\xBB\r\n\xBA"
        "a\xB3\r\n\xC8\xC4\xBC\xC3\xC5");
  Renderer renderer(Charset::kAscii);
  renderer.UseLineDrawing(true);
  TerminalModel terminal(80, 25);
  terminal.Feed(Render(renderer, screen));
  EXPECT_EQ(terminal.faults(), std::vector<std::string>{});
  // In the line-drawing set these letters are the frame pieces: l, k, m and j are corners, q and x
  // lines, t a tee and n a cross. Double and single edges map to the same letter.
  const std::string rows[] = {"lqk", "xax", "mqjtn"};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < static_cast<int>(rows[row].size()); ++col) {
      EXPECT_EQ(terminal.at(row, col).text, std::string(1, rows[row][col])) << row << "," << col;
      // The "a" between two edges has to be sent in the text set. Left in line drawing, it would
      // show as a symbol.
      EXPECT_EQ(terminal.at(row, col).line_drawing, rows[row][col] != 'a') << row << "," << col;
    }
  }
  EXPECT_FALSE(terminal.in_line_drawing()) << "echo and the shell get text again";
  Renderer unicode(Charset::kUnicode);
  unicode.UseLineDrawing(true);
  EXPECT_EQ(Render(unicode, screen).find("\x1b(0"), std::string::npos) << "UTF-8 has its own";
}

// DOS and SGR number red and blue the other way round: DOS 1 is blue and gives 34, DOS 4 is red
// and gives 31. The bright half, 8 to 15, gives 90 to 97, so light red, 12, gives 91.
TEST(Renderer, DosColoursMapToTheirSgrCodes) {
  struct Case {
    std::uint8_t dos;
    int sgr;
  };
  // Laid out by hand: two colours a row.
  // clang-format off
  const Case cases[] = {
      {CellColour(DosColour::kBlack), 30},        {CellColour(DosColour::kBlue), 34},
      {CellColour(DosColour::kGreen), 32},        {CellColour(DosColour::kCyan), 36},
      {CellColour(DosColour::kRed), 31},          {CellColour(DosColour::kMagenta), 35},
      {CellColour(DosColour::kBrown), 33},        {CellColour(DosColour::kLightGrey), 37},
      {CellColour(DosColour::kDarkGrey), 90},     {CellColour(DosColour::kLightBlue), 94},
      {CellColour(DosColour::kLightGreen), 92},   {CellColour(DosColour::kLightCyan), 96},
      {CellColour(DosColour::kLightRed), 91},     {CellColour(DosColour::kLightMagenta), 95},
      {CellColour(DosColour::kYellow), 93},       {CellColour(DosColour::kWhite), 97},
      {kDefaultColour, 39},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(Renderer::SgrForColour(c.dos), c.sgr) << int(c.dos);
    Screen screen;
    screen.SetCursor(0, 0);
    Write(screen, "X", c.dos);
    Renderer renderer(Charset::kUnicode);
    // The "X" right after the "m" shows that the colour is in force when the glyph is printed, not
    // just sent somewhere in the frame.
    EXPECT_NE(Render(renderer, screen).find("\x1b[" + std::to_string(c.sgr) + "mX"),
              std::string::npos);
  }
}

TEST(Renderer, ColourIsSentOnlyWhenItChanges) {
  Screen screen;
  screen.Clear(kGrey);
  Write(screen, "aaa bbb", kYellow);
  Write(screen, "\r\nccc", kYellow);
  Renderer renderer(Charset::kUnicode);
  const std::string out = Render(renderer, screen);
  std::size_t count = 0;
  for (std::size_t at = out.find("\x1b[93m"); at != std::string::npos;
       at = out.find("\x1b[93m", at + 1)) {
    ++count;
  }
  // The one colour change has to last across the gap between the words and the move to the next
  // row.
  EXPECT_EQ(count, 1u) << out;
}

TEST(Renderer, ForgottenStateIsSentAgain) {
  Screen screen;
  screen.Clear(kGrey);
  Write(screen, "ab", kYellow);
  Renderer renderer(Charset::kUnicode);
  Render(renderer, screen);
  // Drops the known cursor position and colour but not the known cells. Otherwise a bare "c" would
  // do, as the cursor already stands after "ab" in yellow; now both are sent again while "ab" is
  // not repainted.
  renderer.ForgetTerminalState();  // someone wrote to the terminal
  Write(screen, "c", kYellow);
  const std::string out = Render(renderer, screen);
  EXPECT_EQ(out, "\x1b[1;3H\x1b[93mc");
}

}  // namespace
}  // namespace qp
