// A table or a lump typed at the keyboard (an empty name at the table or
// the viewer prompt, standard input on the terminal), as DOS read it: keys
// typed or pasted ahead are its data and never reach the menu, the echo is
// on the screen like any text, and each key is its CP437 code. (Ctrl-C
// there: break_e2e_test.cpp.)
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/harness/program_screen.h"
#include "e2e/harness/pty_session.h"
#include "support/scratch_dir.h"

namespace qp::e2e {
namespace {

const std::string kPanelTop = "      ╔══════════════════════════════════════════════════════╗";

// The menu and nothing below it, the program quiet: no key reached it.
bool MenuAloneAndQuiet(PtySession& s) {
  if (!WaitForMenu(s) || !s.WaitForQuiet(Millis(200))) return false;
  for (int row = kMenuBottom + 1; row < s.rows(); ++row) {
    if (!s.Row(row).empty()) return false;
  }
  return true;
}

// Pasted in one burst with the empty name, or typed line by line as the
// echo shows: the same table, the same screen. The echo overwrote the front
// of the held "CONVERTING FILE" row, each Enter scrolled the panel up a row,
// and the last stages came below the echo. The digits of the table never
// reach the menu as choices.
TEST(TypedTable, IsReadFromKeysTypedAheadAndEchoedOnTheScreen) {
  for (const bool burst : {true, false}) {
    SCOPED_TRACE(burst ? "pasted in one burst" : "typed line by line");
    PaletteFolder w;
    PtySession s(InFolder(w.dir));
    ReachNamePrompt(s, "2");
    if (burst) {
      s.SendKeys("\r  0:   1   2   6\r\x1a\r");
    } else {
      s.SendKeys("\r");
      ASSERT_TRUE(s.WaitForText("CONVERTING FILE")) << s.Screen();
      s.SendKeys("  0:   1   2   6\r");
      ASSERT_TRUE(s.WaitForRow(23, "  0:   1   2   6-  CONVERTING FILE")) << s.Screen();
      s.SendKeys("\x1a\r");
    }
    ASSERT_TRUE(s.WaitForText("ALL DONE, PRESS A KEY")) << s.Screen();
    EXPECT_EQ(w.dir.ReadFile("NEWPAL.LMP"), "\x01\x02\x06");
    EXPECT_EQ(s.Row(13), kPanelTop) << s.Screen();
    EXPECT_EQ(s.Row(19), "      ║    Textfilens namn:                                  ║")
        << s.Screen();
    EXPECT_EQ(s.Row(22), "  0:   1   2   6-  CONVERTING FILE") << s.Screen();
    EXPECT_EQ(s.Row(23), "^Z") << s.Screen();
    EXPECT_EQ(s.Row(24), "          ***** -  ALL DONE, PRESS A KEY") << s.Screen();
    s.SendKeys("x");
    EXPECT_TRUE(MenuAloneAndQuiet(s)) << s.Screen();
    EXPECT_FALSE(w.dir.Exists("PALETTE.TXT")) << "a digit of the table ran menu 1";
    EscEndsWithStatus0(s);
    ExpectTerminalRestored(s);
  }
}

// A whole dumped table pasted at the keyboard (with the line feeds an
// editor's copy has) converts back to the lump byte for byte.
TEST(TypedTable, APastedDumpConvertsBack) {
  PaletteFolder w;
  PtySession s(InFolder(w.dir));
  ReachNamePrompt(s, "2");
  s.SendKeys("\r" + Dumped(Lump(), "\n") + "\x1a\r");
  ASSERT_TRUE(s.WaitForText("ALL DONE, PRESS A KEY", Millis(20000))) << s.Screen();
  EXPECT_EQ(w.dir.ReadFile("NEWPAL.LMP"), Lump());
  s.SendKeys("x");
  EXPECT_TRUE(MenuAloneAndQuiet(s)) << s.Screen();
  EscEndsWithStatus0(s);
}

// Ctrl-D ends the keyboard's data where it stands, as the end of a file.
TEST(TypedTable, CtrlDEndsIt) {
  PaletteFolder w;
  PtySession s(InFolder(w.dir));
  ReachNamePrompt(s, "2");
  s.SendKeys("\r  0:   1   2   6\r  1:   7   8   9\x04");
  ASSERT_TRUE(s.WaitForText("ALL DONE, PRESS A KEY")) << s.Screen();
  EXPECT_EQ(w.dir.ReadFile("NEWPAL.LMP"), "\x01\x02\x06\x07\x08\x09");
  s.SendKeys("x");
  EXPECT_TRUE(MenuAloneAndQuiet(s)) << s.Screen();
  EscEndsWithStatus0(s);
}

// The first rows of the picture, as colours of their cells.
std::vector<std::int64_t> PictureColours(const PtySession& s) {
  std::vector<std::int64_t> colours;
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < s.columns(); ++col) {
      const CellInfo cell = s.Cell(row, col);
      colours.push_back(cell.fg == kRgbColour ? cell.fg_rgb : cell.fg);
    }
  }
  return colours;
}

// The 4:3 picture in 80x25 ends at column 71 of row 23, with the row that
// tells how many stripes show below it, drawn last.
bool WaitForPicture(PtySession& s) {
  return s.WaitFor(
             [](const PtySession& p) {
               return p.Cell(23, 71).text == "\xE2\x96\x8C" &&
                      p.Row(24).find("av 256") != std::string::npos;
             },
             "the picture") &&
         s.WaitForQuiet(Millis(200));
}

// "ö" typed at the keyboard is the one byte 94h, as at the prompts: six
// lines of 126 of them give the viewer its 768 bytes, the same picture as a
// lump of those bytes.
TEST(TypedLump, EachKeyIsItsCp437Code) {
  const std::string line = std::string(126, '\x94') + "\r\n";
  std::string lump;
  for (int i = 0; i < 6; ++i) lump += line;

  PaletteFolder shown_from_file(lump);
  PtySession file_run(InFolder(shown_from_file.dir));
  ASSERT_TRUE(file_run.WaitForText(kMenuLast));
  file_run.SendKeys("5");
  ASSERT_TRUE(file_run.WaitForText("3. Kolla annan fil"));
  file_run.SendKeys("1");
  ASSERT_TRUE(WaitForPicture(file_run)) << file_run.Screen();

  PaletteFolder w;
  PtySession s(InFolder(w.dir));
  ReachNamePrompt(s, "5");
  std::string typed_line;
  for (int i = 0; i < 126; ++i) typed_line += "ö";
  s.SendKeys("\r");
  for (int i = 0; i < 6; ++i) s.SendKeys(typed_line + "\r");
  ASSERT_TRUE(WaitForPicture(s)) << s.Screen();
  EXPECT_EQ(PictureColours(s), PictureColours(file_run));
  s.SendKeys("x");
  EXPECT_TRUE(MenuAloneAndQuiet(s)) << s.Screen();
  EscEndsWithStatus0(s);
}

}  // namespace
}  // namespace qp::e2e
