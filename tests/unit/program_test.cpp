// The program's spine on the screen model: title and probe, the main menu
// and its dispatch, the farewell screen, and how a failure or Ctrl-Break
// ends the run.

#include "menu/program.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/text_console.h"
#include "ops/machine.h"
#include "panels/panel.h"
#include "runtime/failure.h"
#include "runtime/files.h"
#include "support/files_in.h"
#include "support/panel_rows.h"
#include "support/recording_display.h"
#include "support/scratch_dir.h"
#include "support/screen_rows.h"
#include "support/scripted_console.h"
#include "viewer/vga.h"

namespace qp {
namespace {

// Every screen shown before a wait is kept, so a test can look at what the
// user saw when the program asked for a key.
class WatchedScript : public test::ScriptedBackend {
 public:
  using ScriptedBackend::ScriptedBackend;
  void Present(const Screen& screen) override {
    shown_.push_back(screen);
    ScriptedBackend::Present(screen);
  }
  const std::vector<Screen>& shown() const { return shown_; }

 private:
  std::vector<Screen> shown_;
};

using test::NoDisplay;

std::vector<std::string> Rows(const Screen& screen) { return test::ScreenRows(screen); }

// The main menu as the user sees it, all 25 rows.
std::vector<std::string> MenuScreen() {
  constexpr int in = 9;
  const auto content = [](std::string_view text) { return test::PanelContent(text, in); };
  std::vector<std::string> rows = {
      "",
      "",
      test::PanelTop(in),
      content("      ***     Kravos coola palettmekare     ***"),
      test::PanelSeparator(in),
      content("         1.   Spara palett som textfil"),
      content("         2.   Göra palett från textfil"),
      content("         3.   Öka/minska gamma (addition)"),
      content("         4.   Öka/minska gamma (multiplikation)"),
      content("         5.   Kolla paletten"),
      content("         6.   Invertera palett :-P"),
      content(""),
      content("         ESC  Avschlutta"),
      test::PanelBottom(in),
  };
  rows.resize(kRows);
  return rows;
}

// What a run of the menu touches, with the folder PALETTE.LMP is looked
// for in.
struct MenuRun {
  explicit MenuRun(std::string keys) : backend(std::move(keys)) { backend.TypeWhenAsked(); }
  ScratchDir dir;
  WatchedScript backend;
  TextConsole console{backend};
  Files files = test::FilesIn(dir.fd());
  NoDisplay display;
  Vga vga{display};
  Machine machine{console, files, vga};

