// Standard input typed at the keyboard, as DOS read it from the console: a
// line at a time through its line editor, echoed where the cursor stands.
//
// The keys come from the console's key queue, so keys typed ahead of the
// read (while a panel was drawn, or pasted with the name before it) are its
// data in their order and never reach a later key wait. Each key is its
// CP437 code, as at the prompts. The echo goes through the screen like any
// text: it overwrites the held progress row, wraps and scrolls, and the next
// text follows below it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/text_console.h"
#include "runtime/file_system.h"

namespace qp {

// One typed line of data. Enter (or a line feed) ends it: it moves to the
// next row and the line ends with carriage return and line feed. Ctrl-Z is data (26, shown as
// "^Z"; a table ends there), and so is any other control key (shown as "^"
// and its letter) but for these: Backspace removes the last character, Esc
// all of them, Tab moves to the next multiple of 8 columns, Ctrl-D ends the
// data where it stands (the keyboard's end of file here), Ctrl-C is
// Ctrl-Break. At most 127 characters; further ones are ignored.
struct TypedLine {
  std::string data;  // with its line end unless it ended the data
  bool ends_data = false;
};
TypedLine ReadTypedLine(TextConsole& console);

// Standard input as a file of the system, read through ReadTypedLine.
class TypedInput : public SystemFile {
 public:
  explicit TypedInput(TextConsole& console) : console_(console) {}

  int Read(std::uint8_t* into, std::size_t n, std::size_t& got) override;
  // Standard input is never written.
  int Write(const std::uint8_t* data, std::size_t n, std::size_t& done) override;
  int Close() override { return 0; }
  // The keyboard is no file a result could empty.
  bool RegularFile(FileIdentity&) const override { return false; }

 private:
  TextConsole& console_;
  std::string line_;  // what the last line left unread
  std::size_t taken_ = 0;
  bool ended_ = false;
};

}  // namespace qp
