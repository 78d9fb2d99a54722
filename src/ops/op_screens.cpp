/*
 * Draws panel rows at one shared indent, converting their UTF-8 texts to code page 437 on the way.
 */
#include "ops/op_screens.h"

#include "console/text_console.h"

namespace qp {

void DrawPanel(TextConsole& console, std::initializer_list<PanelRow> rows) {
  for (const PanelRow& row : rows) {
    DrawRow(console, kPanelIndent, row.kind, Cp437(row.text), row.ending);
  }
}

void DrawOpenRow(TextConsole& console, std::string_view label, std::string_view value) {
  DrawRow(console, kPanelIndent, RowKind::kOpen, Cp437(label));
  // The value goes out as given, without the label's conversion.
  console.WriteText(value);
  console.WriteLineEnd();
}

}  // namespace qp
