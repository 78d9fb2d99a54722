// The program in a real pseudo-terminal, read back through a terminal
// emulator: start-up, the main menu, the farewell, and the terminal left as
// it was found on every way out.
#include <signal.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/harness/program_screen.h"
#include "e2e/harness/pty_session.h"
#include "support/scratch_dir.h"
#include "support/test_name.h"

namespace qp::e2e {
namespace {

std::string Replaced(const std::string& utf8,
                     const std::vector<std::pair<std::string, std::string>>& table) {
  std::string out;
  for (const std::string& ch : Characters(utf8)) {
    auto it =
        std::find_if(table.begin(), table.end(), [&](const auto& p) { return p.first == ch; });
    out += it == table.end() ? ch : it->second;
  }
  return out;
}

// What a terminal without UTF-8 shows instead.
// Laid out by hand: the replacements in rows.
// clang-format off
std::string AsAscii(const std::string& utf8) {
  return Replaced(utf8, {{"╔", "+"}, {"╗", "+"}, {"╚", "+"}, {"╝", "+"}, {"═", "="}, {"║", "|"},
                         {"─", "-"}, {"ä", "a"}, {"å", "a"}, {"ö", "o"}, {"Ö", "O"}});
}

// The same where the terminal has the DEC line-drawing set: single lines.
std::string AsLineDrawing(const std::string& utf8) {
  return Replaced(utf8, {{"╔", "┌"}, {"╗", "┐"}, {"╚", "└"}, {"╝", "┘"}, {"═", "─"}, {"║", "│"},
                         {"ä", "a"}, {"å", "a"}, {"ö", "o"}, {"Ö", "O"}});
}
// clang-format on

// The program run by a shell that reports its status on the next row, as an
// interactive shell would show its prompt.
PtyOptions UnderShell(const ScratchDir& dir) {
  PtyOptions options = InFolder(dir);
  options.program = "/bin/sh";
  options.args = {"-c", "\"$0\"; echo \"status $?\"", ProgramPath()};
  return options;
}

void ExpectMenu(const PtySession& s, const std::vector<std::string>& rows = kMenuRows) {
  EXPECT_EQ(s.Row(0), "") << s.Screen();
  EXPECT_EQ(s.Row(1), "") << s.Screen();
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    EXPECT_EQ(s.Row(kMenuTop + i), rows[i]) << "menu row " << i << "\n" << s.Screen();
  }
  EXPECT_EQ(s.Row(kMenuBottom + 1), "") << s.Screen();
}

TEST(MenuStartUp, WithThePaletteGoesStraightToTheMenu) {
  PaletteFolder w;
  PtySession s(InFolder(w.dir));
  ASSERT_TRUE(WaitForMenu(s)) << s.Screen();
  ExpectMenu(s);
  for (const std::string& row : s.Rows()) {
    EXPECT_EQ(row.find("finns inte"), std::string::npos) << s.Screen();
  }
}

// Every way the probe can fail is reported alike; names resolve as on DOS.
struct UnopenableCase {
  const char* what;
  void (*prepare)(const ScratchDir&);
  bool warns;
};

void PrintTo(const UnopenableCase& c, std::ostream* out) { *out << c.what; }

class MenuStartUpPalette : public testing::TestWithParam<UnopenableCase> {};

TEST_P(MenuStartUpPalette, WarnsAndWaitsForAKeyWhenThePaletteCannotBeOpened) {
  const UnopenableCase& c = GetParam();
  ScratchDir dir;
  c.prepare(dir);
  PtySession s(InFolder(dir));
  if (!c.warns) {
    EXPECT_TRUE(WaitForMenu(s));
    return;
  }
  ASSERT_TRUE(s.WaitForRow(1, kWarning));
  EXPECT_EQ(s.Row(0), kTitle);
  EXPECT_EQ(s.CursorPos(), (CursorPosition{2, 0}));
  // The key wait: nothing more until a key comes.
  EXPECT_TRUE(s.WaitForQuiet(Millis(300)));
  EXPECT_EQ(s.Row(kMenuBottom), "") << s.Screen();
  EXPECT_FALSE(s.Status());
  s.SendKeys("x");
  EXPECT_TRUE(WaitForMenu(s)) << s.Screen();
  ExpectMenu(s);
}

INSTANTIATE_TEST_SUITE_P(
    Probe, MenuStartUpPalette,
    testing::Values(
        UnopenableCase{"missing", [](const ScratchDir&) {}, true},
        UnopenableCase{"read-only",
                       [](const ScratchDir& d) { d.WriteFile("PALETTE.LMP", Lump(), 0444); }, true},
        UnopenableCase{"a folder", [](const ScratchDir& d) { d.MakeDir("PALETTE.LMP"); }, true},
        UnopenableCase{"lower-case name",
                       [](const ScratchDir& d) { d.WriteFile("palette.lmp", Lump()); }, false}),
    [](const auto& info) { return test::TestName(info.param.what); });

// The title starts where the shell left the cursor, below its lines, which
// move up with the program's text when it scrolls.
TEST(MenuStartUp, TitleFollowsTheShellsLines) {
  struct Case {
    int columns, rows, shell_lines;
    int title_row;  // after the warning's line end
  };
  const Case cases[] = {
      {80, 25, 0, 0},   {80, 25, 5, 5},  {80, 25, 23, 22},
      {80, 25, 24, 22}, {100, 30, 5, 5}, {100, 30, 27, 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows) + " after " +
                 std::to_string(c.shell_lines) + " lines");
    ScratchDir dir;
    PtyOptions options = InFolder(dir);
    options.columns = c.columns;
    options.rows = c.rows;
    for (int i = 0; i < c.shell_lines; ++i) {
      options.pre_lines.push_back("$ shell line " + std::to_string(i));
    }
    PtySession s(options);
    ASSERT_TRUE(s.WaitForRow(c.title_row + 1, kWarning));
    EXPECT_EQ(s.Row(c.title_row), kTitle) << s.Screen();
    if (c.shell_lines > 0) {
      EXPECT_EQ(s.Row(c.title_row - 1), "$ shell line " + std::to_string(c.shell_lines - 1))
          << s.Screen();
    }
  }
}

