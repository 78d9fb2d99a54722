#include "console/renderer.h"

#include <algorithm>

#include "console/colour.h"
#include "console/escapes.h"
#include "runtime/cp437.h"

namespace qp {

namespace {

// Re-sending a few unchanged cells is cheaper than a cursor move of about
// six bytes; longer gaps get their own run.
constexpr int kMaxBridgedGap = 3;

// The erase sequence, in cells' worth of bytes.
constexpr int kEraseCost = static_cast<int>(esc::kClearWindow.size());

// A frame longer than this moves the cursor around visibly: it is hidden
// while the frame draws.
constexpr std::size_t kHideCursorAbove = 48;

// Code 0 and 255 showed as blanks on the PC, like the space.
bool ShowsBlank(std::uint8_t ch) { return ch == ' ' || ch == 0x00 || ch == 0xFF; }

bool IsForeign(const Cell& cell) { return cell.fg == kForeignColour; }

bool HasControlByte(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

std::array<std::string, 256> BuildGlyphs(Charset charset) {
  std::array<std::string, 256> glyphs;
  for (int code = 0; code < 256; ++code) {
    const auto ch = static_cast<std::uint8_t>(code);
    std::string glyph = charset == Charset::kUnicode ? std::string(Cp437ToUtf8(ch))
                                                     : std::string(1, Cp437ToAscii(ch));
    // The terminal must never receive a control byte from a cell, whatever
    // the mapping tables say.
    if (glyph.empty() || HasControlByte(glyph)) glyph = ShowsBlank(ch) ? " " : "?";
    glyphs[code] = std::move(glyph);
  }
  glyphs[0] = " ";
  return glyphs;
}

// A front cell the window's erase left in the terminal's own background:
// never a colour of the screen model.
constexpr std::uint8_t kErasedColour = 0xFD;

// CP437's box characters, single and double, as the DEC special graphics
// character of the same shape.
char LineDrawingOf(std::uint8_t ch) {
  // Laid out by hand: a shape a line.
  // clang-format off
  switch (ch) {
    case 0xC4: case 0xCD: return 'q';  // horizontal
    case 0xB3: case 0xBA: return 'x';  // vertical
    case 0xDA: case 0xC9: case 0xD5: case 0xD6: return 'l';
    case 0xBF: case 0xBB: case 0xB8: case 0xB7: return 'k';
    case 0xC0: case 0xC8: case 0xD4: case 0xD3: return 'm';
    case 0xD9: case 0xBC: case 0xBE: case 0xBD: return 'j';
    case 0xC3: case 0xCC: case 0xC6: case 0xC7: return 't';
    case 0xB4: case 0xB9: case 0xB5: case 0xB6: return 'u';
    case 0xC2: case 0xCB: case 0xD1: case 0xD2: return 'w';
    case 0xC1: case 0xCA: case 0xCF: case 0xD0: return 'v';
    case 0xC5: case 0xCE: case 0xD7: case 0xD8: return 'n';
    default: return 0;
  }
  // clang-format on
}

constexpr std::uint8_t kDosDefaultColour = CellColour(DosColour::kLightGrey);

}  // namespace

Renderer::Renderer(Charset charset, int columns, int rows)
    : charset_(charset), glyphs_(BuildGlyphs(charset)), columns_(columns), rows_(rows) {
  front_.fill(Cell{});  // unknown: the terminal shows the shell's lines
}

int Renderer::SgrForColour(std::uint8_t fg) {
  if (fg > 15) return 39;
  return AnsiForeground(static_cast<DosColour>(fg));
}

void Renderer::Resize(int columns, int rows) {
  if (columns == columns_ && rows == rows_) return;
  columns_ = columns;
  rows_ = rows;
  Invalidate();
}

void Renderer::UseBlackPaper(bool on) {
  if (on == black_paper_) return;
  black_paper_ = on;
  Invalidate();
}

void Renderer::UseLineDrawing(bool on) {
  on = on && charset_ == Charset::kAscii;
  if (on == line_drawing_) return;
  line_drawing_ = on;
  glyphs_ = BuildGlyphs(charset_);
  line_drawing_glyph_.fill(false);
  if (on) {
    for (int code = 0; code < 256; ++code) {
      if (const char dec = LineDrawingOf(static_cast<std::uint8_t>(code))) {
        glyphs_[code] = std::string(1, dec);
        line_drawing_glyph_[code] = true;
      }
    }
  }
  Invalidate();
}

void Renderer::Invalidate() {
  front_.fill(Cell{});
  outside_dirty_ = true;
  ForgetTerminalState();
}

void Renderer::ForgetTerminalState() {
  cursor_row_ = kUnknown;
  cursor_col_ = kUnknown;
  colour_ = kUnknown;
  paper_set_ = false;
}

int Renderer::visible_rows() const { return std::clamp(rows_, 0, kRows); }
int Renderer::visible_columns() const { return std::clamp(columns_, 0, kColumns); }

void Renderer::Render(const Screen& screen, std::string& out) {
  const bool cleared = screen.clear_count() != clears_seen_;
  const std::uint64_t scrolled = screen.scroll_count() - scrolls_seen_;
  clears_seen_ = screen.clear_count();
  scrolls_seen_ = screen.scroll_count();
  if (visible_rows() == 0 || visible_columns() == 0) return;

  std::string body;
  // After a clear the front copy is only trusted if it holds no shell line
  // and nothing lies outside the screen's area; a picture left by the viewer
  // may be erased as soon as no shell line is on the screen either.
  // A clear that leaves little standing (the farewell after the menu) is
  // cheaper as an erase than as blanks over every old character.
  const bool erase = cleared ? FrontHasUnknown() || outside_dirty_ || EraseIsCheaper(screen)
                             : outside_dirty_ && !ScreenShowsForeign(screen);
  if (erase) {
    EraseWindow(body);
  } else if (!cleared && scrolled > 0) {
    // Clamped: a whole window's worth of line feeds already blanks it.
    ScrollRegion(static_cast<int>(std::min<std::uint64_t>(scrolled, visible_rows())), body);
  }
  DrawChanges(screen, body);

  std::string tail;
  // Typed echo and whatever follows the program must read as text.
  SelectLineDrawing(false, body);
  PlaceCursor(screen, tail);
  const bool hide = body.size() > kHideCursorAbove;
  if (hide) out += esc::kHideCursor;
  out += body;
  out += tail;
  if (hide) out += esc::kShowCursor;
}

void Renderer::Finish(const Screen& screen, std::string& out) {
  if (!black_paper_ || visible_rows() == 0 || visible_columns() == 0) return;
  const int first = screen.cursor_col() == 0 ? screen.cursor_row() : screen.cursor_row() + 1;
  if (first >= visible_rows()) return;
  for (int row = first; row < visible_rows(); ++row) {
    for (int col = 0; col < kColumns; ++col) {
      const Cell& cell = screen.at(row, col);
      if (IsForeign(cell) || !ShowsBlank(cell.ch)) return;
    }
  }
  out += esc::kResetAttributes;
  colour_ = kUnknown;
  paper_set_ = false;
  for (int row = first; row < visible_rows(); ++row) {
    MoveTo(row, 0, out);
    out += esc::kEraseToLineEnd;
    for (int col = 0; col < kColumns; ++col) front(row, col) = Cell{' ', kErasedColour};
  }
  PlaceCursor(screen, out);
}

bool Renderer::FrontHasUnknown() const {
  for (int row = 0; row < visible_rows(); ++row) {
    for (int col = 0; col < visible_columns(); ++col) {
      if (IsForeign(front_[row * kColumns + col])) return true;
    }
  }
  return false;
}

bool Renderer::ScreenShowsForeign(const Screen& screen) const {
  for (int row = 0; row < visible_rows(); ++row) {
    for (int col = 0; col < visible_columns(); ++col) {
      if (IsForeign(screen.at(row, col))) return true;
    }
  }
  return false;
}

bool Renderer::EraseIsCheaper(const Screen& screen) const {
  int changed = 0;  // cells a diff would send
  int shown = 0;    // cells a repaint after an erase would send
  for (int row = 0; row < visible_rows(); ++row) {
    for (int col = 0; col < visible_columns(); ++col) {
      const Cell& cell = screen.at(row, col);
      if (NeedsDraw(cell, front_[row * kColumns + col])) ++changed;
      if (black_paper_ || !ShowsBlank(cell.ch)) ++shown;
    }
  }
  return shown + kEraseCost < changed;
}

void Renderer::EraseWindow(std::string& out) {
  out += esc::kClearWindow;
  colour_ = kUnknown;
  paper_set_ = false;
  cursor_row_ = 0;
  cursor_col_ = 0;
  front_.fill(Cell{' ', kErasedColour});
  outside_dirty_ = false;
}

void Renderer::ScrollRegion(int lines, std::string& out) {
  const int bottom = visible_rows();
  // Only the screen's rows scroll: a taller window keeps its lower rows.
  // When the screen fills the window, the whole window scrolls anyway.
  const bool region = bottom < rows_;
  if (region) esc::AppendScrollRegion(1, bottom, out);
  esc::AppendCursorTo(bottom, 1, out);
  if (paper_set_) {
    // A new row takes the current background in most terminals: the black
    // would reach beyond the 80 columns.
    out += esc::kResetAttributes;
    colour_ = kUnknown;
    paper_set_ = false;
  }
  out.append(static_cast<std::size_t>(lines), '\n');
  if (region) out += esc::kResetScrollRegion;
  cursor_row_ = kUnknown;
  cursor_col_ = kUnknown;

  for (int row = 0; row < bottom; ++row) {
    for (int col = 0; col < kColumns; ++col) {
      const int from = row + lines;
      front(row, col) = from < bottom ? front_[from * kColumns + col] : Cell{' ', kErasedColour};
    }
  }
}

bool Renderer::NeedsDraw(const Cell& wanted, const Cell& shown) const {
  if (IsForeign(wanted)) return false;
  if (IsForeign(shown)) return true;
  // An erased cell is a blank on the terminal's own background.
  if (shown.fg == kErasedColour) return black_paper_ || !ShowsBlank(wanted.ch);
  if (ShowsBlank(wanted.ch) && ShowsBlank(shown.ch)) return false;
  return wanted != shown;
}

void Renderer::DrawChanges(const Screen& screen, std::string& out) {
  for (int row = 0; row < visible_rows(); ++row) {
    int col = 0;
    while (col < visible_columns()) {
      if (!NeedsDraw(screen.at(row, col), front(row, col))) {
        ++col;
        continue;
      }
      const int end = RunEnd(screen, row, col);
      DrawRun(screen, row, col, end, out);
      col = end;
    }
  }
}

// The end (exclusive) of a run starting at `start`: changed cells, and short
// gaps of unchanged ones between them, up to the window's edge.
int Renderer::RunEnd(const Screen& screen, int row, int start) const {
  const int limit = visible_columns();
  int end = start + 1;
  while (end < limit) {
    const Cell& cell = screen.at(row, end);
    if (NeedsDraw(cell, front_[row * kColumns + end])) {
      ++end;
      continue;
    }
    int next = end;
    while (next < limit && next - end < kMaxBridgedGap && !IsForeign(screen.at(row, next)) &&
           !NeedsDraw(screen.at(row, next), front_[row * kColumns + next])) {
      ++next;
    }
    if (next < limit && next - end <= kMaxBridgedGap &&
        NeedsDraw(screen.at(row, next), front_[row * kColumns + next])) {
      end = next;
      continue;
    }
    break;
  }
  return end;
}

void Renderer::DrawRun(const Screen& screen, int row, int start, int end, std::string& out) {
  MoveTo(row, start, out);
  for (int col = start; col < end; ++col) {
    const Cell& cell = screen.at(row, col);
    SetPaper(out);
    // A blank shows the same in any colour: no colour change for it.
    if (!ShowsBlank(cell.ch)) {
      SetColour(cell.fg, out);
      SelectLineDrawing(line_drawing_glyph_[cell.ch], out);
    }
    out += glyphs_[cell.ch];
    front(row, col) = cell;
  }
  cursor_col_ = end;
  // At the window's right edge the terminal holds a pending wrap; where the
  // next character would go is then the terminal's business, not ours.
  if (end >= columns_) cursor_col_ = kUnknown;
}

void Renderer::PlaceCursor(const Screen& screen, std::string& out) {
  const int row = std::min(screen.cursor_row(), visible_rows() - 1);
  const int col = std::min(screen.cursor_col(), visible_columns() - 1);
  MoveTo(row, col, out);
}

void Renderer::MoveTo(int row, int col, std::string& out) {
  if (row == cursor_row_ && col == cursor_col_) return;
  esc::AppendCursorTo(row + 1, col + 1, out);
  cursor_row_ = row;
  cursor_col_ = col;
}

void Renderer::SetPaper(std::string& out) {
  if (!black_paper_ || paper_set_) return;
  out += esc::kBlackBackground;
  paper_set_ = true;
}

void Renderer::SelectLineDrawing(bool on, std::string& out) {
  if (on == in_line_drawing_) return;
  out += on ? esc::kSelectLineDrawing : esc::kSelectAscii;
  in_line_drawing_ = on;
}

void Renderer::SetColour(std::uint8_t fg, std::string& out) {
  // On black paper the terminal's own (dark) foreground would not read.
  const int sgr = SgrForColour(black_paper_ && fg > 15 ? kDosDefaultColour : fg);
  if (sgr == colour_) return;
  esc::AppendSgr(sgr, out);
  colour_ = sgr;
}

}  // namespace qp
