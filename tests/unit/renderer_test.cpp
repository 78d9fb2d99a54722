#include "console/renderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/colour.h"
#include "console/escapes.h"
#include "runtime/cp437.h"

namespace qp {
namespace {

// A strict little terminal: interprets exactly the sequences the renderer
// may send and records every fault a real terminal would turn into a mess
// (a control byte, text that would auto-wrap, a cursor move outside the
// window, an unknown sequence).
class MiniTerminal {
 public:
  struct Glyph {
    std::string text = " ";
    int sgr = 39;
    int background = 49;       // SGR 40 (black) or 49 (the terminal's own)
    bool line_drawing = false;  // printed with G0 the DEC graphics set
  };

  MiniTerminal(int columns, int rows)
      : columns_(columns), rows_(rows), grid_(static_cast<std::size_t>(columns * rows)) {
    bottom_ = rows - 1;
  }

  // What the shell left on screen before the program started.
  void FillRow(int row, const std::string& text) {
    for (int col = 0; col < columns_; ++col) {
      at(row, col).text = std::string(1, text[static_cast<std::size_t>(col) % text.size()]);
    }
  }

  void Feed(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size();) i = Step(bytes, i);
  }

  Glyph& at(int row, int col) { return grid_[static_cast<std::size_t>(row * columns_ + col)]; }
  std::string RowText(int row) {
    std::string text;
    for (int col = 0; col < columns_; ++col) text += at(row, col).text;
    return text;
  }
  const std::vector<std::string>& faults() const { return faults_; }
  // Erases of the whole window, and those some terminals keep in their
  // scrollback ("erase all", or "erase below" from the top-left corner).
  int erases() const { return erases_; }
  int erases_into_history() const { return erases_into_history_; }
  bool in_line_drawing() const { return line_drawing_; }
  int cursor_row() const { return row_; }
  int cursor_col() const { return col_; }
  bool cursor_shown() const { return cursor_shown_; }

 private:
  std::size_t Step(const std::string& bytes, std::size_t i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte == 0x1b) return Escape(bytes, i + 1);
    if (byte == '\n') {
      LineFeed();
      return i + 1;
    }
    if (byte < 0x20 || byte == 0x7f) {
      faults_.push_back("control byte " + std::to_string(byte));
      return i + 1;
    }
    std::size_t length = byte < 0x80 ? 1 : byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : 2;
    length = std::min(length, bytes.size() - i);
    Print(bytes.substr(i, length));
    return i + length;
  }

  std::size_t Escape(const std::string& bytes, std::size_t i) {
    if (i >= bytes.size()) {
      faults_.push_back("ESC at the end");
      return i;
    }
    if (bytes[i] == '7' || bytes[i] == '8') return i + 1;  // cursor save/restore
    if (bytes[i] == '(' && i + 1 < bytes.size() && (bytes[i + 1] == '0' || bytes[i + 1] == 'B')) {
      line_drawing_ = bytes[i + 1] == '0';
      return i + 2;
    }
    if (bytes[i] != '[') {
      faults_.push_back("unknown escape");
      return i + 1;
    }
    ++i;
    const bool private_mode = i < bytes.size() && bytes[i] == '?';
    if (private_mode) ++i;
    std::vector<int> params{0};
    bool any_param = false;
    while (i < bytes.size() && (std::isdigit(static_cast<unsigned char>(bytes[i])) || bytes[i] == ';')) {
      if (bytes[i] == ';') {
        params.push_back(0);
      } else {
        params.back() = params.back() * 10 + (bytes[i] - '0');
        any_param = true;
      }
      ++i;
    }
    if (i >= bytes.size()) {
      faults_.push_back("unfinished CSI");
      return i;
    }
    Control(bytes[i], private_mode, params, any_param);
    return i + 1;
  }