// A prompt the shell left unfinished: the title follows it on the same row
// (wrapping at column 80 like any text), unless the cursor stands beyond the
// screen's 80 columns.
TEST(MenuStartUp, TitleFollowsAPromptOnItsRow) {
  struct Case {
    int columns;
    std::string prompt;
    std::vector<std::string> rows;  // from the top
  };
  const std::string p60(60, 'p');
  const std::string p90(90, 'p');
  const Case cases[] = {
      {80, "prompt> ", {"prompt> " + kTitle, kWarning}},
      {80, p60, {p60 + kTitle.substr(0, 20), kTitle.substr(20), kWarning}},
      {120, p90, {p90, kTitle, kWarning}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prompt.size());
    ScratchDir dir;
    PtyOptions options = InFolder(dir);
    options.columns = c.columns;
    options.program = "/bin/sh";
    options.args = {"-c", "printf '%s' \"$1\"; exec \"$0\"", ProgramPath(), c.prompt};
    PtySession s(options);
    ASSERT_TRUE(s.WaitForText(kWarning)) << s.Screen();
    for (int row = 0; row < static_cast<int>(c.rows.size()); ++row) {
      EXPECT_EQ(s.Row(row), c.rows[row]) << s.Screen();
    }
  }
}

// A terminal that never answers the cursor query: the program starts below
// whatever the shell showed, at once when the terminal answers the device
// attributes asked behind it, else after a brief wait.
TEST(MenuStartUp, StartsWhenTheTerminalDoesNotSayWhereItsCursorIs) {
  struct Case {
    const char* what;
    bool answers_attributes;
  };
  for (const Case c : {Case{"nothing answered", false}, Case{"attributes answered", true}}) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    PtyOptions options = InFolder(dir);
    options.answer_queries = c.answers_attributes;
    options.answer_cursor_queries = false;
    options.pre_lines = {"$ one", "$ two", "$ three"};
    PtySession s(options);
    ASSERT_TRUE(s.WaitForText(kWarning, Millis(2500))) << "no start within 2.5 s";
    int warning_row = -1;
    for (int row = 0; row < s.rows(); ++row) {
      if (s.Row(row) == kWarning) warning_row = row;
    }
    ASSERT_GE(warning_row, 4) << "over the shell's lines\n" << s.Screen();
    EXPECT_EQ(s.Row(warning_row - 1), kTitle) << s.Screen();
    s.SendKeys("x");
    EXPECT_TRUE(WaitForMenu(s));
    EscEndsWithStatus0(s);
  }
}

