// UTF-8 as the terminal and DOS file names meet it: which lead bytes start
// a character, and which decoded values are characters at all. The key
// decoder reads byte by byte, the text codec a whole string at once; both
// take their rules from here, so the two can never disagree on what is text.
#pragma once

#include <cstdint>
#include <optional>

namespace qp {

struct Utf8Lead {
  int continuation_bytes;  // how many 10xxxxxx bytes follow
  char32_t bits;           // the value bits the lead byte carries
  char32_t minimum;        // below this the sequence is overlong
};

// What a byte starts: a character of 1 to 4 bytes, or nothing for a
// continuation byte, an overlong lead (C0, C1) or one beyond U+10FFFF.
constexpr std::optional<Utf8Lead> Utf8LeadOf(std::uint8_t byte) {
  if (byte < 0x80) return Utf8Lead{0, byte, 0};
  if (byte >= 0xC2 && byte <= 0xDF) return Utf8Lead{1, char32_t{byte} & 0x1F, 0x80};
  if (byte >= 0xE0 && byte <= 0xEF) return Utf8Lead{2, char32_t{byte} & 0x0F, 0x800};
  if (byte >= 0xF0 && byte <= 0xF4) return Utf8Lead{3, char32_t{byte} & 0x07, 0x10000};
  return std::nullopt;
}

constexpr bool IsUtf8Continuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

constexpr char32_t AddUtf8Continuation(char32_t value, std::uint8_t byte) {
  return (value << 6) | (byte & 0x3F);
}

// Whether a fully decoded sequence is a character: not overlong, not a
// surrogate, not beyond the last code point.
constexpr bool IsUtf8Character(char32_t value, const Utf8Lead& lead) {
  return value >= lead.minimum && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
}

}  // namespace qp
