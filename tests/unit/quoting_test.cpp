// Names from the user and from files reach the terminal as text only: each
// case is a name that would otherwise retitle the terminal, rewrite the
// line or split it, and what the error line shows instead.
#include "runtime/quoting.h"

#include <gtest/gtest.h>

#include <string>

namespace qp {
namespace {

TEST(Quoting, NamesAreShownAsAShellWouldReadThemBack) {
  struct Case {
    std::string name;
    std::string shown;   // QuotedName
    std::string always;  // QuotedAlways
  } cases[] = {
      {"PALETTE.LMP", "PALETTE.LMP", "'PALETTE.LMP'"},
      {"id1/pak0.pak:gfx/palette.lmp", "id1/pak0.pak:gfx/palette.lmp",
       "'id1/pak0.pak:gfx/palette.lmp'"},
      {"", "''", "''"},
      {"my palette.lmp", "'my palette.lmp'", "'my palette.lmp'"},
      {"~x", "'~x'", "'~x'"},
      {"a~b#c", "a~b#c", "'a~b#c'"},
      {"it's", "'it'\\''s'", "'it'\\''s'"},
      {"'", "\\'", "\\'"},
      {"a\nb", "'a'$'\\n''b'", "'a'$'\\n''b'"},
      {"\n", "$'\\n'", "$'\\n'"},
      {"ok\r", "'ok'$'\\r'", "'ok'$'\\r'"},
      // A title-setting sequence keeps none of its control bytes.
      {"\x1b]2;pwned\x07x", "$'\\033'']2;pwned'$'\\a''x'", "$'\\033'']2;pwned'$'\\a''x'"},
      {"del\x7f", "'del'$'\\177'", "'del'$'\\177'"},
      // UTF-8 characters are text; a C1 control, a lone byte of a
      // character, an overlong form or a surrogate is not.
      {"f\xC3\xA4rg.lmp", "'f\xC3\xA4rg.lmp'", "'f\xC3\xA4rg.lmp'"},
      {"a\xC2\x9B"
       "b",
       "'a'$'\\302\\233''b'", "'a'$'\\302\\233''b'"},
      {"\xFF\xFE", "$'\\377\\376'", "$'\\377\\376'"},
      {"x\xC3", "'x'$'\\303'", "'x'$'\\303'"},
      {"\xC0\xAF", "$'\\300\\257'", "$'\\300\\257'"},
      {"\xED\xA0\x80", "$'\\355\\240\\200'", "$'\\355\\240\\200'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QuotedName(c.name), c.shown) << c.always;
    EXPECT_EQ(QuotedAlways(c.name), c.always) << c.shown;
  }
}

TEST(Quoting, NoControlByteSurvivesAnyName) {
  for (int byte = 0; byte < 256; ++byte) {
    const std::string name = "a" + std::string(1, static_cast<char>(byte)) + "\xE2\x82";
    const std::string shown = QuotedName(name);
    for (const char c : shown) {
      const auto u = static_cast<unsigned char>(c);
      EXPECT_FALSE(u < 0x20 || u == 0x7F) << "byte " << byte << " shown as " << shown;
    }
  }
}

}  // namespace
}  // namespace qp