  void Control(char final, bool private_mode, const std::vector<int>& params, bool any_param) {
    auto param = [&](std::size_t n, int fallback) {
      return n < params.size() && params[n] > 0 ? params[n] : fallback;
    };
    if (private_mode && params[0] == 25 && (final == 'l' || final == 'h')) {
      cursor_shown_ = final == 'h';
    } else if (private_mode) {
      faults_.push_back("unknown private mode");
    } else if (final == 'H') {
      const int row = param(0, 1), col = param(1, 1);
      if (row > rows_ || col > columns_) faults_.push_back("cursor moved outside the window");
      row_ = std::min(row, rows_) - 1;
      col_ = std::min(col, columns_) - 1;
      pending_wrap_ = false;
    } else if (final == 'J' && (params[0] == 2 || params[0] == 0)) {
      // An erase fills with the current background, as terminals do.
      const int from = params[0] == 2 ? 0 : row_ * columns_ + col_;
      for (std::size_t at = static_cast<std::size_t>(from); at < grid_.size(); ++at) {
        grid_[at] = Glyph{" ", sgr_, background_};
      }
      ++erases_;
      if (params[0] == 2 || (row_ == 0 && col_ == 0)) ++erases_into_history_;
    } else if (final == 'B') {
      row_ = std::min(row_ + param(0, 1), rows_ - 1);
      pending_wrap_ = false;
    } else if (final == 'K' && (params[0] == 2 || params[0] == 0)) {
      for (int col = params[0] == 2 ? 0 : col_; col < columns_; ++col) {
        at(row_, col) = Glyph{" ", sgr_, background_};
      }
    } else if (final == 'm') {
      for (int value : params) {
        if (value == 0) {
          sgr_ = 39;
          background_ = 49;
        } else if (value == 40 || value == 49) {
          background_ = value;
        } else if (value == 39 || (value >= 30 && value <= 37) || (value >= 90 && value <= 97)) {
          sgr_ = value;
        } else {
          faults_.push_back("unexpected SGR " + std::to_string(value));
        }
      }
    } else if (final == 'r') {
      top_ = any_param ? param(0, 1) - 1 : 0;
      bottom_ = any_param ? param(1, rows_) - 1 : rows_ - 1;
      if (bottom_ >= rows_ || top_ >= bottom_) faults_.push_back("bad scroll region");
      row_ = col_ = 0;
      pending_wrap_ = false;
    } else {
      faults_.push_back(std::string("unknown CSI ") + final);
    }
  }

  void LineFeed() {
    pending_wrap_ = false;
    if (row_ == bottom_) {
      for (int row = top_; row < bottom_; ++row) {
        for (int col = 0; col < columns_; ++col) at(row, col) = at(row + 1, col);
      }
      for (int col = 0; col < columns_; ++col) at(bottom_, col) = Glyph{};
    } else if (row_ < rows_ - 1) {
      ++row_;
    }
  }

  void Print(const std::string& glyph) {
    if (pending_wrap_) faults_.push_back("text would auto-wrap");
    at(row_, col_) = Glyph{glyph, sgr_, background_, line_drawing_};
    if (col_ == columns_ - 1) {
      pending_wrap_ = true;
    } else {
      ++col_;
    }
  }

  int columns_, rows_;
  std::vector<Glyph> grid_;
  std::vector<std::string> faults_;
  int row_ = 0, col_ = 0;
  int top_ = 0, bottom_ = 0;
  int sgr_ = 39;
  int background_ = 49;
  bool line_drawing_ = false;
  int erases_ = 0;
  int erases_into_history_ = 0;
  bool pending_wrap_ = false;
  bool cursor_shown_ = true;
};

constexpr std::uint8_t kGrey = CellColour(DosColour::kLightGrey);
constexpr std::uint8_t kYellow = CellColour(DosColour::kYellow);

void Write(Screen& screen, std::string_view text, std::uint8_t fg = kGrey) {
  for (char ch : text) screen.Put(static_cast<std::uint8_t>(ch), fg);
}

std::string Render(Renderer& renderer, const Screen& screen) {
  std::string out;
  renderer.Render(screen, out);
  return out;
}

bool Blank(std::uint8_t ch) { return ch == ' ' || ch == 0 || ch == 0xFF; }

