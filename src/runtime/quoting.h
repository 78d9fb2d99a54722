// Names and words taken from files, made safe for one line on a terminal.
//
// A file name or a PAK entry's name may hold any byte: an escape sequence
// that retitles the terminal, a carriage return that rewrites the line, a
// newline that makes one error line two. They are shown the way GNU tools
// show them (the "shell-escape" quoting of their error lines): as they are
// when nothing in them needs quoting, else in single quotes, with every
// control byte, DEL, C1 control and byte that is not UTF-8 written as a
// $'\NNN' part a shell reads back to the same bytes.
#pragma once

#include <string>
#include <string_view>

namespace qp {

// As a name appears in "quakepal: NAME: reason": bare when plain.
std::string QuotedName(std::string_view name);

// Always in quotes, as in "extra operand 'NAME'" or "entry 'NAME'".
std::string QuotedAlways(std::string_view name);

}  // namespace qp
