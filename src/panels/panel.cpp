#include "panels/panel.h"

#include <string>

#include "console/text_console.h"
#include "runtime/cp437.h"

namespace qp {

namespace {

// CP437 codes of the double-line frame and the separator.
constexpr char kTopLeft = '\xC9';
constexpr char kTopRight = '\xBB';
constexpr char kBottomLeft = '\xC8';
constexpr char kBottomRight = '\xBC';
constexpr char kDoubleBar = '\xCD';
constexpr char kSideBar = '\xBA';
constexpr char kSingleBar = '\xC4';

// Border, inner part, border: the 56 characters of a complete frame row.
std::string FrameRow(char left, const std::string& inner, char right) {
  std::string row;
  row.reserve(inner.size() + 2);
  row += left;
  row += inner;
  row += right;
  return row;
}

// Content is filled with blanks up to the frame's inner width. A content
// text that is already wider is written whole, with the border after it:
// the program's own rows all fit, and a cut text would hide a wrong row
// instead of showing it.
std::string FilledContent(std::string_view content) {
  std::string inner(content);
  if (inner.size() < static_cast<std::size_t>(kFrameInner)) {
    inner.append(kFrameInner - inner.size(), ' ');
  }
  return inner;
}

std::string FrameText(RowKind kind, std::string_view content) {
  switch (kind) {
    case RowKind::kTop:
      return FrameRow(kTopLeft, std::string(kFrameInner, kDoubleBar), kTopRight);
    case RowKind::kSeparator:
      return FrameRow(kSideBar, std::string(kFrameInner, kSingleBar), kSideBar);
    case RowKind::kBottom:
      return FrameRow(kBottomLeft, std::string(kFrameInner, kDoubleBar), kBottomRight);
    case RowKind::kContent:
      return FrameRow(kSideBar, FilledContent(content), kSideBar);
    case RowKind::kEmpty:
      return FrameRow(kSideBar, FilledContent({}), kSideBar);
    case RowKind::kOpen:
      // No fill and no right border: the value typed or written next goes
      // right after the label, over the held empty row beneath.
      return std::string(1, kSideBar) + std::string(content);
  }
  return {};
}

void EndRow(TextConsole& console, RowEnding ending) {
  if (ending == RowEnding::kLineEnd) {
    console.WriteLineEnd();
  } else {
    console.WriteText("\r");
  }
}

}  // namespace

void DrawRow(TextConsole& console, int indent, RowKind kind, std::string_view content,
             RowEnding ending) {
  // One text per row, as every screen of the program is written.
  std::string row(static_cast<std::size_t>(indent < 0 ? 0 : indent), ' ');
  row += FrameText(kind, Utf8ToCp437(content));
  console.WriteText(row);
  if (kind != RowKind::kOpen) EndRow(console, ending);
}

void DrawPanel(TextConsole& console, std::initializer_list<PanelRow> rows, int indent) {
  for (const PanelRow& row : rows) DrawRow(console, indent, row.kind, row.text, row.ending);
}

void DrawOpenRow(TextConsole& console, std::string_view label, std::string_view value) {
  DrawRow(console, kPanelIndent, RowKind::kOpen, label);
  console.WriteText(value);
  console.WriteLineEnd();
}

void ProgressLine(TextConsole& console, std::string_view text, RowEnding ending) {
  console.WriteText(Utf8ToCp437(text));
  EndRow(console, ending);
  // The stage is announced before its work, which may take long or wait
  // on a file nobody answers.
  console.Flush();
}

std::uint8_t ChoiceWait(TextConsole& console, std::string_view choices) {
  for (;;) {
    const std::uint8_t key = console.ReadKey();
    if (choices.find(static_cast<char>(key)) != std::string_view::npos) return key;
  }
}

std::uint8_t KeyWait(TextConsole& console) { return console.ReadKey(); }

void FlushKeys(TextConsole& console) {
  while (console.KeyPressed()) console.ReadKey();
}

std::string PromptLine(TextConsole& console, std::string_view label) {
  DrawRow(console, kPanelIndent, RowKind::kOpen, label);
  // Keys typed while the operation ran must not end up in the answer.
  FlushKeys(console);
  return console.ReadLine();
}

}  // namespace qp
