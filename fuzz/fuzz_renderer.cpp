// Arbitrary screens, window sizes and interruptions through the renderer,
// on the terminal's own background or on black paper, with Unicode, ASCII
// or line-drawing frames, its output played on a small terminal model. Whatever happens, the
// renderer sends no control byte but ESC, CR and LF, only the sequences it
// is known to need, never writes outside the window or the 80x25 screen,
// never leaves the terminal wrapping on its own, and after every frame the
// terminal shows exactly the cells the program owns, in their colours, with
// the cursor where the screen has it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "console/colour.h"
#include "console/renderer.h"
#include "console/screen.h"
#include "runtime/cp437.h"
#include "support/terminal_model.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

constexpr int kMaxColumns = 300;
constexpr int kMaxRows = 120;
using qp::test::TerminalModel;

bool IsBlank(std::uint8_t ch) { return ch == ' ' || ch == 0x00 || ch == 0xFF; }

struct Look {
  qp::Charset charset = qp::Charset::kUnicode;
  bool black_paper = false;
  bool line_drawing = false;  // asked for; only ASCII uses it
};

// The DEC graphics character the renderer draws a box character with, or 0.
char LineDrawingOf(std::uint8_t ch) {
  const std::string_view from =
      "\xC4\xCD\xB3\xBA\xDA\xC9\xD5\xD6\xBF\xBB\xB8\xB7\xC0\xC8\xD4\xD3"
      "\xD9\xBC\xBE\xBD\xC3\xCC\xC6\xC7\xB4\xB9\xB5\xB6\xC2\xCB\xD1\xD2"
      "\xC1\xCA\xCF\xD0\xC5\xCE\xD7\xD8";
  const std::string_view to = "qqxxllllkkkkmmmmjjjjttttuuuuwwwwvvvvnnnn";
  const std::size_t at = from.find(static_cast<char>(ch));
  return at == std::string_view::npos ? 0 : to[at];
}

// What a cell's code goes out as.
std::string GlyphOf(std::uint8_t ch, const Look& look) {
  if (look.charset == qp::Charset::kAscii) {
    if (look.line_drawing && LineDrawingOf(ch) != 0) return std::string(1, LineDrawingOf(ch));
    return std::string(1, qp::Cp437ToAscii(ch));
  }
  return std::string(qp::Cp437ToUtf8(ch));
}

// After a frame the terminal saw nothing it would turn into a mess, and
// shows every cell the program owns.
void CheckFrame(const TerminalModel& terminal, const qp::Screen& screen, int columns, int rows,
                const Look& look) {
  Check(terminal.faults().empty());
  // Whatever comes next (typed echo, the shell) is text again.
  Check(!terminal.in_line_drawing());
  const int visible_rows = std::clamp(rows, 0, qp::kRows);
  const int visible_columns = std::clamp(columns, 0, qp::kColumns);
  if (visible_rows == 0 || visible_columns == 0) return;
  for (int r = 0; r < visible_rows; ++r) {
    for (int c = 0; c < visible_columns; ++c) {
      const qp::Cell& cell = screen.at(r, c);
      if (cell.fg == qp::kForeignColour) continue;  // the shell's, never drawn
      const TerminalModel::Glyph& shown = terminal.at(r, c);
      // The background stays the terminal's own, or black paper under every
      // cell of the program's.
      Check(shown.background == (look.black_paper ? 40 : 49));
      if (IsBlank(cell.ch)) {
        // Blanks look alike, so any blank will do (255 may have gone out
        // as its own no-break space).
        Check(shown.text == " " || shown.text == GlyphOf(0x00, look) ||
              shown.text == GlyphOf(0xFF, look));
        continue;
      }
      // A glyph the table cannot send safely shows as a stand-in.
      Check(shown.text == GlyphOf(cell.ch, look) || shown.text == "?");
      const bool dec =
          look.charset == qp::Charset::kAscii && look.line_drawing && LineDrawingOf(cell.ch) != 0;
      Check(shown.line_drawing == dec);
      // On black paper the terminal's own foreground shows as DOS light grey.
      const std::uint8_t fg =
          look.black_paper && cell.fg > 15 ? qp::CellColour(qp::DosColour::kLightGrey) : cell.fg;
      Check(shown.sgr == qp::Renderer::SgrForColour(fg));
    }
  }
  Check(terminal.cursor_shown());
  Check(terminal.cursor_row() == std::min(screen.cursor_row(), visible_rows - 1));
  Check(terminal.cursor_col() == std::min(screen.cursor_col(), visible_columns - 1));
}

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return pos_ >= size_; }
  std::uint8_t Next() { return pos_ < size_ ? data_[pos_++] : 0; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

std::uint8_t Colour(std::uint8_t byte) {
  const int c = byte % 17;
  return c == 16 ? qp::kDefaultColour : static_cast<std::uint8_t>(c);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const std::uint8_t first = in.Next();
  Look look;
  look.charset = first & 1 ? qp::Charset::kAscii : qp::Charset::kUnicode;
  look.black_paper = (first & 2) != 0;
  look.line_drawing = (first & 4) != 0;
  const qp::Charset charset = look.charset;
  int columns = 80;
  int rows = 25;
  qp::Renderer renderer(charset, columns, rows);
  renderer.UseBlackPaper(look.black_paper);
  renderer.UseLineDrawing(look.line_drawing);
  qp::Screen screen;
  TerminalModel terminal(columns, rows);
  terminal.Scribble();
  std::string out;
  auto render = [&] {
    out.clear();
    renderer.Render(screen, out);
    if (std::clamp(rows, 0, qp::kRows) == 0 || std::clamp(columns, 0, qp::kColumns) == 0) {
      Check(out.empty());
    }
    terminal.Feed(out);
    CheckFrame(terminal, screen, columns, rows, look);
  };

  while (!in.empty()) {
    switch (in.Next() % 11) {
      case 0: {
        const std::uint8_t ch = in.Next();
        screen.Put(ch, Colour(in.Next()));
        break;
      }
      case 1:
        screen.CarriageReturn();
        break;
      case 2:
        screen.LineFeed();
        break;
      case 3:
        screen.Back();
        break;
      case 4:
        screen.Clear(Colour(in.Next()));
        break;
      case 5: {
        const int row = in.Next();
        screen.SetCursor(row, in.Next());
        break;
      }
      case 6: {  // the window changes size, and the terminal cuts what it shows
        const int new_columns = (in.Next() | in.Next() << 8) % (kMaxColumns + 1);
        const int new_rows = in.Next() % (kMaxRows + 1);
        if (new_columns == columns && new_rows == rows) break;
        columns = new_columns;
        rows = new_rows;
        renderer.Resize(columns, rows);
        terminal.Resize(columns, rows);
        terminal.Scribble();
        break;
      }
      case 7:
        renderer.Invalidate();
        terminal.Scribble();
        break;
      case 8: {
        renderer.ForgetTerminalState();
        const int row = in.Next();
        const int col = in.Next();
        terminal.Disturb(row, col, 30 + in.Next() % 8);
        break;
      }
      case 9:
        render();
        break;
      case 10: {  // a long text: wraps and scrolls
        const std::uint8_t ch = in.Next();
        const std::uint8_t fg = Colour(in.Next());
        const int count = in.Next() * 8;
        for (int k = 0; k < count; ++k) screen.Put(ch, fg);
        break;
      }
    }
  }
  render();
  return 0;
}
