// The computations behind the menu's operations, apart from their panels,
// prompts and fixed file names: the command line runs these same ones on
// the files and numbers it is given, so both give the same bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "palette/lump.h"
#include "palette/rgb.h"
#include "palette/tokens.h"
#include "runtime/failure.h"
#include "runtime/files.h"

namespace qp {

struct Machine;

// Menu 1: a table line per three bytes; error 100 (after the text before
// it) when the lump ends inside a colour.
void ConvertLumpToTable(InputFile& lump, OutputFile& text);

// Menu 5: the colours of a lump, as the card's DAC gets them (6 bits of
// each component), shown as 256 stripes until a key, then text mode again.
// The first 768 bytes (error 100 when there are fewer); the rest stays unread.
ColourTable ReadColourTable(InputFile& source);
void ShowStripesUntilKey(Machine& machine, const ColourTable& table);

// Menu 3's number: an integer token in -128..127, else error 106. Out of
// range is refused rather than wrapped: 200 would darken by 56.
std::int32_t OffsetOfToken(std::string_view token, Where where = Where::current());
// Menu 4's number: a real token, else error 106.
double FactorOfToken(std::string_view token, Where where = Where::current());

// The first token of a typed line as a prompt takes it (empty when the line
// holds none); the rest of the line is dropped.
template <std::size_t Limit>
TokenText<Limit> FirstTokenOfLine(std::string line) {
  InputFile typed = InputFile::FromBytes(std::move(line));
  return TakeToken<Limit>(typed);
}

}  // namespace qp
