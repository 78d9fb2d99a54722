/*
 * Turns a stream of UTF-8 text and terminal sequences into writes to single cells. Write decodes
 * the bytes and feeds each character to a state machine: printable text gathers in a run, while a
 * finished control sequence goes to Control, which moves the cursor, blanks cells or hands colours
 * to Sgr. An escape or a control character flushes the run first, so a run lies on one row and has
 * one attribute. Parser state, cursor, colours and scroll region persist between calls, so the
 * parts of a frame must reach the same writer in order.
 */
#include "platform/windows/cell_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <vector>

#include "runtime/utf8.h"

namespace qp {

namespace {

constexpr std::uint16_t kBlue = 1, kGreen = 2, kRed = 4, kBright = 8;
// The foreground sits in the low four bits, the background in the next four: 0x1F is bright white
// on blue.
constexpr std::uint16_t kForeground = 0x0F, kBackground = 0xF0;

// The console's 16 colours as the classic console palette shows them.
// Laid out by hand: four colours a row.
// clang-format off
constexpr std::array<std::array<int, 3>, 16> kConsoleColours = {{
    {0, 0, 0},       {0, 0, 128},   {0, 128, 0},   {0, 128, 128},
    {128, 0, 0},     {128, 0, 128}, {128, 128, 0}, {192, 192, 192},
    {128, 128, 128}, {0, 0, 255},   {0, 255, 0},   {0, 255, 255},
    {255, 0, 0},     {255, 0, 255}, {255, 255, 0}, {255, 255, 255},
}};
// clang-format on

// ANSI numbers its colours red = 1, green = 2, blue = 4; the console the
// other way round.
std::uint16_t FromAnsi(int index) {
  // Only red and blue trade places: index 1 (red) gives 4, index 6 (green and blue) gives 2 | 1 =
  // 3.
  std::uint16_t colour = 0;
  if (index & 1) colour |= kRed;
  if (index & 2) colour |= kGreen;
  if (index & 4) colour |= kBlue;
  if (index & 8) colour |= kBright;
  return colour;
}

// One of the 256 indexed colours as RGB (the 6x6x6 cube and the greys).
std::array<int, 3> IndexedColour(int index) {
  // Callers handle indexes below 16 themselves and cap the rest at 255, so the greys run from 8 to
  // 238.
  if (index >= 232) {
    const int grey = 8 + 10 * (index - 232);
    return {grey, grey, grey};
  }
  // Index 208 gives cube 192, so levels 5, 2 and 0, which are 255, 135 and 0.
  const int cube = index - 16;
  auto level = [](int v) { return v == 0 ? 0 : 55 + 40 * v; };
  return {level(cube / 36), level(cube / 6 % 6), level(cube % 6)};
}

// The DEC special graphics set over 0x5F..0x7E, as the frames' corners and
// lines use it.
char32_t LineDrawing(char32_t ch) {
  // One entry for each code from 0x5F to 0x7E, in order: 'q' (0x71) is entry 18, the horizontal
  // line U+2500.
  static constexpr char32_t kGlyphs[] = {
      U'\u00a0', U'\u25c6', U'\u2592', U'\u2409', U'\u240c', U'\u240d', U'\u240a', U'\u00b0',
      U'\u00b1', U'\u2424', U'\u240b', U'\u2518', U'\u2510', U'\u250c', U'\u2514', U'\u253c',
      U'\u23ba', U'\u23bb', U'\u2500', U'\u23bc', U'\u23bd', U'\u251c', U'\u2524', U'\u2534',
      U'\u252c', U'\u2502', U'\u2264', U'\u2265', U'\u03c0', U'\u2260', U'\u00a3', U'\u00b7'};
  return ch >= 0x5F && ch <= 0x7E ? kGlyphs[ch - 0x5F] : ch;
}

// Splits at ';' and ':' alike. The result has at least one entry, which is why Control may read
// numbers[0] unchecked. A field that is empty or does not parse stays 0, so "1;;5" gives 1, 0, 5.
std::vector<int> Numbers(std::string_view parameters) {
  std::vector<int> numbers;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = std::min(parameters.find_first_of(";:", start), parameters.size());
    int value = 0;
    std::from_chars(parameters.data() + start, parameters.data() + end, value);
    numbers.push_back(std::clamp(value, 0, 9999));
    if (end >= parameters.size()) return numbers;
    start = end + 1;
  }
}

// A zero counts as missing, so a cursor move with 0 still goes one cell.
int Parameter(const std::vector<int>& numbers, std::size_t i, int fallback) {
  return i < numbers.size() && numbers[i] > 0 ? numbers[i] : fallback;
}

// Invalid UTF-8 shows as U+FFFD; a character cut off at the end waits in
// `pending` for the next call.
std::u32string DecodeUtf8(std::string& pending, std::string_view more) {
  std::string text = pending + std::string(more);
  pending.clear();
  std::u32string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::optional<Utf8Lead> lead = Utf8LeadOf(static_cast<std::uint8_t>(text[i]));
    if (!lead) {
      out += U'\uFFFD';
      ++i;
      continue;
    }
    const std::size_t length = 1 + static_cast<std::size_t>(lead->continuation_bytes);
    // The lead byte promises more bytes than have arrived: keep them all for the next call instead
    // of showing a broken character.
    if (i + length > text.size()) {
      pending = text.substr(i);
      break;
    }
    char32_t ch = lead->bits;
    bool valid = true;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<std::uint8_t>(text[i + k]);
      if (!IsUtf8Continuation(next)) valid = false;
      ch = AddUtf8Continuation(ch, next);
    }
    valid = valid && IsUtf8Character(ch, *lead);
    out += valid ? ch : U'\uFFFD';
    // After a bad sequence only its first byte is skipped, so a good character right behind it is
    // still decoded.
    i += valid ? length : 1;
  }
  return out;
}

}  // namespace

