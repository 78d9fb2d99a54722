// The renderer's frames drawn through the console's cell functions, for a
// console that takes the virtual-terminal flag but shows the sequences as
// text (Wine's). The frames use a small part of the VT language (cursor
// moves, colours, erasing the window, a scroll region, line feeds, the
// cursor's visibility, the DEC line-drawing set); this reads that part and draws each text run at
// its cell with its colour. Everything else (image data, queries) is skipped: such a console
// answers no query and shows no image.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qp {

// What the writer draws with: the window's cells, rows and columns from 0.
// A console attribute is its 16-colour foreground and background.
class ConsoleCells {
 public:
  virtual ~ConsoleCells() = default;
  virtual int rows() const = 0;
  virtual int columns() const = 0;
  virtual void Write(int row, int col, std::wstring_view text, std::uint16_t attribute) = 0;
  // Every cell of the window blank in `attribute`.
  virtual void Erase(std::uint16_t attribute) = 0;
  // Rows top..bottom move up one; the bottom row blank in `attribute`.
  virtual void ScrollUp(int top, int bottom, std::uint16_t attribute) = 0;
  virtual void PlaceCursor(int row, int col) = 0;
  virtual void ShowCursor(bool shown) = 0;
};

class CellWriter {
 public:
  // `normal`: the attribute the console had at start, which "default
  // colours" stand for.
  explicit CellWriter(std::uint16_t normal) : normal_(normal), attribute_(normal) {}

  // Draws one frame (or a part of one: a sequence cut at the end carries on
  // in the next call).
  void Write(std::string_view utf8, ConsoleCells& cells);

  // The 16-colour console attribute nearest a 24-bit colour.
  static std::uint16_t NearestColour(int red, int green, int blue);

 private:
  enum class State { kText, kEscape, kCharset, kCsi, kString, kStringEscape };

  void Text(char32_t ch);
  void FlushRun(ConsoleCells& cells);
  void Control(char final_byte, ConsoleCells& cells);
  void Sgr();
  void LineFeed(ConsoleCells& cells);
  void Blank(int row, int from, int to, ConsoleCells& cells);
  void Clamp(const ConsoleCells& cells);

  std::uint16_t normal_;
  std::uint16_t attribute_;
  State state_ = State::kText;
  std::string parameters_;  // of the sequence being read
  std::string utf8_;        // an unfinished character
  std::wstring run_;        // text at run_row_/run_col_ not written yet
  int run_row_ = 0;
  int run_col_ = 0;
  int row_ = 0;
  int col_ = 0;
  int saved_row_ = 0;
  int saved_col_ = 0;
  int top_ = 0;
  int bottom_ = -1;                       // -1: the window's last row
  bool line_drawing_ = false;             // G0 is the DEC graphics set
  bool line_drawing_pending_g0_ = false;  // the set being designated is G0
};

}  // namespace qp