  void AddPalette(mode_t mode = 0644) {
    dir.WriteFile("PALETTE.LMP", std::string(768, '\0'), mode);
  }
};

// Operations that only note they ran (and mark the screen, so a redraw that
// did not happen shows).
std::vector<int>& Calls() {
  static std::vector<int> calls;
  return calls;
}

template <int N>
void Noting(Machine& machine) {
  Calls().push_back(N);
  machine.console.WriteLineEnd();
  machine.console.WriteText("operation " + std::to_string(N));
}

const MenuOperations kNotingOperations = {Noting<1>, Noting<2>, Noting<3>,
                                          Noting<4>, Noting<5>, Noting<6>};

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override { Calls().clear(); }
};

TEST_F(MenuTest, DrawsTheMenuRowForRowAndWaitsBelowIt) {
  MenuRun m("\x1b");
  m.console.WriteText("shell lines before the menu");
  MainMenu(m.machine, kNotingOperations);
  ASSERT_EQ(m.backend.shown().size(), 1u);
  const Screen& menu = m.backend.shown()[0];
  EXPECT_EQ(Rows(menu), MenuScreen());
  EXPECT_EQ(menu.cursor_row(), 14);
  EXPECT_EQ(menu.cursor_col(), 0);
  EXPECT_TRUE(Calls().empty());
}

TEST_F(MenuTest, KeysOneToSixRunTheirOperationAndTheMenuIsRedrawnAfterEach) {
  MenuRun m("123456\x1b");
  MainMenu(m.machine, kNotingOperations);
  EXPECT_EQ(Calls(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  ASSERT_EQ(m.backend.shown().size(), 7u);
  for (const Screen& shown : m.backend.shown()) {
    EXPECT_EQ(Rows(shown), MenuScreen());  // the operation's text is wiped
  }
  // Each redraw starts with its own clear.
  EXPECT_EQ(m.backend.shown()[6].clear_count() - m.backend.shown()[0].clear_count(), 6u);
}

TEST_F(MenuTest, EveryOtherKeyOnlyRedraws) {
  // Enter, letters, the other digits, Backspace, a space, and an extended
  // key (0 and the scan code of the up arrow).
  // Laid out by hand: a key a piece.
  // clang-format off
  const std::string ignored = std::string("\r" "a" "Q" "0" "7" "8" "9" "\b" " ") +
                              std::string(1, '\0') + "\x48";
  // clang-format on
  MenuRun m(ignored + "\x1b");
  MainMenu(m.machine, kNotingOperations);
  EXPECT_TRUE(Calls().empty());
  ASSERT_EQ(m.backend.shown().size(), ignored.size() + 1);
  for (std::size_t i = 0; i < m.backend.shown().size(); ++i) {
    const Screen& shown = m.backend.shown()[i];
    EXPECT_EQ(Rows(shown), MenuScreen()) << "after key " << i;
    EXPECT_EQ(shown.clear_count(), m.backend.shown()[0].clear_count() + i);
  }
  EXPECT_TRUE(m.backend.script_done());
}

TEST_F(MenuTest, AKeyTypedAheadDuringAnOperationIsTheNextChoice) {
  static const MenuOperations typing_ahead = {
      [](Machine& p) {
        Calls().push_back(1);
        // The user typed 3, then Esc, while the operation ran.
        p.console.keys().push_back('3');
        p.console.keys().push_back(27);
      },
      Noting<2>,
      Noting<3>,
      Noting<4>,
      Noting<5>,
      Noting<6>,
  };
  MenuRun m("1");
  MainMenu(m.machine, typing_ahead);
  EXPECT_EQ(Calls(), (std::vector<int>{1, 3}));
}

TEST(Farewell, RowsAndColoursAsTheUserLeavesThem) {
  MenuRun m("");
  m.console.WriteText("menu remains");
  FarewellScreen(m.machine);
  const Screen& s = m.console.screen();
  std::vector<std::string> expected = {
      "  Du har just lämnat Kravos FINA palettmekare",
      "  skriven av Kalle Kravo och Lisa Pixel",
      "  Tack för att du använde programmet!",
  };
  expected.resize(kRows);
  EXPECT_EQ(Rows(s), expected);
  EXPECT_EQ(s.cursor_row(), 3);
  EXPECT_EQ(s.cursor_col(), 0);
  EXPECT_EQ(m.console.colour(), CellColour(DosColour::kLightGrey));

  // Colour runs: [from, to) columns of a row and the colour they carry.
  struct Run {
    int row, from, to;
    std::uint8_t fg;
  };
  const Run runs[] = {
      {0, 0, 21, kDefaultColour},  // the colour in effect: never set before
      {0, 21, 45, CellColour(DosColour::kYellow)},
      {1, 0, 13, CellColour(DosColour::kLightGrey)},
      {1, 13, 24, CellColour(DosColour::kWhite)},
      {1, 24, 29, CellColour(DosColour::kLightGrey)},
      {1, 29, 39, CellColour(DosColour::kWhite)},
      {2, 0, 37, CellColour(DosColour::kLightGrey)},
  };
  for (const Run& run : runs) {
    for (int col = run.from; col < run.to; ++col) {
      EXPECT_EQ(s.at(run.row, col).fg, run.fg) << "row " << run.row << " col " << col;
    }
  }
}

TEST(Farewell, KeepsTheColourInEffectForItsFirstWords) {
  MenuRun m("");
  m.console.SetTextColour(DosColour::kGreen);
  FarewellScreen(m.machine);
  EXPECT_EQ(m.console.screen().at(0, 2).fg, CellColour(DosColour::kGreen));
  EXPECT_EQ(m.console.screen().at(0, 21).fg, CellColour(DosColour::kYellow));
}

struct ProbeCase {
  const char* name;
  bool present;
  mode_t mode;
  bool warns;
};

TEST(Probe, WarnsAndWaitsForAKeyOnlyWhenThePaletteCannotBeOpened) {
  const ProbeCase cases[] = {
      {"readable and writable", true, 0644, false},
      {"missing", false, 0, true},
      {"read-only", true, 0444, true},
      {"no access at all", true, 0000, true},
  };
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The key after Esc is for the probe's wait; without one, Esc leaves.
    MenuRun m(c.warns ? "x\x1b" : "\x1b");
    if (c.present) m.AddPalette(c.mode);
    m.console.screen().SetCursor(3, 0);  // the shell's prompt was on row 4
    EXPECT_EQ(ProgramMain(m.machine, kNotingOperations), 0);
    EXPECT_TRUE(m.backend.script_done());
    ASSERT_FALSE(m.backend.shown().empty());
    const Screen& first = m.backend.shown()[0];
    if (c.warns) {
      EXPECT_EQ(first.TrimmedRow(3), "Kravos FINA quakepalette converter");
      EXPECT_EQ(first.TrimmedRow(4), "PALETTE.LMP finns inte, kan bli meckel");
      EXPECT_EQ(first.cursor_row(), 5);
      EXPECT_EQ(first.cursor_col(), 0);
      ASSERT_EQ(m.backend.shown().size(), 2u);
      EXPECT_EQ(Rows(m.backend.shown()[1]), MenuScreen());
    } else {
      ASSERT_EQ(m.backend.shown().size(), 1u);
      EXPECT_EQ(Rows(first), MenuScreen());
    }
  }
}

TEST(Probe, FindsThePaletteWhateverTheCaseOfItsName) {
  MenuRun m("");
  m.dir.WriteFile("palette.lmp", std::string(768, '\0'));
  CheckPaletteFile(m.machine);  // a wait would run the script out
  EXPECT_EQ(m.console.screen().TrimmedRow(0), "");
}

TEST(Probe, TitleLineStartsAtTheCursorAndClearsNothing) {
  MenuRun m("x");
  m.console.WriteText("$ quakepal");
  m.console.WriteLineEnd();
  EXPECT_THROW(ProgramMain(m.machine, kNotingOperations), std::runtime_error);
  const Screen& first = m.backend.shown()[0];
  EXPECT_EQ(first.TrimmedRow(0), "$ quakepal");
  EXPECT_EQ(first.TrimmedRow(1), "Kravos FINA quakepalette converter");
  EXPECT_EQ(first.TrimmedRow(2), "PALETTE.LMP finns inte, kan bli meckel");
}

TEST(ProgramEnd, EscLeavesWithTheFarewellAndStatusZero) {
  MenuRun m("\x1b");
  m.AddPalette();
  EXPECT_EQ(ProgramMain(m.machine, kNotingOperations), 0);
  EXPECT_EQ(test::ScreenRow(m.console.screen(), 0),
            "  Du har just lämnat Kravos FINA palettmekare");
  EXPECT_EQ(m.console.screen().cursor_row(), 3);
}

const std::regex kReport(R"(Runtime error (\d{3}) at [0-9A-F]{4}:[0-9A-F]{4}\.)");

// An operation that fails after its progress row got far: the report is
// written over the front of the held row, whose tail stays.
void FailsWhileClosing(Machine& machine) {
  machine.console.WriteLineEnd();
  ProgressLine(machine.console, "        ***4  - DONE, CLOSING FILES");
  throw Failure(kDiskWriteError);
}

TEST(ProgramEnd, FailureInAnOperationIsReportedAtTheCursorWithItsNumber) {
  const MenuOperations ops = {FailsWhileClosing, Noting<2>, Noting<3>,
                              Noting<4>,         Noting<5>, Noting<6>};
  MenuRun m("1");
  m.AddPalette();
  EXPECT_EQ(ProgramMain(m.machine, ops), 101);
  const Screen& s = m.console.screen();
  const std::string row = s.TrimmedRow(15);
  ASSERT_EQ(row.size(), 35u) << row;
  std::smatch match;
  const std::string report = row.substr(0, 31);
  EXPECT_TRUE(std::regex_match(report, match, kReport)) << row;
  EXPECT_EQ(match[1], "101");
  EXPECT_EQ(row.substr(31), "ILES");  // the held row's tail
  EXPECT_EQ(s.cursor_row(), 16);
  EXPECT_EQ(s.cursor_col(), 0);
  EXPECT_EQ(Rows(s)[13], MenuScreen()[13]);  // the menu was not redrawn
}

// The console failing under a key wait ends the program like any other
// failure: its own row, its own number.
class FailingKeyboard : public WatchedScript {
 public:
  void ReadInput(int timeout_ms, KeyQueue&) override {
    if (timeout_ms != 0) throw Failure(kGeneralFailure);
  }
};

TEST(ProgramEnd, ConsoleFailureAtTheProbesWaitIsReported) {
  ScratchDir dir;
  FailingKeyboard backend;
  TextConsole console(backend);
  Files files = test::FilesIn(dir.fd());
  NoDisplay display;
  Vga vga(display);
  Machine machine{console, files, vga};
  EXPECT_EQ(ProgramMain(machine, kNotingOperations), 162);
  EXPECT_TRUE(std::regex_match(console.screen().TrimmedRow(2), kReport))
      << console.screen().TrimmedRow(2);
  EXPECT_EQ(console.screen().TrimmedRow(1), "PALETTE.LMP finns inte, kan bli meckel");
}

TEST(ProgramEnd, CtrlBreakAtTheMenuEndsWithStatus255AndNoReport) {
  // An ignored key, then Ctrl-Break while the menu is redrawn.
  Calls().clear();
  MenuRun m("7");
  m.backend.Break();
  m.AddPalette();
  EXPECT_EQ(ProgramMain(m.machine, kNotingOperations), kBreakStatus);
  EXPECT_TRUE(Calls().empty());
  const Screen& s = m.console.screen();
  EXPECT_EQ(s.TrimmedRow(14), "^C");
  EXPECT_EQ(s.TrimmedRow(15), "");
  EXPECT_EQ(s.cursor_row(), 15);
  EXPECT_EQ(s.cursor_col(), 0);
}

void JustFails(Machine&) { throw Failure(kDiskWriteError); }

TEST(ProgramEnd, AReportThatCannotBeWrittenStillGivesTheFailuresNumber) {
  const MenuOperations ops = {JustFails, Noting<2>, Noting<3>, Noting<4>, Noting<5>, Noting<6>};
  // Ctrl-Break pressed just as the operation fails: the report's own write
  // notices it.
  MenuRun m("1");
  m.backend.Break();
  m.AddPalette();
  EXPECT_EQ(ProgramMain(m.machine, ops), 101);
  EXPECT_EQ(m.console.screen().TrimmedRow(14), "^C");
}

TEST(ProgramEnd, ARealOperationFailingOnAMissingPaletteEndsWithItsNumber) {
  // Dumping needs PALETTE.LMP: it fails with 2 after its second stage text,
  // which the report covers exactly.
  MenuRun m("x1");
  EXPECT_EQ(ProgramMain(m.machine), kFileNotFound);
  const Screen& s = m.console.screen();
  const int row = s.cursor_row() - 1;
  std::smatch match;
  const std::string text = s.TrimmedRow(row);
  ASSERT_TRUE(std::regex_match(text, match, kReport)) << text;
  EXPECT_EQ(match[1], "002");
  EXPECT_FALSE(m.dir.Exists("PALETTE.TXT"));
}

}  // namespace
}  // namespace qp
