/*
 * Draws a panel of numbered choices, waits for one of the keys it accepts and turns that key into
 * a file name. The name comes from the fixed list or, for the choice past the list's end, from a
 * prompt. The drawing calls depend on their order, since a row left held is finished by the next
 * one.
 */
#include "ops/file_choice.h"

#include "console/keys.h"
#include "console/text_console.h"
#include "panels/panel.h"

namespace qp {

namespace {

// The choices; the bottom is held, since the panel grows below it.
void DrawChoices(TextConsole& console, const FileChoice& choice) {
  console.WriteLineEnd();
  DrawPanel(console, {{RowKind::kTop}, {RowKind::kContent, choice.title}, {RowKind::kSeparator}});
  for (std::string_view row : choice.rows) DrawRow(console, kPanelIndent, RowKind::kContent, row);
  DrawRow(console, kPanelIndent, RowKind::kBottom, {}, RowEnding::kHeld);
}

// Enter, Esc, or the digit of a choice.
std::uint8_t ChoiceKey(TextConsole& console, const FileChoice& choice) {
  std::string keys = {static_cast<char>(kEnterKey), static_cast<char>(kEscKey)};
  // Two rows add '1' and '2'. A choice is one character, so the digits suffice for at most nine
  // rows.
  for (std::size_t i = 0; i < choice.rows.size(); ++i) keys += static_cast<char>('1' + i);
  return ChoiceWait(console, keys);
}

}  // namespace

std::optional<std::string> ChooseFile(TextConsole& console, const FileChoice& choice) {
  DrawChoices(console, choice);
  const std::uint8_t key = ChoiceKey(console, choice);
  if (key == kEscKey) return std::nullopt;
  const std::size_t index = key == kEnterKey ? 0 : key - '1';
  DrawPanel(console, {{RowKind::kSeparator}, {RowKind::kEmpty, {}, RowEnding::kHeld}});
  std::string name;
  // With two rows and one name, '2' gives index 1, and 1 < 1 fails, so the last choice prompts.
  if (index < choice.names.size()) {
    name = choice.names[index];
    DrawOpenRow(console, choice.name_label, name);
  } else {
    name = PromptLine(console, choice.name_label);
  }
  if (!choice.note.empty()) DrawRow(console, kPanelIndent, RowKind::kContent, choice.note);
  DrawRow(console, kPanelIndent, RowKind::kBottom);
  return name;
}

}  // namespace qp
