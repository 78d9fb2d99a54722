// The lines of a text palette file, numbered from 1, as editors on any
// system save them: ended by CR LF, LF or CR, the last one maybe by
// nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "palette/tokens.h"

namespace qp {

class TextLines {
 public:
  explicit TextLines(std::string_view text) : text_(text) {}

  // The next line without its line end; nullopt after the last.
  std::optional<std::string_view> Next();
  // The number of the line Next() returned last.
  std::size_t number() const { return number_; }
  std::string place() const { return "line " + std::to_string(number_); }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t number_ = 0;
};

// The text an editor meant: after a UTF-8 byte-order mark (GIMP and Paint
// Shop Pro may write one) and up to a Ctrl-Z, the end of a DOS text.
std::string_view EditedText(std::string_view text);

std::string_view TrimBlanks(std::string_view text);
// The next word separated by blanks (spaces, tabs); removed from `text`.
std::string_view TakeWord(std::string_view& text);

// A decimal colour component, "0".."255" (at most three digits);
// nullopt for anything else.
std::optional<std::uint8_t> DecimalComponent(std::string_view word);

// A word shown in a message: quoted, cut short, control bytes as \xNN.
std::string Quoted(std::string_view word);

}  // namespace qp