// Smallest squared distance over the palette; on a tie the lower index wins. 255, 135, 0 is 14400
// from bright yellow but 18225 from bright red, so it gives 14.
std::uint16_t CellWriter::NearestColour(int red, int green, int blue) {
  std::uint16_t best = 0;
  long best_distance = -1;
  for (std::size_t i = 0; i < kConsoleColours.size(); ++i) {
    const long dr = red - kConsoleColours[i][0];
    const long dg = green - kConsoleColours[i][1];
    const long db = blue - kConsoleColours[i][2];
    const long distance = dr * dr + dg * dg + db * db;
    if (best_distance < 0 || distance < best_distance) {
      best = static_cast<std::uint16_t>(i);
      best_distance = distance;
    }
  }
  return best;
}

void CellWriter::Write(std::string_view utf8, ConsoleCells& cells) {
  for (char32_t ch : DecodeUtf8(utf8_, utf8)) {
    switch (state_) {
      case State::kText:
        if (ch == 0x1B) {
          // The run must be drawn before the sequence can change the colour or move the cursor.
          FlushRun(cells);
          state_ = State::kEscape;
        } else if (ch >= 0x20 && ch != 0x7F) {
          Text(ch);
        } else {
          FlushRun(cells);
          if (ch == '\r') col_ = 0;
          if (ch == '\n') LineFeed(cells);
          if (ch == '\b' && col_ > 0) --col_;
        }
        break;
      case State::kEscape:
        state_ = State::kText;
        if (ch == '[') {
          state_ = State::kCsi;
          parameters_.clear();
        } else if (ch == ']' || ch == 'P' || ch == '_' || ch == '^' || ch == 'X') {
          state_ = State::kString;  // image data and the like: not for this console
        } else if (ch == '(' || ch == ')' || ch == '*' || ch == '+') {
          state_ = State::kCharset;
          // Only G0 is tracked. The next character names the set, and for the other three it is
          // consumed without effect.
          line_drawing_pending_g0_ = ch == '(';
        } else if (ch == '7') {
          // Saves the position only; the colours are not part of it.
          saved_row_ = row_;
          saved_col_ = col_;
        } else if (ch == '8') {
          row_ = saved_row_;
          col_ = saved_col_;
        }
        break;
      case State::kCharset:
        state_ = State::kText;
        if (line_drawing_pending_g0_) line_drawing_ = ch == '0';
        break;
      case State::kCsi:
        if (ch >= 0x40 && ch <= 0x7E) {
          state_ = State::kText;
          Control(static_cast<char>(ch), cells);
        } else if (ch >= 0x20 && ch < 0x40 && parameters_.size() < 64) {
          // Past 64 characters the rest is dropped, but the sequence still ends at its final byte,
          // so none of it shows as text.
          parameters_ += static_cast<char>(ch);
        }
        break;
      case State::kString:
        if (ch == 0x1B) state_ = State::kStringEscape;
        if (ch == 0x07) state_ = State::kText;
        break;
      case State::kStringEscape:
        state_ = ch == '\\' ? State::kText : ch == 0x1B ? State::kStringEscape : State::kString;
        break;
    }
  }
  // Nothing stays undrawn between calls. Text that filled the row leaves col_ one past the edge,
  // so it is clamped before the cursor is placed.
  FlushRun(cells);
  Clamp(cells);
  cells.PlaceCursor(row_, col_);
}

