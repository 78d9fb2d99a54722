/*
 * Converts between CP437 codes, Unicode and UTF-8 from one set of glyph rows. GlyphOf picks the
 * row of a code and serves the single-code lookups directly. On first use GetTables derives two
 * more forms from it: the UTF-8 text of each code and a list sorted by glyph, which UnicodeToCp437
 * searches. Utf8ToCp437 decodes one character at a time and passes it through that search, so a
 * glyph changed in the rows changes both directions.
 */
#include "runtime/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

#include "runtime/utf8.h"

namespace qp {

namespace {

// One row per CP437 code: the glyph DOS showed and the plain-ASCII stand-in
// for terminals that cannot show it.
struct Glyph {
  char32_t unicode;
  char ascii;
};

// Code 0 is a blank on the PC screen; 0x20..0x7E are ASCII and filled in
// below, so this table lists the other codes only.
// Laid out by hand: four glyphs a row, as the code page's chart.
// clang-format off
constexpr std::array<Glyph, 32> kLowGlyphs = {{
    {U' ', ' '},      {U'\u263A', '?'}, {U'\u263B', '?'}, {U'\u2665', '?'},
    {U'\u2666', '?'}, {U'\u2663', '?'}, {U'\u2660', '?'}, {U'\u2022', '*'},
    {U'\u25D8', '?'}, {U'\u25CB', 'o'}, {U'\u25D9', '?'}, {U'\u2642', '?'},
    {U'\u2640', '?'}, {U'\u266A', '?'}, {U'\u266B', '?'}, {U'\u263C', '*'},
    {U'\u25BA', '>'}, {U'\u25C4', '<'}, {U'\u2195', '|'}, {U'\u203C', '!'},
    {U'\u00B6', '?'}, {U'\u00A7', '?'}, {U'\u25AC', '-'}, {U'\u21A8', '|'},
    {U'\u2191', '^'}, {U'\u2193', 'v'}, {U'\u2192', '>'}, {U'\u2190', '<'},
    {U'\u221F', '+'}, {U'\u2194', '-'}, {U'\u25B2', '^'}, {U'\u25BC', 'v'},
}};

// Kept apart because 0x7F falls between the two arrays, right after the ASCII codes that are
// computed.
constexpr Glyph kHouse = {U'\u2302', '?'};  // 0x7F

constexpr std::array<Glyph, 128> kHighGlyphs = {{
    // 0x80: accented letters and currency
    {U'\u00C7', 'C'}, {U'\u00FC', 'u'}, {U'\u00E9', 'e'}, {U'\u00E2', 'a'},
    {U'\u00E4', 'a'}, {U'\u00E0', 'a'}, {U'\u00E5', 'a'}, {U'\u00E7', 'c'},
    {U'\u00EA', 'e'}, {U'\u00EB', 'e'}, {U'\u00E8', 'e'}, {U'\u00EF', 'i'},
    {U'\u00EE', 'i'}, {U'\u00EC', 'i'}, {U'\u00C4', 'A'}, {U'\u00C5', 'A'},
    // 0x90
    {U'\u00C9', 'E'}, {U'\u00E6', 'a'}, {U'\u00C6', 'A'}, {U'\u00F4', 'o'},
    {U'\u00F6', 'o'}, {U'\u00F2', 'o'}, {U'\u00FB', 'u'}, {U'\u00F9', 'u'},
    {U'\u00FF', 'y'}, {U'\u00D6', 'O'}, {U'\u00DC', 'U'}, {U'\u00A2', 'c'},
    {U'\u00A3', '?'}, {U'\u00A5', 'Y'}, {U'\u20A7', '?'}, {U'\u0192', 'f'},
    // 0xA0
    {U'\u00E1', 'a'}, {U'\u00ED', 'i'}, {U'\u00F3', 'o'}, {U'\u00FA', 'u'},
    {U'\u00F1', 'n'}, {U'\u00D1', 'N'}, {U'\u00AA', 'a'}, {U'\u00BA', 'o'},
    {U'\u00BF', '?'}, {U'\u2310', '-'}, {U'\u00AC', '-'}, {U'\u00BD', '?'},
    {U'\u00BC', '?'}, {U'\u00A1', '!'}, {U'\u00AB', '<'}, {U'\u00BB', '>'},
    // 0xB0: shades and box drawing
    {U'\u2591', '#'}, {U'\u2592', '#'}, {U'\u2593', '#'}, {U'\u2502', '|'},
    {U'\u2524', '+'}, {U'\u2561', '+'}, {U'\u2562', '+'}, {U'\u2556', '+'},
    {U'\u2555', '+'}, {U'\u2563', '+'}, {U'\u2551', '|'}, {U'\u2557', '+'},
    {U'\u255D', '+'}, {U'\u255C', '+'}, {U'\u255B', '+'}, {U'\u2510', '+'},
    // 0xC0
    {U'\u2514', '+'}, {U'\u2534', '+'}, {U'\u252C', '+'}, {U'\u251C', '+'},
    {U'\u2500', '-'}, {U'\u253C', '+'}, {U'\u255E', '+'}, {U'\u255F', '+'},
    {U'\u255A', '+'}, {U'\u2554', '+'}, {U'\u2569', '+'}, {U'\u2566', '+'},
    {U'\u2560', '+'}, {U'\u2550', '='}, {U'\u256C', '+'}, {U'\u2567', '+'},
    // 0xD0: box drawing and blocks
    {U'\u2568', '+'}, {U'\u2564', '+'}, {U'\u2565', '+'}, {U'\u2559', '+'},
    {U'\u2558', '+'}, {U'\u2552', '+'}, {U'\u2553', '+'}, {U'\u256B', '+'},
    {U'\u256A', '+'}, {U'\u2518', '+'}, {U'\u250C', '+'}, {U'\u2588', '#'},
    {U'\u2584', '#'}, {U'\u258C', '#'}, {U'\u2590', '#'}, {U'\u2580', '#'},
    // 0xE0: Greek and mathematics
    {U'\u03B1', 'a'}, {U'\u00DF', 's'}, {U'\u0393', '?'}, {U'\u03C0', '?'},
    {U'\u03A3', '?'}, {U'\u03C3', '?'}, {U'\u00B5', 'u'}, {U'\u03C4', '?'},
    {U'\u03A6', '?'}, {U'\u0398', '?'}, {U'\u03A9', '?'}, {U'\u03B4', '?'},
    {U'\u221E', '?'}, {U'\u03C6', '?'}, {U'\u03B5', '?'}, {U'\u2229', '?'},
    // 0xF0
    {U'\u2261', '='}, {U'\u00B1', '?'}, {U'\u2265', '>'}, {U'\u2264', '<'},
    {U'\u2320', '?'}, {U'\u2321', '?'}, {U'\u00F7', '/'}, {U'\u2248', '~'},
    {U'\u00B0', '?'}, {U'\u2219', '.'}, {U'\u00B7', '.'}, {U'\u221A', '?'},
    {U'\u207F', 'n'}, {U'\u00B2', '2'}, {U'\u25A0', '#'}, {U'\u00A0', ' '},
}};
// clang-format on

constexpr Glyph GlyphOf(std::uint8_t code) {
  if (code < 0x20) return kLowGlyphs[code];
  if (code < 0x7F) return Glyph{static_cast<char32_t>(code), static_cast<char>(code)};
  if (code == 0x7F) return kHouse;
  return kHighGlyphs[code - 0x80];
}

// The lead byte carries the top bits and the length, each later byte six more bits under 0x80.
// U+00E9 becomes C3 A9, and U+2500 becomes E2 94 80.
std::string EncodeUtf8(char32_t ch) {
  std::string out;
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (ch >> 18));
    out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
  return out;
}

struct Tables {
  std::array<std::string, 256> utf8;
  // Glyph -> code, sorted by glyph. Code 0 is left out: its blank is 0x20's.
  std::array<std::pair<char32_t, std::uint8_t>, 255> reverse;
};

const Tables& GetTables() {
  // Built once, on the first call, and kept until the program ends, which is why views into its
  // strings can be handed out.
  static const Tables tables = [] {
    Tables built;
    for (int code = 0; code < 256; ++code) {
      const char32_t glyph = GlyphOf(static_cast<std::uint8_t>(code)).unicode;
      built.utf8[code] = EncodeUtf8(glyph);
      // Codes 1 to 255 fill slots 0 to 254. With code 0 in the list, a space would find it ahead
      // of 0x20 and turn into a zero byte.
      if (code > 0) built.reverse[code - 1] = {glyph, static_cast<std::uint8_t>(code)};
    }
    std::sort(built.reverse.begin(), built.reverse.end());
    return built;
  }();
  return tables;
}

// One UTF-8 character from the front of `text`, consumed; nothing for an
// invalid or truncated sequence, which is consumed as far as it went.
std::optional<char32_t> DecodeUtf8(std::string_view& text) {
  // Reads the first byte unchecked: the caller must pass text that is not empty.
  const std::optional<Utf8Lead> lead = Utf8LeadOf(static_cast<std::uint8_t>(text[0]));
  if (!lead) {
    text.remove_prefix(1);
    return std::nullopt;
  }
  const std::size_t length = static_cast<std::size_t>(lead->continuation_bytes) + 1;
  char32_t value = lead->bits;
  for (std::size_t i = 1; i < length; ++i) {
    // A broken character counts once, however many of its bytes came.
    if (i == text.size() || !IsUtf8Continuation(static_cast<std::uint8_t>(text[i]))) {
      // Drops only the bytes before the one that broke the sequence, since that one may start a
      // character of its own: E2 94 41 yields one failure, then 'A'.
      text.remove_prefix(i);
      return std::nullopt;
    }
    value = AddUtf8Continuation(value, static_cast<std::uint8_t>(text[i]));
  }
  // Consumed before the value is judged, so a complete but invalid sequence also counts as one
  // failure.
  text.remove_prefix(length);
  if (!IsUtf8Character(value, *lead)) return std::nullopt;
  return value;
}

}  // namespace

