// A strict little terminal for the renderer's output: it interprets exactly
// the sequences the renderer may send and records every fault a real
// terminal would turn into a mess (a control byte, broken UTF-8, text that
// would auto-wrap or lands outside the 80x25 screen, a cursor move outside
// the window, an unknown sequence). The unit tests read its faults as
// expectations, the fuzzer aborts on the first. Header-only: the fuzz
// targets link no test library.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen.h"
#include "runtime/utf8.h"

namespace qp::test {

class TerminalModel {
 public:
  struct Glyph {
    std::string text = " ";
    int sgr = 39;
    int background = 49;        // SGR 40 (black) or 49 (the terminal's own)
    bool line_drawing = false;  // printed with G0 the DEC graphics set
  };

  TerminalModel(int columns, int rows) { Resize(columns, rows); }

  // The window took a new size; what it showed is gone.
  void Resize(int columns, int rows) {
    columns_ = std::max(columns, 0);
    rows_ = std::max(rows, 0);
    grid_.assign(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), Glyph{});
    top_ = 0;
    bottom_ = rows_ - 1;
    row_ = col_ = 0;
    pending_wrap_ = false;
  }

  // What the shell left on screen before the program started.
  void FillRow(int row, const std::string& text) {
    for (int col = 0; col < columns_; ++col) {
      at(row, col).text = std::string(1, text[static_cast<std::size_t>(col) % text.size()]);
    }
  }
  // Someone else covered the whole window (a picture, another program).
  void Scribble(char ch = '#') {
    for (Glyph& glyph : grid_) glyph = Glyph{std::string(1, ch)};
  }
  // Someone else wrote to the terminal: the cursor and the pen moved.
  void Disturb(int row, int col, int sgr) {
    row_ = rows_ > 0 ? row % rows_ : 0;
    col_ = columns_ > 0 ? col % columns_ : 0;
    sgr_ = sgr;
    pending_wrap_ = false;
  }