void CellWriter::Text(char32_t ch) {
  if (run_.empty()) {
    // The run keeps the position of its first character, as col_ moves on with each one added.
    run_row_ = row_;
    run_col_ = col_;
  }
  if (ch > 0xFFFF) {
    // Outside the console's one-unit cells: a stand-in keeps the columns.
    run_ += L'?';
  } else {
    run_ += static_cast<wchar_t>(line_drawing_ ? LineDrawing(ch) : ch);
  }
  ++col_;
}

void CellWriter::FlushRun(ConsoleCells& cells) {
  if (run_.empty()) return;
  // Nothing wraps: what lies beyond the window's edge is not drawn.
  if (run_row_ >= 0 && run_row_ < cells.rows() && run_col_ < cells.columns()) {
    // A run of 5 at column 78 of 80 writes its first 2 characters.
    const std::size_t fits = static_cast<std::size_t>(cells.columns() - run_col_);
    cells.Write(run_row_, run_col_, std::wstring_view(run_).substr(0, fits), attribute_);
  }
  run_.clear();
}

void CellWriter::Clamp(const ConsoleCells& cells) {
  // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow.
  row_ = std::clamp(row_, 0, std::max(cells.rows() - 1, 0));
  col_ = std::clamp(col_, 0, std::max(cells.columns() - 1, 0));
}

void CellWriter::LineFeed(ConsoleCells& cells) {
  // Worked out at each line feed, so an open-ended region follows the window's current height.
  // Below the region the cursor moves down without scrolling, and stops at the last row.
  const int bottom = bottom_ < 0 ? cells.rows() - 1 : bottom_;
  if (row_ == bottom) {
    cells.ScrollUp(top_, bottom, attribute_);
  } else if (row_ < cells.rows() - 1) {
    ++row_;
  }
}

void CellWriter::Blank(int row, int from, int to, ConsoleCells& cells) {
  // Both ends are inclusive. Only the right end is cut to the window; callers pass a `from` of 0
  // or more.
  to = std::min(to, cells.columns() - 1);
  if (row < 0 || row >= cells.rows() || from > to) return;
  cells.Write(row, from, std::wstring(static_cast<std::size_t>(to - from + 1), L' '), attribute_);
}

