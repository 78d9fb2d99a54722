// Arbitrary screens, window sizes and interruptions through the renderer,
// its output played on a small terminal model. Whatever happens, the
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

#include "runtime/cp437.h"
#include "console/renderer.h"
#include "console/screen.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

constexpr int kMaxColumns = 300;
constexpr int kMaxRows = 120;
constexpr char32_t kJunk = U'#';  // what someone else left on the terminal

// The terminal as far as the renderer may use it: a grid of glyphs, a pen
// colour (SGR foreground), a cursor with the pending-wrap state, a scroll
// region, cursor visibility.
class TerminalModel {
 public:
  void Resize(int columns, int rows) {
    columns_ = std::max(columns, 0);
    rows_ = std::max(rows, 0);
    grid_.assign(static_cast<std::size_t>(columns_ * rows_), kJunk);
    fg_.assign(grid_.size(), 39);
    top_ = 0;
    bottom_ = rows_ - 1;
    row_ = col_ = 0;
  }
  void Scribble() { std::fill(grid_.begin(), grid_.end(), kJunk); }
  void Disturb(int row, int col, int pen) {
    row_ = rows_ > 0 ? row % rows_ : 0;
    col_ = columns_ > 0 ? col % columns_ : 0;
    pen_ = pen;
  }

  void Play(std::string_view out) {
    std::size_t i = 0;
    while (i < out.size()) {
      const auto byte = static_cast<std::uint8_t>(out[i]);
      if (byte == 0x1b) {
        i = Escape(out, i + 1);
      } else if (byte == '\r') {
        col_ = 0;
        ++i;
      } else if (byte == '\n') {
        LineFeed();
        ++i;
      } else {
        Check(byte >= 0x20 && byte != 0x7f);  // no other control byte
        i = Glyph(out, i);
      }
    }
  }

  char32_t at(int row, int col) const { return grid_[Index(row, col)]; }
  int fg_at(int row, int col) const { return fg_[Index(row, col)]; }
  int row() const { return row_; }
  int col() const { return col_; }
  bool cursor_visible() const { return cursor_visible_; }

 private:
  std::size_t Index(int row, int col) const { return static_cast<std::size_t>(row * columns_ + col); }

  // One CSI or ESC 7 / ESC 8; returns the index after it.
  std::size_t Escape(std::string_view out, std::size_t i) {
    Check(i < out.size());
    if (out[i] == '7' || out[i] == '8') {
      if (out[i] == '7') {
        saved_row_ = row_;
        saved_col_ = col_;
      } else {
        row_ = saved_row_;
        col_ = saved_col_;
      }
      return i + 1;
    }
    Check(out[i] == '[');
    ++i;
    bool private_mode = false;
    if (i < out.size() && out[i] == '?') {
      private_mode = true;
      ++i;
    }
    std::vector<int> params(1, -1);
    while (i < out.size() && ((out[i] >= '0' && out[i] <= '9') || out[i] == ';')) {
      if (out[i] == ';') {
        params.push_back(-1);
      } else {
        params.back() = std::max(params.back(), 0) * 10 + (out[i] - '0');
        Check(params.back() < 100000);
      }
      ++i;
    }
    Check(i < out.size());
    const char final = out[i];
    auto param = [&](std::size_t k, int fallback) {
      return k < params.size() && params[k] >= 0 ? params[k] : fallback;
    };
    if (private_mode) {
      Check(params.size() == 1 && params[0] == 25 && (final == 'h' || final == 'l'));
      cursor_visible_ = final == 'h';
      return i + 1;
    }
    switch (final) {
      case 'H': {  // the window's own cells only
        const int row = param(0, 1);
        const int col = param(1, 1);
        Check(params.size() <= 2 && row >= 1 && col >= 1 && row <= rows_ && col <= columns_);
        row_ = row - 1;
        col_ = col - 1;
        break;
      }
      case 'J':
        Check(param(0, 0) == 2);
        for (std::size_t k = 0; k < grid_.size(); ++k) {
          grid_[k] = U' ';
          fg_[k] = 39;
        }
        break;
      case 'm':
        for (std::size_t k = 0; k < params.size(); ++k) {
          const int p = param(k, 0);
          // Foreground colours only: the background stays the terminal's.
          Check(p == 0 || p == 39 || (p >= 30 && p <= 37) || (p >= 90 && p <= 97));
          pen_ = p == 0 ? 39 : p;
        }
        break;
      case 'r': {
        const int top = param(0, 1);
        const int bottom = param(1, rows_);
        Check(top >= 1 && top < bottom && bottom <= rows_);
        top_ = top - 1;
        bottom_ = bottom - 1;
        row_ = col_ = 0;  // DECSTBM homes the cursor
        break;
      }
      default:
        Check(false);  // nothing else is needed
    }
    return i + 1;
  }

