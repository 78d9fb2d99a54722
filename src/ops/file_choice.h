// The panel of menus 2 and 5 that asks which file to take: numbered choices
// of fixed files and, last, one whose name the user types; Enter takes the
// first, Esc goes back to the menu.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qp {

class TextConsole;

struct FileChoice {
  std::string_view title;
  // The rows of the choices, 1 first; the last is the typed name.
  std::vector<std::string_view> rows;
  // The file of each choice but the last.
  std::vector<std::string_view> names;
  std::string_view name_label;  // of the row the name is shown or typed on
  std::string_view note = {};   // a row under the name, when not empty
};

// The name chosen (CP437), the panel drawn to its bottom; nothing on Esc.
std::optional<std::string> ChooseFile(TextConsole& console, const FileChoice& choice);

}  // namespace qp