void CellWriter::Control(char final_byte, ConsoleCells& cells) {
  const bool private_mode = !parameters_.empty() && parameters_[0] == '?';
  const std::vector<int> numbers = Numbers(private_mode ? parameters_.substr(1) : parameters_);
  switch (final_byte) {
    case 'H':
    case 'f':
      row_ = Parameter(numbers, 0, 1) - 1;
      col_ = Parameter(numbers, 1, 1) - 1;
      Clamp(cells);
      break;
    // Laid out by hand: a cursor move a line.
    // clang-format off
    case 'A': row_ -= Parameter(numbers, 0, 1); Clamp(cells); break;
    case 'B': row_ += Parameter(numbers, 0, 1); Clamp(cells); break;
    case 'C': col_ += Parameter(numbers, 0, 1); Clamp(cells); break;
    case 'D': col_ -= Parameter(numbers, 0, 1); Clamp(cells); break;
    // clang-format on
    case 'J':
      // 0: from the cursor to the end, 1: from the start to the cursor, 2 and 3: all.
      if (numbers[0] >= 2) {
        cells.Erase(attribute_);
      } else {
        // The whole rows beside the cursor's own, which is blanked in part below. With the cursor
        // on row 10 of 25, 0 clears rows 11 to 24 and 1 clears rows 0 to 9.
        const int first = numbers[0] == 0 ? row_ + 1 : 0;
        const int last = numbers[0] == 0 ? cells.rows() - 1 : row_ - 1;
        Blank(row_, numbers[0] == 0 ? col_ : 0, numbers[0] == 0 ? cells.columns() - 1 : col_,
              cells);
        for (int row = first; row <= last; ++row) Blank(row, 0, cells.columns() - 1, cells);
      }
      break;
    case 'K':
      // 0 blanks from the cursor to the end of the row, 1 from its start to the cursor, 2 the
      // whole row.
      Blank(row_, numbers[0] == 0 ? col_ : 0, numbers[0] == 1 ? col_ : cells.columns() - 1, cells);
      break;
    case 'm':
      if (!private_mode) {
        parameters_ = parameters_.empty() ? "0" : parameters_;
        Sgr();
      }
      break;
    case 'r':
      top_ = Parameter(numbers, 0, 1) - 1;
      bottom_ = numbers.size() > 1 && numbers[1] > 0 ? numbers[1] - 1 : -1;
      // A region that reaches the last row is kept as -1: in a 24-row window "2;24" gives top 1
      // and bottom -1. Setting a region also sends the cursor home.
      if (bottom_ >= cells.rows() - 1) bottom_ = -1;
      row_ = col_ = 0;
      break;
    case 'h':
    case 'l':
      if (private_mode && numbers[0] == 25) cells.ShowCursor(final_byte == 'h');
      break;
    default:
      break;  // queries and the rest: nothing this console could answer or show
  }
}

void CellWriter::Sgr() {
  const std::vector<int> numbers = Numbers(parameters_);
  // Codes apply from left to right, each replacing one half of the attribute and keeping the
  // other; 0 resets both. Codes with no branch here, such as bold, change nothing.
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const int n = numbers[i];
    if (n == 0) {
      attribute_ = normal_;
    } else if (n >= 30 && n <= 37) {
      attribute_ = static_cast<std::uint16_t>((attribute_ & kBackground) | FromAnsi(n - 30));
    } else if (n >= 90 && n <= 97) {
      attribute_ = static_cast<std::uint16_t>((attribute_ & kBackground) | FromAnsi(n - 90 + 8));
    } else if (n == 39) {
      attribute_ = static_cast<std::uint16_t>((attribute_ & kBackground) | (normal_ & kForeground));
    } else if (n >= 40 && n <= 47) {
      // 44 on attribute 0x07 gives 0x17: blue is 1, shifted into the background half.
      attribute_ = static_cast<std::uint16_t>((attribute_ & kForeground) | FromAnsi(n - 40) << 4);
    } else if (n >= 100 && n <= 107) {
      attribute_ =
          static_cast<std::uint16_t>((attribute_ & kForeground) | FromAnsi(n - 100 + 8) << 4);
    } else if (n == 49) {
      attribute_ = static_cast<std::uint16_t>((attribute_ & kForeground) | (normal_ & kBackground));
    } else if ((n == 38 || n == 48) && i + 1 < numbers.size()) {
      std::uint16_t colour = 0;
      if (numbers[i + 1] == 5 && i + 2 < numbers.size()) {
        const int index = numbers[i + 2];
        if (index < 16) {
          colour = FromAnsi(index);
        } else {
          // Numbers lets values up to 9999 through, so the index is capped to the table's range.
          const auto rgb = IndexedColour(std::min(index, 255));
          colour = NearestColour(rgb[0], rgb[1], rgb[2]);
        }
        // Skips the colour's own numbers, which would otherwise be read as codes: in "38;5;31" the
        // 31 is an index, not red.
        i += 2;
      } else if (numbers[i + 1] == 2 && i + 4 < numbers.size()) {
        colour = NearestColour(numbers[i + 2], numbers[i + 3], numbers[i + 4]);
        i += 4;
      } else {
        // With an unknown or cut-off colour form it is unclear where the next code starts, so the
        // rest is ignored; changes already made stay.
        break;
      }
      attribute_ = n == 38 ? static_cast<std::uint16_t>((attribute_ & kBackground) | colour)
                           : static_cast<std::uint16_t>((attribute_ & kForeground) | colour << 4);
    }
  }
}

}  // namespace qp