// Every visible cell the program owns shows its glyph in its colour; the
// cursor is where the screen's is (clamped into the window).
void ExpectShows(MiniTerminal& terminal, const Screen& screen, int columns, int rows,
                 Charset charset = Charset::kUnicode) {
  EXPECT_EQ(terminal.faults(), std::vector<std::string>{});
  for (int row = 0; row < std::min(rows, kRows); ++row) {
    for (int col = 0; col < std::min(columns, kColumns); ++col) {
      const Cell& cell = screen.at(row, col);
      if (cell.fg == kForeignColour) continue;
      const MiniTerminal::Glyph& shown = terminal.at(row, col);
      SCOPED_TRACE("row " + std::to_string(row) + " col " + std::to_string(col));
      if (Blank(cell.ch)) {
        EXPECT_TRUE(shown.text == " " || shown.text == "\u00a0") << shown.text;
        continue;
      }
      const std::string glyph = charset == Charset::kUnicode ? std::string(Cp437ToUtf8(cell.ch))
                                                             : std::string(1, Cp437ToAscii(cell.ch));
      EXPECT_EQ(shown.text, glyph);
      EXPECT_EQ(shown.sgr, Renderer::SgrForColour(cell.fg));
    }
  }
  EXPECT_EQ(terminal.cursor_row(), std::min(screen.cursor_row(), std::min(rows, kRows) - 1));
  EXPECT_EQ(terminal.cursor_col(), std::min(screen.cursor_col(), std::min(columns, kColumns) - 1));
  EXPECT_TRUE(terminal.cursor_shown());
}

// The menu as the program draws it: cleared, two empty rows, a framed panel.
void DrawMenuLike(Screen& screen, std::uint8_t clear_colour) {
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
    EXPECT_EQ(Render(renderer, screen),
              std::string(esc::kClearWindow) + "\x1b[93mAB\x1b[2;3H\x1b[37mC");
  }
}

TEST(Renderer, UnchangedRedrawAfterClearCostsAlmostNothing) {
  Screen screen;
  Renderer renderer(Charset::kUnicode);
  DrawMenuLike(screen, kGrey);
  const std::string first = Render(renderer, screen);
  ASSERT_GT(first.size(), 400u);

  // An ignored key: cleared and drawn again, here even in another colour,
  // which blanks do not show.
  DrawMenuLike(screen, kYellow);
  const std::string again = Render(renderer, screen);
  EXPECT_LT(again.size(), 16u) << again;

  MiniTerminal terminal(80, 25);
  terminal.Feed(first);
  terminal.Feed(again);
  ExpectShows(terminal, screen, 80, 25);
}

TEST(Renderer, ClearThatLeavesLittleStandingErasesInsteadOfBlanking) {
  Screen screen;
  Renderer renderer(Charset::kUnicode);
  MiniTerminal terminal(80, 25);
  DrawMenuLike(screen, kGrey);
  terminal.Feed(Render(renderer, screen));
  screen.Clear(kGrey);
  Write(screen, "  Du har just lamnat\r\n");
  const std::string out = Render(renderer, screen);
  EXPECT_NE(out.find(esc::kClearWindow), std::string::npos);
  EXPECT_LT(out.size(), 70u) << out;
  terminal.Feed(out);
  ExpectShows(terminal, screen, 80, 25);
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
      screen.Put(static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(code % 16));
    }
    Renderer renderer(charset);
    const std::string out = Render(renderer, screen);
    for (std::size_t i = 0; i < out.size(); ++i) {
      const auto byte = static_cast<unsigned char>(out[i]);
      if (byte < 0x20 || byte == 0x7f) {
        ASSERT_EQ(byte, 0x1b) << "at " << i;
      }
      if (charset == Charset::kAscii) {
        ASSERT_LT(byte, 0x80) << "at " << i;
      }
    }
    MiniTerminal terminal(80, 25);
    terminal.Feed(out);
    ExpectShows(terminal, screen, 80, 25, charset);
  }
}