char32_t Cp437ToUnicode(std::uint8_t code) { return GlyphOf(code).unicode; }

std::optional<std::uint8_t> UnicodeToCp437(char32_t ch) {
  // Must come before the search: the list holds the pictures of these codes, such as U+263A for 1,
  // and not the control values themselves, which would be reported as missing.
  if (ch < 0x20 || ch == 0x7F) return static_cast<std::uint8_t>(ch);
  const auto& reverse = GetTables().reverse;
  const auto found = std::lower_bound(reverse.begin(), reverse.end(), ch,
                                      [](const std::pair<char32_t, std::uint8_t>& entry,
                                         char32_t key) { return entry.first < key; });
  // The search stops at the first glyph not below `ch`, which may be a different one: U+20AC lands
  // on U+2190 and is rejected here.
  if (found == reverse.end() || found->first != ch) return std::nullopt;
  return found->second;
}

// The view points into the shared tables, so it stays valid after the call.
std::string_view Cp437ToUtf8(std::uint8_t code) { return GetTables().utf8[code]; }

char Cp437ToAscii(std::uint8_t code) { return GlyphOf(code).ascii; }

std::string Cp437StringToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (char byte : cp437) {
    // Where char is signed, a byte such as 0x82 is negative and would pass the test below as
    // ASCII.
    const auto code = static_cast<std::uint8_t>(byte);
    if (code < 0x80) {
      out += byte;
    } else {
      out += Cp437ToUtf8(code);
    }
  }
  return out;
}

std::string Utf8ToCp437(std::string_view utf8) {
  std::string out;
  // Enough for any input: each pass takes at least one byte and adds exactly one, which also ends
  // the loop.
  out.reserve(utf8.size());
  while (!utf8.empty()) {
    const std::optional<char32_t> ch = DecodeUtf8(utf8);
    const std::optional<std::uint8_t> code = ch ? UnicodeToCp437(*ch) : std::nullopt;
    // Malformed bytes and characters without a code both end as '?'. A well-formed C3 A9 becomes
    // the single byte 0x82.
    out += code ? static_cast<char>(*code) : '?';
  }
  return out;
}

}  // namespace qp
