// How every screen of the program is built: framed panels written row by
// row, progress shown on one rewritten row, key waits and typed prompts.
// Nothing is placed by cursor addressing; a row ends with a line end, or is
// held (carriage return only) so the next text overwrites its front.
//
// One text contract for every function here: the program's own texts
// (labels, rows, stages) are UTF-8, as they are written in the sources, and
// are shown as CP437; a value the program holds (a typed or fixed file name)
// is CP437 already and is written as it is.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace qp {

class TextConsole;

constexpr int kMenuIndent = 9;
constexpr int kPanelIndent = 6;
constexpr int kFrameInner = 54;  // between the two borders

enum class RowKind {
  kTop,        // ╔═…═╗
  kSeparator,  // ║─…─║
  kBottom,     // ╚═…═╝
  kContent,    // ║ text filled with blanks to 54 ║
  kEmpty,      // ║ 54 blanks ║
  kOpen,       // ║ and the label only: the value follows on the same row
};

enum class RowEnding {
  kLineEnd,  // carriage return and line feed
  kHeld,     // carriage return only
};

// One panel row; `content` for content and open rows. An open row ignores
// `ending`: it stays open for its value.
void DrawRow(TextConsole& console, int indent, RowKind kind, std::string_view content = {},
             RowEnding ending = RowEnding::kLineEnd);

// One row of a panel drawn from a table of rows.
struct PanelRow {
  RowKind kind;
  std::string_view text = {};
  RowEnding ending = RowEnding::kLineEnd;
};

// The rows of a panel, in order (operation panels by default).
void DrawPanel(TextConsole& console, std::initializer_list<PanelRow> rows,
               int indent = kPanelIndent);

// An operation panel's open row whose value (CP437) the program writes
// itself, then its line end.
void DrawOpenRow(TextConsole& console, std::string_view label, std::string_view value);

// The texts of a progress line, one per stage, each overwriting the last.
template <std::size_t N>
using StageTexts = std::array<std::string_view, N>;

// A stage of a progress line: the text, then held (or a line end).
void ProgressLine(TextConsole& console, std::string_view text, RowEnding ending = RowEnding::kHeld);

// Reads keys until one of `choices` arrives; others are dropped silently.
std::uint8_t ChoiceWait(TextConsole& console, std::string_view choices);
// Reads one key and returns it (callers that give Esc a meaning test it).
std::uint8_t KeyWait(TextConsole& console);
// Drops every key already waiting.
void FlushKeys(TextConsole& console);
// The label as an open row, a key flush, then one typed line (its Enter ends
// the row). The held empty row has been drawn by the caller.
std::string PromptLine(TextConsole& console, std::string_view label);

}  // namespace qp