  void Feed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) i = Step(bytes, i);
  }

  Glyph& at(int row, int col) { return grid_[Index(row, col)]; }
  const Glyph& at(int row, int col) const { return grid_[Index(row, col)]; }
  std::string RowText(int row) const {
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
  std::size_t Index(int row, int col) const {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
           static_cast<std::size_t>(col);
  }

  std::size_t Step(std::string_view bytes, std::size_t i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte == 0x1b) return Escape(bytes, i + 1);
    if (byte == '\n') {
      LineFeed();
      return i + 1;
    }
    if (byte == '\r') {
      col_ = 0;
      pending_wrap_ = false;
      return i + 1;
    }
    if (byte < 0x20 || byte == 0x7f) {
      faults_.push_back("control byte " + std::to_string(byte));
      return i + 1;
    }
    return Character(bytes, i);
  }

  // One UTF-8 character: valid, and no C1 control.
  std::size_t Character(std::string_view bytes, std::size_t i) {
    const std::optional<Utf8Lead> lead = Utf8LeadOf(static_cast<std::uint8_t>(bytes[i]));
    const std::size_t length = lead ? static_cast<std::size_t>(lead->continuation_bytes) + 1 : 1;
    if (!lead || i + length > bytes.size()) {
      faults_.push_back("invalid UTF-8");
      return std::min(i + length, bytes.size());
    }
    char32_t value = lead->bits;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<std::uint8_t>(bytes[i + k]);
      if (!IsUtf8Continuation(next)) {
        faults_.push_back("invalid UTF-8");
        return i + k;
      }
      value = AddUtf8Continuation(value, next);
    }
    if (!IsUtf8Character(value, *lead)) faults_.push_back("invalid UTF-8");
    if (value >= 0x80 && value <= 0x9F) faults_.push_back("C1 control");
    Print(std::string(bytes.substr(i, length)));
    return i + length;
  }

  std::size_t Escape(std::string_view bytes, std::size_t i) {
    if (i >= bytes.size()) {
      faults_.push_back("ESC at the end");
      return i;
    }
    if (bytes[i] == '7') {
      saved_row_ = row_;
      saved_col_ = col_;
      return i + 1;
    }
    if (bytes[i] == '8') {
      row_ = saved_row_;
      col_ = saved_col_;
      pending_wrap_ = false;
      return i + 1;
    }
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
    // -1: a parameter left out.
    std::vector<int> params{-1};
    while (i < bytes.size() &&
           (std::isdigit(static_cast<unsigned char>(bytes[i])) || bytes[i] == ';')) {
      if (bytes[i] == ';') {
        params.push_back(-1);
      } else if (params.back() >= 100000) {
        faults_.push_back("parameter too large");
      } else {
        params.back() = std::max(params.back(), 0) * 10 + (bytes[i] - '0');
      }
      ++i;
    }
    if (i >= bytes.size()) {
      faults_.push_back("unfinished CSI");
      return i;
    }
    Control(bytes[i], private_mode, params);
    return i + 1;
  }

  void Control(char final, bool private_mode, const std::vector<int>& params) {
    auto param = [&](std::size_t n, int fallback) {
      return n < params.size() && params[n] >= 0 ? params[n] : fallback;
    };
    const bool any_param = params.size() > 1 || params[0] >= 0;
    if (private_mode) {
      if (params.size() == 1 && params[0] == 25 && (final == 'l' || final == 'h')) {
        cursor_shown_ = final == 'h';
      } else {
        faults_.push_back("unknown private mode");
      }
    } else if (final == 'H') {
      const int row = param(0, 1), col = param(1, 1);
      if (params.size() > 2 || row < 1 || col < 1) faults_.push_back("bad cursor address");
      if (row > rows_ || col > columns_) faults_.push_back("cursor moved outside the window");
      row_ = std::clamp(row, 1, std::max(rows_, 1)) - 1;
      col_ = std::clamp(col, 1, std::max(columns_, 1)) - 1;
      pending_wrap_ = false;
    } else if (final == 'J' && (param(0, 0) == 2 || param(0, 0) == 0)) {
      // An erase fills with the current background, as terminals do.
      const std::size_t from = param(0, 0) == 2 ? 0 : Index(row_, col_);
      for (std::size_t at = from; at < grid_.size(); ++at)
        grid_[at] = Glyph{" ", sgr_, background_};
      ++erases_;
      if (param(0, 0) == 2 || (row_ == 0 && col_ == 0)) ++erases_into_history_;
    } else if (final == 'B') {
      row_ = std::min(row_ + param(0, 1), rows_ - 1);
      pending_wrap_ = false;
    } else if (final == 'K' && (param(0, 0) == 2 || param(0, 0) == 0)) {
      for (int col = param(0, 0) == 2 ? 0 : col_; col < columns_; ++col) {
        at(row_, col) = Glyph{" ", sgr_, background_};
      }
    } else if (final == 'm') {
      for (std::size_t n = 0; n < params.size(); ++n) Sgr(param(n, 0));
    } else if (final == 'r') {
      top_ = any_param ? param(0, 1) - 1 : 0;
      bottom_ = any_param ? param(1, rows_) - 1 : rows_ - 1;
      if (top_ < 0 || bottom_ >= rows_ || top_ >= bottom_) faults_.push_back("bad scroll region");
      row_ = col_ = 0;  // DECSTBM homes the cursor
      pending_wrap_ = false;
    } else {
      faults_.push_back(std::string("unknown CSI ") + final);
    }
  }

  void Sgr(int value) {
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

  void LineFeed() {
    pending_wrap_ = false;
    if (row_ == bottom_) {
      for (int row = top_; row < bottom_; ++row) {
        for (int col = 0; col < columns_; ++col) at(row, col) = at(row + 1, col);
      }
      // The new row takes the current background, as terminals do.
      for (int col = 0; col < columns_; ++col) {
        Glyph blank;
        blank.background = background_;
        at(bottom_, col) = blank;
      }
    } else if (row_ < rows_ - 1) {
      ++row_;
    }
  }

  void Print(const std::string& glyph) {
    if (pending_wrap_) faults_.push_back("text would auto-wrap");
    if (row_ >= std::min(rows_, kRows) || col_ >= std::min(columns_, kColumns)) {
      faults_.push_back("text outside the screen");
      return;
    }
    at(row_, col_) = Glyph{glyph, sgr_, background_, line_drawing_};
    if (col_ == columns_ - 1) {
      pending_wrap_ = true;
    } else {
      ++col_;
    }
  }

  int columns_ = 0, rows_ = 0;
  std::vector<Glyph> grid_;
  std::vector<std::string> faults_;
  int row_ = 0, col_ = 0;
  int saved_row_ = 0, saved_col_ = 0;
  int top_ = 0, bottom_ = 0;
  int sgr_ = 39;
  int background_ = 49;
  bool line_drawing_ = false;
  int erases_ = 0;
  int erases_into_history_ = 0;
  bool pending_wrap_ = false;
  bool cursor_shown_ = true;
};

}  // namespace qp::test