  void LineFeed() {
    if (row_ == bottom_) {
      for (int r = top_; r < bottom_; ++r) {
        for (int c = 0; c < columns_; ++c) {
          grid_[Index(r, c)] = grid_[Index(r + 1, c)];
          fg_[Index(r, c)] = fg_[Index(r + 1, c)];
        }
      }
      for (int c = 0; c < columns_; ++c) {
        grid_[Index(bottom_, c)] = U' ';
        fg_[Index(bottom_, c)] = 39;
      }
    } else if (row_ < rows_ - 1) {
      ++row_;
    }
    col_ = std::min(col_, columns_ - 1);
  }

  // One UTF-8 character: valid, no C1 control, written inside the window
  // and the screen, never where the terminal would wrap first.
  std::size_t Glyph(std::string_view out, std::size_t i) {
    const auto lead = static_cast<std::uint8_t>(out[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    Check(length > 0 && i + length <= out.size());
    char32_t value = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<std::uint8_t>(out[i + k]);
      Check((next & 0xC0) == 0x80);
      value = (value << 6) | (next & 0x3F);
    }
    constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    Check(value >= kMinimum[length] && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF));
    Check(!(value >= 0x80 && value <= 0x9F));
    Check(row_ < std::min(rows_, qp::kRows) && col_ < std::min(columns_, qp::kColumns));
    grid_[Index(row_, col_)] = value;
    fg_[Index(row_, col_)] = pen_;
    ++col_;  // at the edge: the pending wrap, which no glyph may follow
    return i + length;
  }

  int columns_ = 0;
  int rows_ = 0;
  std::vector<char32_t> grid_;
  std::vector<int> fg_;
  int row_ = 0;
  int col_ = 0;
  int saved_row_ = 0;
  int saved_col_ = 0;
  int top_ = 0;
  int bottom_ = -1;
  int pen_ = 39;
  bool cursor_visible_ = true;
};

bool IsBlank(std::uint8_t ch) { return ch == ' ' || ch == 0x00 || ch == 0xFF; }

// The character a cell's code goes out as.
char32_t GlyphOf(std::uint8_t ch, qp::Charset charset) {
  if (charset == qp::Charset::kAscii) return static_cast<unsigned char>(qp::Cp437ToAscii(ch));
  return qp::Cp437ToUnicode(ch);
}

// After a frame the terminal shows every cell the program owns.
void CheckFrame(const TerminalModel& terminal, const qp::Screen& screen, int columns, int rows,
                qp::Charset charset) {
  const int visible_rows = std::clamp(rows, 0, qp::kRows);
  const int visible_columns = std::clamp(columns, 0, qp::kColumns);
  if (visible_rows == 0 || visible_columns == 0) return;
  for (int r = 0; r < visible_rows; ++r) {
    for (int c = 0; c < visible_columns; ++c) {
      const qp::Cell& cell = screen.at(r, c);
      if (cell.fg == qp::kForeignColour) continue;  // the shell's, never drawn
      const char32_t shown = terminal.at(r, c);
      const char32_t wanted = GlyphOf(cell.ch, charset);
      if (IsBlank(cell.ch)) {
        // Blanks look alike, so any blank will do (255 may have gone out
        // as its own no-break space).
        Check(shown == U' ' || shown == GlyphOf(0x00, charset) || shown == GlyphOf(0xFF, charset));
        continue;
      }
      // A glyph the table cannot send safely shows as a stand-in.
      Check(shown == wanted || shown == U'?');
      Check(terminal.fg_at(r, c) == qp::Renderer::SgrForColour(cell.fg));
    }
  }
  Check(terminal.cursor_visible());
  Check(terminal.row() == std::min(screen.cursor_row(), visible_rows - 1));
  Check(terminal.col() == std::min(screen.cursor_col(), visible_columns - 1));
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
  const qp::Charset charset = in.Next() & 1 ? qp::Charset::kAscii : qp::Charset::kUnicode;
  int columns = 80;
  int rows = 25;
  qp::Renderer renderer(charset, columns, rows);
  qp::Screen screen;
  TerminalModel terminal;
  terminal.Resize(columns, rows);
  std::string out;
  auto render = [&] {
    out.clear();
    renderer.Render(screen, out);
    if (std::clamp(rows, 0, qp::kRows) == 0 || std::clamp(columns, 0, qp::kColumns) == 0) {
      Check(out.empty());
    }
    terminal.Play(out);
    CheckFrame(terminal, screen, columns, rows, charset);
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
