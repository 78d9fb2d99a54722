// The number tokens of palette tables and value prompts.
//
// A token is read from any character source with int Peek() and int Get()
// (-1 when nothing is left): a table file, a typed line wrapped with
// InputFile::FromBytes, or bytes in memory. Reading a token and judging it
// are separate steps, so the table reader, the prompts and the fuzzers share
// one set of rules.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "runtime/failure.h"
#include "runtime/files.h"

namespace qp {

constexpr int kCtrlZ = 26;  // the end of a DOS text, wherever it stands
constexpr std::size_t kIntegerTokenLimit = 32;
constexpr std::size_t kRealTokenLimit = 64;
constexpr int kMaxRealExponent = 63;  // the exponent of a factor: -63..63

// A blank: a space or a tab.
constexpr bool IsBlank(int c) { return c == ' ' || c == '\t'; }

// The value of a hexadecimal digit, either case; -1 for any other character.
constexpr int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

template <class Source>
concept CharSource = requires(Source& source) {
  { source.Peek() } -> std::convertible_to<int>;
  { source.Get() } -> std::convertible_to<int>;
};

// The space before a token: every character 32 or below, across line ends,
// up to (not over) a Ctrl-Z. Returns whether all of it was blanks, tabs and
// line ends, which a table needs to tell trailing blank lines from text.
template <CharSource Source>
bool SkipTokenSpace(Source& in) {
  bool only_blanks = true;
  for (int c = in.Peek(); c >= 0 && c <= ' ' && c != kCtrlZ; c = in.Peek()) {
    only_blanks = only_blanks && (IsBlank(c) || c == '\r' || c == '\n');
    in.Get();
  }
  return only_blanks;
}

// The characters of one token; empty when the data ended (or a Ctrl-Z came)
// before any.
template <std::size_t Limit>
struct TokenText {
  std::array<char, Limit> chars{};
  std::size_t size = 0;
  std::string_view view() const { return {chars.data(), size}; }
  bool empty() const { return size == 0; }
};

// Skips the space, then takes characters above 32, at most Limit of them.
// What ends the token, and whatever follows the Limit-th, stays unread.
template <std::size_t Limit, CharSource Source>
TokenText<Limit> TakeToken(Source& in) {
  SkipTokenSpace(in);
  TokenText<Limit> token;
  while (token.size < Limit && in.Peek() > ' ') {
    token.chars[token.size++] = static_cast<char>(in.Get());
  }
  return token;
}

// A whole token as a signed 32-bit number: optional sign, then decimal
// digits or $ and hexadecimal digits. nullopt for anything else (the empty
// token included: its meaning belongs to the caller).
std::optional<std::int32_t> IntegerTokenValue(std::string_view token);

// A whole token as a factor: optional sign, digits with an optional point
// (either side may be empty), optional E and an integer exponent -63..63.
// nullopt for anything else and above the largest 6-byte real; a non-zero
// magnitude below the smallest 6-byte real reads as 0.
std::optional<double> RealTokenValue(std::string_view token);

// The next integer token of a table or typed line; 0 when there is none.
// An invalid one is error 106, reported at `where`.
template <CharSource Source>
std::int32_t ReadIntegerToken(Source& in, Where where = Where::current()) {
  const TokenText<kIntegerTokenLimit> token = TakeToken<kIntegerTokenLimit>(in);
  if (token.empty()) return 0;
  const std::optional<std::int32_t> value = IntegerTokenValue(token.view());
  if (!value) throw Failure(kInvalidNumber, where);
  return *value;
}

// An offset for every component: an integer token in -128..127, else error
// 106. Out of range is refused rather than wrapped: 200 would darken by 56.
constexpr int kMinOffset = -128;
constexpr int kMaxOffset = 127;
std::int32_t OffsetOfToken(std::string_view token, Where where = Where::current());
// A factor for every component: a real token, else error 106.
double FactorOfToken(std::string_view token, Where where = Where::current());

// The first token of a typed line as a prompt takes it (empty when the line
// holds none); the rest of the line is dropped.
template <std::size_t Limit>
TokenText<Limit> FirstTokenOfLine(std::string line) {
  InputFile typed = InputFile::FromBytes(std::move(line));
  return TakeToken<Limit>(typed);
}

}  // namespace qp
