#include "runtime/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace qp {
namespace {

std::string AllCodes() {
  std::string codes;
  // The counter is an int because an 8-bit one would wrap from 255 to 0 and never end the loop.
  // Appending also keeps the zero byte at index 0.
  for (int code = 0; code < 256; ++code) codes += static_cast<char>(code);
  return codes;
}

TEST(Cp437, EveryCodeButZeroRoundTripsThroughItsGlyph) {
  // Starts at 1 because codes 0 and 20h share the blank, and the way back can give only one of
  // them, 20h.
  for (int code = 1; code < 256; ++code) {
    const auto byte = static_cast<std::uint8_t>(code);
    const char32_t glyph = Cp437ToUnicode(byte);
    EXPECT_EQ(UnicodeToCp437(glyph), byte) << "code " << code;
    EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8(byte)), std::string(1, static_cast<char>(code)))
        << "code " << code;
  }
  // Code 0 shows as a blank; the blank itself is 20h.
  EXPECT_EQ(Cp437ToUnicode(0), U' ');
  EXPECT_EQ(Cp437ToUtf8(0), " ");
}

TEST(Cp437, NoGlyphIsAControlCharacter) {
  // A cell must never send a raw control byte to the terminal.
  for (int code = 0; code < 256; ++code) {
    const char32_t glyph = Cp437ToUnicode(static_cast<std::uint8_t>(code));
    EXPECT_GE(glyph, U' ') << "code " << code;
    // DEL and the C1 range are barred too; FFh, shown as U+00A0, lies just above it.
    EXPECT_FALSE(glyph >= 0x7F && glyph <= 0x9F) << "code " << code;
  }
}

struct GlyphCase {
  std::uint8_t code;
  const char* utf8;
  char ascii;
};

// The program's own frame and letters, and spots spread over the whole
// table so that a row slipped by one shows.
constexpr GlyphCase kGlyphs[] = {
    {0xC9, "╔", '+'}, {0xCD, "═", '='}, {0xBB, "╗", '+'},      {0xBA, "║", '|'}, {0xC4, "─", '-'},
    {0xC8, "╚", '+'}, {0xBC, "╝", '+'}, {0x84, "ä", 'a'},      {0x86, "å", 'a'}, {0x94, "ö", 'o'},
    {0x99, "Ö", 'O'}, {0x8E, "Ä", 'A'}, {0x8F, "Å", 'A'},      {0x01, "☺", '?'}, {0x0A, "◙", '?'},
    {0x0D, "♪", '?'}, {0x1B, "←", '<'}, {0x1F, "▼", 'v'},      {0x7F, "⌂", '?'}, {0x80, "Ç", 'C'},
    {0x9B, "¢", 'c'}, {0x9F, "ƒ", 'f'}, {0xA8, "¿", '?'},      {0xB0, "░", '#'}, {0xB3, "│", '|'},
    {0xC5, "┼", '+'}, {0xD5, "╒", '+'}, {0xDA, "┌", '+'},      {0xDB, "█", '#'}, {0xDF, "▀", '#'},
    {0xE0, "α", 'a'}, {0xE1, "ß", 's'}, {0xEA, "Ω", '?'},      {0xF0, "≡", '='}, {0xFB, "√", '?'},
    {0xFD, "²", '2'}, {0xFE, "■", '#'}, {0xFF, "\u00A0", ' '}, {'A', "A", 'A'},  {'~', "~", '~'},
};

TEST(Cp437, KnownGlyphsAndTheirAsciiStandIns) {
  for (const GlyphCase& glyph : kGlyphs) {
    // Widened to int so that a failure prints the code as a number, not as a raw character.
    SCOPED_TRACE(testing::Message() << "code " << int{glyph.code});
    EXPECT_EQ(Cp437ToUtf8(glyph.code), glyph.utf8);
    EXPECT_EQ(Cp437ToAscii(glyph.code), glyph.ascii);
  }
}

TEST(Cp437, AsciiFallbackIsAlwaysPrintableAndKeepsAscii) {
  for (int code = 0; code < 256; ++code) {
    const char ascii = Cp437ToAscii(static_cast<std::uint8_t>(code));
    EXPECT_GE(ascii, ' ') << "code " << code;
    EXPECT_LE(ascii, '~') << "code " << code;
    // 7Fh is left out because it has a glyph of its own and falls back to '?'.
    if (code >= 0x20 && code < 0x7F) {
      EXPECT_EQ(ascii, static_cast<char>(code));
    }
  }
}

TEST(Cp437, ControlCodePointsAreThemselves) {
  for (char32_t ch = 0; ch < 0x20; ++ch) EXPECT_EQ(UnicodeToCp437(ch), ch);
  EXPECT_EQ(UnicodeToCp437(0x7F), 0x7F);
  EXPECT_EQ(UnicodeToCp437(U'€'), std::nullopt);
  EXPECT_EQ(UnicodeToCp437(0x85), std::nullopt);  // a C1 control is no glyph
}

TEST(Cp437, StringConversionsRoundTripEveryByte) {
  const std::string codes = AllCodes();
  const std::string utf8 = Cp437StringToUtf8(codes);
  // File names keep their control bytes; only the upper half is converted.
  EXPECT_EQ(utf8.substr(0, 128), codes.substr(0, 128));
  // Bytes from 80h up become multibyte sequences, so utf8 is longer than codes, yet must shrink
  // back to the same 256 bytes.
  EXPECT_EQ(Utf8ToCp437(utf8), codes);
}

struct Utf8Case {
  const char* name;
  // A std::string with an explicit length can hold the zero byte in the controls case; a C string
  // would end there.
  std::string utf8;
  std::string cp437;
};

// A broken sequence costs one '?' as a whole: E2 82 at the end gives one, while FF FE gives two
// because neither byte can start a sequence. A byte that cuts a sequence short is kept, so E2 82
// 'x' becomes "?x".
TEST(Cp437, Utf8ToCp437ReplacesWhatIsMissingOrBroken) {
  const Utf8Case cases[] = {
      {"swedish", "Göra palett från textfil", "G\x94ra palett fr\x86n textfil"},
      {"frame", "╔═╗║─╚╝", "\xC9\xCD\xBB\xBA\xC4\xC8\xBC"},
      {"missing glyph", "1 €", "1 ?"},
      {"four-byte character", "a\U0001F600b", "a?b"},
      {"stray continuation", "a\x80z", "a?z"},
      {"invalid lead", "\xFF\xFE", "??"},
      {"truncated at the end", "ab\xE2\x82", "ab?"},
      {"cut by an ASCII byte", "\xE2\x82x", "?x"},
      {"overlong", "\xE0\x80\xAF", "?"},
      {"surrogate", "\xED\xA0\x80", "?"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "?"},
      {"controls", std::string("\t\r\n\0", 4), std::string("\t\r\n\0", 4)},
  };
  for (const Utf8Case& test : cases) {
    EXPECT_EQ(Utf8ToCp437(test.utf8), test.cp437) << test.name;
  }
}

}  // namespace
}  // namespace qp
