// Mirrors the 80x25 screen model onto a terminal window, sending only what
// changed.
//
// The renderer keeps a front copy of what the terminal shows and, on each
// Render, appends the bytes that bring the terminal up to date to one string
// (the caller writes it with one write, so a frame never tears). It does no
// I/O of its own, which keeps it testable byte for byte.
//
// What it relies on and guarantees:
//  * the screen sits at the window's top-left; whatever lies beyond the
//    window's width or height is not drawn, and no text ever reaches the
//    window's last column followed by more text, so the terminal never
//    auto-wraps or scrolls on its own;
//  * cells the program never wrote (kForeignColour) show the shell's lines
//    from before the start and are never drawn over; when the screen
//    scrolls, the terminal region scrolls too, so those lines move with the
//    text as they did under DOS;
//  * the background is the terminal's own, or DOS black on a terminal whose
//    own is light (where light grey, yellow and white would not read); a
//    blank looks the same in every colour: blanks compare equal, which makes
//    a menu redrawn after ClearScreen cost next to nothing;
//  * every glyph is printable UTF-8 (or ASCII): no cell can send a control
//    byte.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/screen.h"

namespace qp {

enum class Charset {
  kUnicode,  // CP437 shown through its Unicode glyphs, sent as UTF-8
  kAscii,    // a locale without UTF-8: plain ASCII stand-ins
};

class Renderer {
 public:
  explicit Renderer(Charset charset, int columns = kColumns, int rows = kRows);

  // The window's size in cells. A change means the terminal may have moved
  // or cut what it showed: the next Render repaints.
  void Resize(int columns, int rows);
  int columns() const { return columns_; }
  int rows() const { return rows_; }

  // The terminal shows something else now (the viewer's picture, a resize,
  // a return from being stopped): the next Render repaints every cell the
  // program owns, erasing the window first when no shell line is on screen.
  void Invalidate();

  // Someone else wrote to the terminal (raw image data, echoed input): its
  // cursor position and colour are no longer known.
  void ForgetTerminalState();

  // The cells the program owns drawn on DOS black, the terminal's default
  // foreground shown as the DOS default (light grey): for a light terminal.
  void UseBlackPaper(bool on);
  // Frame characters from the DEC special graphics set, where the character
  // set has none of its own (ASCII): single lines, closer to the double-line
  // box than ASCII stand-ins.
  void UseLineDrawing(bool on);

  // Appends what brings the terminal up to date with `screen`, ending with
  // the cursor at the screen's cursor (clamped into the window).
  void Render(const Screen& screen, std::string& out);

  // At the end, after the last Render: on black paper, the blank rows from
  // the cursor down go back to the terminal's own background, so what the
  // shell writes next reads as it did before. Rows holding anything (or
  // the shell's own lines) are left as they are.
  void Finish(const Screen& screen, std::string& out);

  // The SGR parameter of a cell colour: 30..37 and 90..97 for the 16 DOS
  // colours (whose order differs from ANSI), 39 for the terminal's default.
  static int SgrForColour(std::uint8_t fg);

 private:
  static constexpr int kUnknown = -1;

  int visible_rows() const;
  int visible_columns() const;
  Cell& front(int row, int col) { return front_[row * kColumns + col]; }

  bool FrontHasUnknown() const;
  bool ScreenShowsForeign(const Screen& screen) const;
  bool EraseIsCheaper(const Screen& screen) const;
  void EraseWindow(std::string& out);
  void ScrollRegion(int lines, std::string& out);
  void DrawChanges(const Screen& screen, std::string& out);
  int RunEnd(const Screen& screen, int row, int start) const;
  void DrawRun(const Screen& screen, int row, int start, int end, std::string& out);
  void PlaceCursor(const Screen& screen, std::string& out);
  void MoveTo(int row, int col, std::string& out);
  void SetColour(std::uint8_t fg, std::string& out);
  void SetPaper(std::string& out);
  void SelectLineDrawing(bool on, std::string& out);
  bool NeedsDraw(const Cell& wanted, const Cell& shown) const;

  Charset charset_;
  std::array<std::string, 256> glyphs_;         // built once per charset
  std::array<bool, 256> line_drawing_glyph_{};  // glyphs_ holds a DEC graphics character
  bool black_paper_ = false;
  bool line_drawing_ = false;
  std::array<Cell, kColumns * kRows> front_;
  int columns_;
  int rows_;
  std::uint64_t clears_seen_ = 0;
  std::uint64_t scrolls_seen_ = 0;
  // Something may be shown outside the 80x25 area (the shell's long lines,
  // a picture): the next erase must cover the whole window.
  bool outside_dirty_ = true;
  int cursor_row_ = kUnknown;  // where the terminal's cursor is, if known
  int cursor_col_ = kUnknown;
  int colour_ = kUnknown;         // the SGR foreground in effect, if known
  bool paper_set_ = false;        // the black background is in effect
  bool in_line_drawing_ = false;  // G0 is the DEC graphics set (only within a Render)
};

}  // namespace qp