// Without UTF-8 the frame is drawn in the DEC line-drawing set where the
// terminal answered at start (any that does is VT100-class), in ASCII
// where it did not.
TEST(MainMenu, PlainLocaleDrawsTheFrameInLinesOrAscii) {
  struct Case {
    const char* locale;
    bool answers;
    std::string (*shown)(const std::string&);
  };
  const Case cases[] = {{"C.UTF-8", true, nullptr},
                        {"C", true, AsLineDrawing},
                        {"POSIX", true, AsLineDrawing},
                        {"C", false, AsAscii}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + (c.answers ? "" : ", silent"));
    PaletteFolder w;
    PtyOptions options = InFolder(w.dir);
    options.env = {{"LANG", c.locale}, {"LC_ALL", c.locale}};
    options.answer_queries = c.answers;
    PtySession s(options);
    std::vector<std::string> rows = kMenuRows;
    if (c.shown != nullptr) std::transform(rows.begin(), rows.end(), rows.begin(), c.shown);
    ASSERT_TRUE(s.WaitForRow(kMenuBottom, rows.back()));
    ExpectMenu(s, rows);
  }
}

// Whether the part of the menu that fits in the window is on it, cell for
// cell, and nothing beyond it on those rows.
bool ShowsMenuPart(const PtySession& p, int last_row) {
  for (int row = kMenuTop; row <= last_row; ++row) {
    const auto chars = Characters(kMenuRows[row - kMenuTop]);
    for (int col = 0; col < p.columns(); ++col) {
      const std::string want = col < static_cast<int>(chars.size()) ? chars[col] : " ";
      if (p.Cell(row, col).text != want) return false;
    }
  }
  return true;
}

// A window other than 80x25 shows the screen at its top-left, as much of it
// as fits, and the program still works.
struct WindowSize {
  int columns, rows;
};

void PrintTo(const WindowSize& size, std::ostream* out) {
  *out << size.columns << "x" << size.rows;
}

class MainMenuWindow : public testing::TestWithParam<WindowSize> {};

TEST_P(MainMenuWindow, AnyWindowSizeShowsWhatFits) {
  const WindowSize size = GetParam();
  PaletteFolder w;
  PtyOptions options = InFolder(w.dir);
  options.columns = size.columns;
  options.rows = size.rows;
  PtySession s(options);
  const int last = std::min(kMenuBottom, size.rows - 1);
  if (last >= kMenuTop) {
    ASSERT_TRUE(s.WaitFor([&](const PtySession& p) { return ShowsMenuPart(p, last); },
                          "the part of the menu that fits"));
  } else {
    // Nothing of the menu fits: it has started once it talks and then
    // waits for a key.
    ASSERT_TRUE(s.WaitFor([](const PtySession& p) { return p.BytesReceived() > 0; }, "any output"));
  }
  ASSERT_TRUE(s.WaitForQuiet(Millis(300)));
  ASSERT_FALSE(s.Status()) << s.Screen();
  EscEndsWithStatus0(s);
}

INSTANTIATE_TEST_SUITE_P(Sizes, MainMenuWindow,
                         testing::Values(WindowSize{100, 30}, WindowSize{79, 24},
                                         WindowSize{40, 10}, WindowSize{1, 1}),
                         [](const auto& info) {
                           return std::to_string(info.param.columns) + "x" +
                                  std::to_string(info.param.rows);
                         });

// Keys without a menu entry only redraw the unchanged menu, which costs the
// terminal next to nothing; none of them may act as Esc, suspend or quit.
struct OtherKey {
  const char* what;
  const char* bytes;
};

void PrintTo(const OtherKey& key, std::ostream* out) { *out << key.what; }

class MainMenuKey : public testing::TestWithParam<OtherKey> {};

TEST_P(MainMenuKey, OtherKeysOnlyRedraw) {
  const OtherKey& key = GetParam();
  PaletteFolder w;
  PtySession s(InFolder(w.dir));
  ASSERT_TRUE(WaitForMenu(s));
  ASSERT_TRUE(s.WaitForQuiet(Millis(100)));
  s.ResetBytesReceived();
  s.SendKeys(key.bytes);
  ASSERT_TRUE(s.WaitForQuiet(Millis(200)));
  ASSERT_FALSE(s.Status()) << s.Screen();
  ExpectMenu(s);
  EXPECT_EQ(s.CursorPos(), kMenuCursor);
  EXPECT_LT(s.BytesReceived(), 32u) << "an unchanged redraw";
}