TEST(Renderer, AsciiFallbackDrawsTheFrameInPlainCharacters) {
  Screen screen;
  screen.Clear(kGrey);
  Write(screen, "\xC9\xCD\xBB\r\n\xBA\x84\xBA\r\n\xC8\xC4\xBC");
  Renderer renderer(Charset::kAscii);
  MiniTerminal terminal(80, 25);
  terminal.Feed(Render(renderer, screen));
  EXPECT_EQ(terminal.RowText(0).substr(0, 3), "+=+");
  EXPECT_EQ(terminal.RowText(1).substr(0, 3), "|a|");
  EXPECT_EQ(terminal.RowText(2).substr(0, 3), "+-+");
}

TEST(Renderer, AnyWindowSizeShowsWhatFitsAndNothingBeyond) {
  struct Size {
    int columns, rows;
  };
  const Size sizes[] = {{1, 1}, {79, 24}, {40, 10}, {80, 25}, {81, 26}, {120, 40}, {2, 30}, {100, 3}};
  for (const Size& size : sizes) {
    SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
    Screen screen;
    Renderer renderer(Charset::kUnicode, size.columns, size.rows);
    MiniTerminal terminal(size.columns, size.rows);
    // Full rows (the last column included), a coloured tail, then enough
    // lines to scroll; rendered in steps so scrolls and diffs both happen.
    screen.Clear(kGrey);
    for (int line = 0; line < 60; ++line) {
      Write(screen, std::string(80, static_cast<char>('A' + line % 26)), static_cast<std::uint8_t>(line % 16));
      if (line % 7 == 0) Write(screen, "tail\r", kYellow);
      if (line % 5 == 0) {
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
  Renderer renderer(Charset::kUnicode, 90, 30);
  MiniTerminal terminal(90, 30);
  for (int row = 0; row < 20; ++row) terminal.FillRow(row, "$");
  for (int row = 25; row < 30; ++row) terminal.FillRow(row, "#");
  screen.SetCursor(20, 0);
  Write(screen, "Title\r\n", kDefaultColour);
  terminal.Feed(Render(renderer, screen));
  for (int row = 0; row < 20; ++row) EXPECT_EQ(terminal.RowText(row), std::string(90, '$'));

  // Four line ends past the bottom: the shell's lines move up four rows
  // within the screen's 25, as they did on the PC.
  Write(screen, "one\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix\r\nseven\r\n");
  const std::string out = Render(renderer, screen);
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
  MiniTerminal terminal(80, 40);
  screen.Clear(kGrey);
  terminal.Feed(Render(renderer, screen));
  for (int row = 25; row < 40; ++row) terminal.FillRow(row, "#");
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
  MiniTerminal terminal(80, 25);
  screen.SetCursor(24, 0);
  terminal.Feed(Render(renderer, screen));
  for (int line = 0; line < 10000; ++line) Write(screen, "x\r\n");
  const std::string out = Render(renderer, screen);
  EXPECT_LE(std::count(out.begin(), out.end(), '\n'), 25);
  terminal.Feed(out);
  ExpectShows(terminal, screen, 80, 25);
}

TEST(Renderer, InvalidateRepaintsWhatAPictureCovered) {
  Screen screen;
  Renderer renderer(Charset::kUnicode, 100, 30);
  MiniTerminal terminal(100, 30);
  DrawMenuLike(screen, kGrey);
  terminal.Feed(Render(renderer, screen));
  // The viewer's picture covers the window, beyond the screen's area too.
  for (int row = 0; row < 30; ++row) terminal.FillRow(row, "@");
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
  MiniTerminal terminal(80, 25);
  for (int row = 0; row < 10; ++row) terminal.FillRow(row, "$");
  screen.SetCursor(10, 0);
  Write(screen, "Title\r\nwarning\r\n", kDefaultColour);
  terminal.Feed(Render(renderer, screen));
  terminal.FillRow(11, "?");  // something scribbled over our row
  renderer.Resize(80, 25);    // same size: nothing to do
  renderer.Invalidate();
  const std::string out = Render(renderer, screen);
  EXPECT_EQ(out.find("\x1b[2J"), std::string::npos);
  terminal.Feed(out);
  ExpectShows(terminal, screen, 80, 25);
  for (int row = 0; row < 10; ++row) EXPECT_EQ(terminal.RowText(row), std::string(80, '$'));
}

TEST(Renderer, ResizeRedrawsForTheNewWindow) {
  Screen screen;
  Renderer renderer(Charset::kUnicode, 80, 25);
  DrawMenuLike(screen, kGrey);
  Render(renderer, screen);
  renderer.Resize(50, 12);
  MiniTerminal terminal(50, 12);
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
  MiniTerminal terminal(100, 30);
  terminal.FillRow(0, "$ shell");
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
  DrawMenuLike(screen, 7);
  terminal.Feed(Render(renderer, screen));
  expect_black("after a clear");
  ExpectShows(terminal, screen, 100, 30);
  DrawMenuLike(screen, 14);
  const std::string again = Render(renderer, screen);
  EXPECT_LT(again.size(), 24u) << "blanks still compare equal: " << again;
  for (int line = 0; line < 30; ++line) Write(screen, "line\r\n", 15);
  terminal.Feed(Render(renderer, screen));
  expect_black("after scrolling");
  renderer.Invalidate();
  terminal.Feed(Render(renderer, screen));
  expect_black("after a picture");
  // At the end the empty rows below the cursor are the terminal's again;
  // the rows with text keep their black.
  DrawMenuLike(screen, 7);
  terminal.Feed(Render(renderer, screen));
  std::string end;
  renderer.Finish(screen, end);
  terminal.Feed(end);
  EXPECT_EQ(terminal.faults(), std::vector<std::string>{});
  for (int row = 0; row < kRows; ++row) {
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
  screen.Clear(7);
  Write(screen, "\xC9\xCD\xBB\r\n\xBA" "a\xB3\r\n\xC8\xC4\xBC\xC3\xC5");
  Renderer renderer(Charset::kAscii);
  renderer.UseLineDrawing(true);
  MiniTerminal terminal(80, 25);
  terminal.Feed(Render(renderer, screen));
  EXPECT_EQ(terminal.faults(), std::vector<std::string>{});
  const std::string rows[] = {"lqk", "xax", "mqjtn"};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < static_cast<int>(rows[row].size()); ++col) {
      EXPECT_EQ(terminal.at(row, col).text, std::string(1, rows[row][col])) << row << "," << col;
      EXPECT_EQ(terminal.at(row, col).line_drawing, rows[row][col] != 'a') << row << "," << col;
    }
  }
  EXPECT_FALSE(terminal.in_line_drawing()) << "echo and the shell get text again";
  Renderer unicode(Charset::kUnicode);
  unicode.UseLineDrawing(true);
  EXPECT_EQ(Render(unicode, screen).find("\x1b(0"), std::string::npos) << "UTF-8 has its own";
}

TEST(Renderer, DosColoursMapToTheirSgrCodes) {
  struct Case {
    std::uint8_t dos;
    int sgr;
  };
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
  for (const Case& c : cases) {
    EXPECT_EQ(Renderer::SgrForColour(c.dos), c.sgr) << int(c.dos);
    Screen screen;
    screen.SetCursor(0, 0);
    Write(screen, "X", c.dos);
    Renderer renderer(Charset::kUnicode);
    EXPECT_NE(Render(renderer, screen).find("\x1b[" + std::to_string(c.sgr) + "mX"), std::string::npos);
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
  for (std::size_t at = out.find("\x1b[93m"); at != std::string::npos; at = out.find("\x1b[93m", at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 1u) << out;
}

TEST(Renderer, ForgottenStateIsSentAgain) {
  Screen screen;
  screen.Clear(kGrey);
  Write(screen, "ab", kYellow);
  Renderer renderer(Charset::kUnicode);
  Render(renderer, screen);
  renderer.ForgetTerminalState();  // someone wrote to the terminal
  Write(screen, "c", kYellow);
  const std::string out = Render(renderer, screen);
  EXPECT_EQ(out, "\x1b[1;3H\x1b[93mc");
}

}  // namespace
}  // namespace qp
