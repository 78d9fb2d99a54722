// Code page 437, the character set of the DOS text screen, and its mapping
// to Unicode. All 256 codes have a glyph (0-31 and 127 included, as the PC
// showed them); the whole mapping lives in one table in cp437.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qp {

// The Unicode scalar value DOS showed for a CP437 code.
char32_t Cp437ToUnicode(std::uint8_t code);

// The CP437 code of a Unicode character, if CP437 has it. Code points 0-31
// and 127 map to themselves (they are keys and control codes, not glyphs).
std::optional<std::uint8_t> UnicodeToCp437(char32_t ch);

// UTF-8 text of one CP437 code (for the terminal and for file names).
std::string_view Cp437ToUtf8(std::uint8_t code);

// Plain-ASCII stand-in for terminals without UTF-8: + - = | for the frame,
// letters without their marks, '?' where nothing fits. Never a control byte.
char Cp437ToAscii(std::uint8_t code);

// A CP437 string (a typed file name) as UTF-8. Control codes pass through
// unchanged here: a file name is bytes for the file system, not a glyph.
std::string Cp437StringToUtf8(std::string_view cp437);

// The program's own texts are written in UTF-8 in the source; this gives
// their CP437 bytes ('?' for a character CP437 lacks).
std::string Utf8ToCp437(std::string_view utf8);

}  // namespace qp
