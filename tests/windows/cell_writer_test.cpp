// The renderer's frames drawn cell by cell, for a console that shows VT
// sequences as text: what the window shows must be what the screen model
// holds, in the colours the program chose.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/colour.h"
#include "console/renderer.h"
#include "console/screen.h"
#include "platform/windows/cell_writer.h"
#include "runtime/cp437.h"

namespace qp {
namespace {

// Feeds frames of VT output to a CellWriter and checks the cells, attributes and cursor they leave
// in a window held in memory. Some frames come from a Renderer fed with a Screen, passed on by
// Draw; others are escape sequences spelled out in the test. The writer draws through the
// ConsoleCells interface, which Grid implements, and the tests read the result back from Grid.
// Where a test draws several frames, the same renderer, writer and grid serve them all, because
// what one frame leaves is what the next one starts from.
constexpr std::uint16_t kNormal = 0x07;  // light grey on black, as a console starts

// A console window in memory.
class Grid : public ConsoleCells {
 public:
  // A new grid holds dots with attribute 0xFFFF rather than blanks, so a test that expects spaces
  // also proves that the cells were really erased or written.
  Grid(int rows = 25, int columns = 80)
      : rows_(rows),
        columns_(columns),
        text_(rows, std::wstring(columns, L'.')),
        attributes_(rows, std::vector<std::uint16_t>(columns, 0xFFFF)) {}

  int rows() const override { return rows_; }
  int columns() const override { return columns_; }
  void Write(int row, int col, std::wstring_view text, std::uint16_t attribute) override {
    // A failed ASSERT_LE returns from Write before the loop can index past the row; its bare
    // return is allowed because Write gives back nothing.
    ASSERT_LE(col + static_cast<int>(text.size()), columns_) << "a write past the window's edge";
    for (std::size_t i = 0; i < text.size(); ++i) {
      text_[row][col + i] = text[i];
      attributes_[row][col + i] = attribute;
    }
  }
  void Erase(std::uint16_t attribute) override {
    for (int r = 0; r < rows_; ++r) {
      text_[r].assign(columns_, L' ');
      attributes_[r].assign(columns_, attribute);
    }
  }
  // Both `top` and `bottom` are part of the region. With 0 and 24, rows 1 to 24 move up by one,
  // row 24 becomes blank, and row 25 and those below it stay as they were.
  void ScrollUp(int top, int bottom, std::uint16_t attribute) override {
    for (int r = top; r < bottom; ++r) {
      text_[r] = text_[r + 1];
      attributes_[r] = attributes_[r + 1];
    }
    text_[bottom].assign(columns_, L' ');
    attributes_[bottom].assign(columns_, attribute);
  }
  void PlaceCursor(int row, int col) override {
    cursor_row = row;
    cursor_col = col;
  }
  void ShowCursor(bool shown) override { cursor_shown = shown; }

  std::wstring Row(int row) const { return text_[row]; }
  std::uint16_t Attribute(int row, int col) const { return attributes_[row][col]; }

  // Starts at -1, which is no cell, so a test that expects a position also proves that PlaceCursor
  // was called.
  int cursor_row = -1, cursor_col = -1;
  bool cursor_shown = true;