// Laid out by hand: keys in rows.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Keys, MainMenuKey,
    testing::Values(OtherKey{"Enter", "\r"}, OtherKey{"a", "a"}, OtherKey{"0", "0"},
                    OtherKey{"7", "7"}, OtherKey{"8", "8"}, OtherKey{"9", "9"},
                    OtherKey{"up arrow", "\x1b[A"}, OtherKey{"F1", "\x1bOP"},
                    OtherKey{"Alt-x", "\x1bx"}, OtherKey{"Ctrl-Z", "\x1a"},
                    OtherKey{"Ctrl-backslash", "\x1c"}, OtherKey{"a umlaut", "ä"}),
    [](const auto& info) { return test::TestName(info.param.what); });
// clang-format on

// An Alt key reaches the menu as DOS gave it: 0, then its scan code. The
// 0 only redraws; the scan codes of Alt-N (49) and Alt-M (50) are the
// digits 1 and 2, which start the dump and the conversion, as they did on
// DOS.
TEST(MainMenuKey, AltNAndAltMStartOperationsOneAndTwoByTheirScanCodes) {
  struct Case {
    const char* what;
    const char* bytes;
    const char* shown;  // what the operation shows
    bool dumped;        // PALETTE.TXT written
  } cases[] = {
      {"Alt-N", "\x1bn", "ALL DONE, PRESS A KEY", true},
      {"Alt-M", "\x1bm", "2. Konvertera annan fil", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PaletteFolder w;
    PtySession s(InFolder(w.dir));
    ASSERT_TRUE(WaitForMenu(s));
    ASSERT_TRUE(s.WaitForQuiet(Millis(100)));
    s.SendKeys(c.bytes);
    ASSERT_TRUE(s.WaitForText(c.shown)) << s.Screen();
    EXPECT_EQ(w.dir.Exists("PALETTE.TXT"), c.dumped);
    s.SendKeys("\x1b");  // ends the key wait after the dump, or leaves the choice
    ASSERT_TRUE(WaitForMenu(s)) << s.Screen();
    EscEndsWithStatus0(s);
  }
}

TEST(MenuFarewell, EscShowsTheFarewellInItsColoursAndEndsWithStatus0) {
  PaletteFolder w;
  PtySession s(UnderShell(w.dir));
  ASSERT_TRUE(WaitForMenu(s));
  s.SendKeys("\x1b");
  const auto status = s.WaitForExit();
  ASSERT_TRUE(status) << s.Screen();
  EXPECT_TRUE(status->Exited(0)) << status->ToString();

  const std::string lead = "  Du har just lämnat ";
  const std::string name = "Kravos FINA palettmekare";
  EXPECT_EQ(s.Row(0), lead + name) << s.Screen();
  const int name_col = static_cast<int>(Characters(lead).size());
  for (int col = 0; col < name_col; ++col) {
    EXPECT_EQ(s.Cell(0, col).fg, kDefaultColour) << "column " << col;
  }
  for (int col = name_col; col < name_col + static_cast<int>(name.size()); ++col) {
    EXPECT_EQ(s.Cell(0, col).fg, kAnsiYellow) << "column " << col;
  }
  // The credits: light grey, the two names white; the last line light grey.
  std::vector<int> colours;
  for (int col = 0; col < s.columns(); ++col) {
    const CellInfo cell = s.Cell(1, col);
    if (cell.text == " ") continue;
    EXPECT_TRUE(cell.fg == kAnsiLightGrey || cell.fg == kAnsiWhite) << "column " << col;
    if (colours.empty() || colours.back() != cell.fg) colours.push_back(cell.fg);
  }
  EXPECT_EQ(colours, (std::vector<int>{kAnsiLightGrey, kAnsiWhite, kAnsiLightGrey, kAnsiWhite}))
      << s.Screen();
  ASSERT_NE(s.Row(2), "") << s.Screen();
  for (int col = 0; col < s.columns(); ++col) {
    if (s.Cell(2, col).text != " ") {
      EXPECT_EQ(s.Cell(2, col).fg, kAnsiLightGrey) << "column " << col;
    }
  }
  // The shell goes on right below, in its own colours.
  EXPECT_EQ(s.Row(3), "status 0") << s.Screen();
  EXPECT_EQ(s.Cell(3, 0).fg, kDefaultColour);
  for (int row = 4; row < s.rows(); ++row) EXPECT_EQ(s.Row(row), "") << s.Screen();
  ExpectTerminalRestored(s);
}

// Ctrl-Break, typed or sent as SIGINT, in the menu or in the probe's key
// wait: "^C" and a line end at the cursor, status 255, the terminal as it was.
TEST(MenuBreak, CtrlCEndsWithStatus255) {
  struct Case {
    const char* what;
    bool palette;
    bool by_signal;
    int row;  // where "^C" goes: the cursor's row
  };
  const Case cases[] = {
      {"Ctrl-C at the menu", true, false, kMenuCursor.row},
      {"SIGINT at the menu", true, true, kMenuCursor.row},
      {"Ctrl-C at the probe's key wait", false, false, 2},
      {"SIGINT at the probe's key wait", false, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    if (c.palette) dir.WriteFile("PALETTE.LMP", Lump());
    PtySession s(InFolder(dir));
    if (c.palette) {
      ASSERT_TRUE(WaitForMenu(s));
    } else {
      ASSERT_TRUE(s.WaitForRow(1, kWarning));
    }
    if (c.by_signal) {
      s.Kill(SIGINT);
    } else {
      s.SendKeys("\x03");
    }
    const auto status = s.WaitForExit();
    ASSERT_TRUE(status) << s.Screen();
    EXPECT_TRUE(status->Exited(255)) << status->ToString();
    EXPECT_EQ(s.Row(c.row), "^C") << s.Screen();
    EXPECT_EQ(s.CursorPos(), (CursorPosition{c.row + 1, 0})) << s.Screen();
    ExpectTerminalRestored(s);
  }
}

// As the farewell shows it: the shell's next line follows the "^C" row.
TEST(MenuBreak, TheShellGoesOnBelowTheBreak) {
  PaletteFolder w;
  PtySession s(UnderShell(w.dir));
  ASSERT_TRUE(WaitForMenu(s));
  s.SendKeys("\x03");
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.Row(kMenuCursor.row), "^C") << s.Screen();
  EXPECT_EQ(s.Row(kMenuCursor.row + 1), "status 255") << s.Screen();
}

// Standard input is not the keyboard: keys come from the terminal itself.
TEST(MenuExit, KeysComeFromTheTerminalWhateverStdinIs) {
  for (const StdinKind kind : {StdinKind::kNull, StdinKind::kPipe}) {
    PaletteFolder w;
    PtyOptions options = InFolder(w.dir);
    options.stdin_kind = kind;
    PtySession s(options);
    ASSERT_TRUE(WaitForMenu(s));
    EscEndsWithStatus0(s);
  }
}

TEST(MenuExit, WithoutATerminalOneLineOnStderrAndFailure) {
  PaletteFolder w;
  const DetachedRun run = RunWithoutTerminal(w.dir.path());
  ASSERT_TRUE(run.status) << "still running without a terminal";
  EXPECT_FALSE(run.status->Exited(0)) << run.status->ToString();
  EXPECT_EQ(run.status->signal, 0) << run.status->ToString();
  EXPECT_EQ(run.out, "");
  ASSERT_FALSE(run.err.empty());
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_EQ(run.err.back(), '\n') << run.err;
}

// A key typed while the program still waits for the cursor report is kept:
// here "5" opens the viewer's panel once the menu is up.
TEST(MenuStartUp, KeysTypedDuringTheStartQueryAreKept) {
  PaletteFolder w;
  PtyOptions options = InFolder(w.dir);
  options.answer_queries = false;
  PtySession s(options);
  s.SendKeys("5");
  EXPECT_TRUE(s.WaitForText("Kolla in paletten")) << s.Screen();
  s.SendKeys("\x1b");  // leaves the viewer's choice
  s.Kill(SIGTERM);
  ASSERT_TRUE(s.WaitForExit());
  ExpectTerminalRestored(s);
}

}  // namespace
}  // namespace qp::e2e