 private:
  int rows_, columns_;
  std::vector<std::wstring> text_;
  std::vector<std::vector<std::uint16_t>> attributes_;
};

std::wstring Wide(std::string_view cp437) {
  std::wstring out;
  // The cast to an unsigned byte comes first because char may be signed: 0xC9 would otherwise
  // arrive as a negative number.
  for (char ch : cp437) out += static_cast<wchar_t>(Cp437ToUnicode(static_cast<std::uint8_t>(ch)));
  return out;
}

// The text goes in at the screen's cursor, which moves on with each character, so callers set the
// cursor first.
void Put(Screen& screen, std::string_view cp437, std::uint8_t colour) {
  for (char ch : cp437) screen.Put(static_cast<std::uint8_t>(ch), colour);
}

// Renders `screen` and draws the frame.
void Draw(Renderer& renderer, const Screen& screen, CellWriter& writer, Grid& grid) {
  std::string frame;
  renderer.Render(screen, frame);
  writer.Write(frame, grid);
}

TEST(CellWriter, ShowsTheScreenInItsColoursWithTheCursorWhereItIs) {
  Screen screen;
  screen.Clear(kDefaultColour);
  screen.SetCursor(3, 10);
  Put(screen, "\xC9\xCD\xCD\xBB Meny", CellColour(DosColour::kYellow));  // a frame corner in CP437
  screen.SetCursor(4, 10);
  for (int colour = 0; colour < 16; ++colour)
    screen.Put('A' + colour, static_cast<std::uint8_t>(colour));
  // Moves the cursor away from the last letter drawn, so the checks below fail if the window's
  // cursor merely stays where the text ended. Row 5 is left untouched between the two.
  screen.SetCursor(6, 0);

  Renderer renderer(Charset::kUnicode);
  CellWriter writer(kNormal);
  Grid grid;
  Draw(renderer, screen, writer, grid);

  // Nine cells: four of the frame, a space and the four letters.
  EXPECT_EQ(grid.Row(3).substr(10, 9), Wide("\xC9\xCD\xCD\xBB Meny"));
  EXPECT_EQ(grid.Attribute(3, 10), 14);
  // The DOS colours are the console's own numbers.
  for (int colour = 0; colour < 16; ++colour) {
    EXPECT_EQ(grid.Row(4)[10 + colour], L'A' + colour);
    EXPECT_EQ(grid.Attribute(4, 10 + colour), colour) << "colour " << colour;
  }
  EXPECT_EQ(grid.Row(5), std::wstring(80, L' '));
  EXPECT_EQ(grid.cursor_row, 6);
  EXPECT_EQ(grid.cursor_col, 0);
  EXPECT_TRUE(grid.cursor_shown);
}

TEST(CellWriter, FollowsTheScreenAsItScrollsAndChanges) {
  Screen screen;
  screen.Clear(kDefaultColour);
  Renderer renderer(Charset::kUnicode);
  CellWriter writer(kNormal);
  Grid grid;
  // 30 numbered lines through 25 rows: the first five scroll away.
  for (int line = 0; line < 30; ++line) {
    Put(screen, "line " + std::to_string(line), CellColour(DosColour::kLightGrey));
    screen.CarriageReturn();
    screen.LineFeed();
    if (line % 4 == 0) Draw(renderer, screen, writer, grid);
  }
  Draw(renderer, screen, writer, grid);
  for (int row = 0; row < 24; ++row) {
    const std::wstring expected = L"line " + std::to_wstring(row + 6);
    // The extra space in the comparison catches a digit left over from a longer number that stood
    // in the row before.
    EXPECT_EQ(grid.Row(row).substr(0, expected.size() + 1), expected + L" ") << "row " << row;
  }
  EXPECT_EQ(grid.cursor_row, 24);
}

TEST(CellWriter, ScreenShorterThanTheWindowScrollsOnlyItsRows) {
  Screen screen;
  screen.Clear(kDefaultColour);
  // The renderer takes columns before rows, the grid rows before columns; both describe the same
  // window of 30 rows.
  Renderer renderer(Charset::kUnicode, 80, 30);
  CellWriter writer(kNormal);
  Grid grid(30, 80);
  Draw(renderer, screen, writer, grid);
  // Written straight into the grid behind the renderer's back, and after the first frame, which
  // may blank the window. A scroll of the whole window would carry this text upwards.
  grid.Write(27, 0, L"below the screen", kNormal);
  for (int line = 0; line < 27; ++line) {
    Put(screen, "row " + std::to_string(line), CellColour(DosColour::kLightGrey));
    screen.CarriageReturn();
    screen.LineFeed();
    Draw(renderer, screen, writer, grid);
  }
  // Here 24 of the 27 line feeds move the cursor down and 3 scroll, so "row 3" is on top.
  EXPECT_EQ(grid.Row(0).substr(0, 6), L"row 3 ");
  EXPECT_EQ(grid.Row(23).substr(0, 7), L"row 26 ");
  EXPECT_EQ(grid.Row(27).substr(0, 16), L"below the screen");
}

TEST(CellWriter, SkipsImagesAndQueriesAndKeepsCharactersCutBetweenWrites) {
  CellWriter writer(kNormal);
  Grid grid;
  // After the erase come a DCS and an APC string, each ended by ESC and a backslash, then two CSI
  // queries and an OSC query ended by BEL. If any of their contents were taken for text, row 0
  // would not be blank.
  writer.Write("\x1b[2J\x1bPq#0;2;0;0;0~~~\x1b\\\x1b_Ga=T;AAAA\x1b\\\x1b[6n\x1b[c\x1b]11;?\x07",
               grid);
  EXPECT_EQ(grid.Row(0), std::wstring(80, L' '));
  const std::string frame = "\x1b[2;3H\xE2\x95\x94ok";  // "╔ok"
  // The cursor move takes 6 bytes, so the first 8 end after two of the three bytes of the corner.
  // The writer has to hold those two until the next call brings the third.
  writer.Write(frame.substr(0, 8), grid);
  writer.Write(frame.substr(8), grid);
  EXPECT_EQ(grid.Row(1).substr(2, 3), L"\u2554ok");
  // Nothing past the window's edge, and no wrap onto the next row.
  writer.Write("\x1b[3;78Habcdef", grid);
  EXPECT_EQ(grid.Row(2).substr(77), L"abc");
  EXPECT_EQ(grid.Row(3), std::wstring(80, L' '));
}

// What is no character by the program's UTF-8 rules (a stray byte, an
// overlong form, a surrogate) shows as U+FFFD, one cell a byte, and the text
// after it keeps its place.
TEST(CellWriter, BytesThatAreNoCharacterShowAsReplacements) {
  struct Case {
    const char* what;
    std::string bytes;
    std::wstring shown;
  };
  // The closing z shows that the text after the bad bytes lands in the right cell. In the second
  // case the first z is no continuation byte, so 0xE2 alone is replaced and both letters survive.
  const Case cases[] = {
      {"a lone continuation byte", "a\x80z", L"a\uFFFDz"},
      {"a lead byte without its continuation", "a\xE2zz", L"a\uFFFDzz"},
      {"an overlong '/'", "a\xC0\xAFz", L"a\uFFFD\uFFFDz"},
      {"a surrogate", "a\xED\xA0\x80z", L"a\uFFFD\uFFFD\uFFFDz"},
      {"beyond U+10FFFF", "a\xF4\x90\x80\x80z", L"a\uFFFD\uFFFD\uFFFD\uFFFDz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new writer for each case, so that bytes held back from one cannot run into the next.
    CellWriter writer(kNormal);
    Grid grid;
    writer.Write("\x1b[2J\x1b[H" + c.bytes, grid);
    EXPECT_EQ(grid.Row(0).substr(0, c.shown.size() + 1), c.shown + L' ');
  }
}

TEST(CellWriter, ErasesPartsOfRowsAndDrawsTheLineDrawingSet) {
  CellWriter writer(kNormal);
  Grid grid(5, 10);
  writer.Write("\x1b[2J", grid);
  for (int row = 1; row <= 5; ++row)
    writer.Write("\x1b[" + std::to_string(row) + ";1Habcdefghij", grid);
  // Each move goes to column 3 counted from 0. K clears from there to the row's end, 1K from the
  // row's start up to and including that cell, and J from there to the end of the window, so row 4
  // goes blank too.
  writer.Write("\x1b[2;4H\x1b[K\x1b[3;4H\x1b[1K\x1b[4;4H\x1b[J", grid);
  EXPECT_EQ(grid.Row(0), L"abcdefghij");
  EXPECT_EQ(grid.Row(1), L"abc       ");
  EXPECT_EQ(grid.Row(2), L"    efghij");
  EXPECT_EQ(grid.Row(3), L"abc       ");
  EXPECT_EQ(grid.Row(4), L"          ");
  // ESC ( 0 turns the six letters after it into line drawing and ESC ( B goes back to ASCII, so
  // the next q and x are plain letters. The "ij" at the end is left from the first fill.
  writer.Write("\x1b[1;1H\x1b(0lqkxmj\x1b(Bqx", grid);
  EXPECT_EQ(grid.Row(0), L"\u250c\u2500\u2510\u2502\u2514\u2518qxij");
}

TEST(CellWriter, TrueColoursTakeTheNearestConsoleColour) {
  CellWriter writer(kNormal);
  Grid grid;
  // The foreground is in the low four bits of an attribute and the background in the next four, so
  // X gets 0x1C. Index 21 of the 256 colours is pure blue, which becomes 9. The reset before Z
  // returns to the attribute the writer was made with.
  writer.Write("\x1b[38;2;250;10;10;48;2;0;0;120mX\x1b[38;5;21;48;5;15mY\x1b[0mZ\x1b[?25l", grid);
  EXPECT_EQ(grid.Attribute(0, 0), 0x0C | 0x01 << 4);  // bright red on dark blue
  EXPECT_EQ(grid.Attribute(0, 1), 0x09 | 0x0F << 4);  // bright blue on white
  EXPECT_EQ(grid.Attribute(0, 2), kNormal);
  EXPECT_FALSE(grid.cursor_shown);
  EXPECT_EQ(CellWriter::NearestColour(0, 0, 0), 0);
  EXPECT_EQ(CellWriter::NearestColour(200, 200, 200), 7);
  EXPECT_EQ(CellWriter::NearestColour(255, 255, 90), 14);
}

}  // namespace
}  // namespace qp
