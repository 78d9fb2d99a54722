// The program in terminals of every kind, told apart by what they answer at
// start: a light background gets the DOS screen's black under the text,
// terminals that would show a string sequence as text are sent none, a
// terminal set to 8-bit controls has its replies read as replies, and every
// way out takes the viewer's picture down first.
#include <signal.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/escapes.h"
#include "e2e/harness/program_screen.h"
#include "e2e/harness/pty_session.h"
#include "support/scratch_dir.h"
#include "support/test_name.h"
#include "viewer/kitty.h"
#include "viewer/terminal_caps.h"

namespace qp::e2e {
namespace {

const std::string kHalfBlock = "\xE2\x96\x8C";
const std::string kBackgroundQuery = "\x1b]11;?\x1b\\";
const std::string kVersionQuery = "\x1b[>0q";
const std::string kCursorQuery = "\x1b[6n";
constexpr int kAnsiBlack = 0;

std::string BackgroundAnswer(const std::string& rgb) { return "\x1b]11;" + rgb + "\x1b\\"; }

bool OutputHas(const PtySession& s, std::string_view bytes) {
  return s.Output().find(bytes) != std::string::npos;
}

// Any string sequence (OSC, DCS, APC, PM, SOS) in what the program sent.
bool SentAStringSequence(const PtySession& s) {
  for (const char* introducer : {"\x1b]", "\x1bP", "\x1b_", "\x1b^", "\x1bX"}) {
    if (OutputHas(s, introducer)) return true;
  }
  return false;
}

// Menu 5, PALETTE.LMP, the cell picture, a key: back at the menu.
void ViewThePicture(PtySession& s) {
  s.SendKeys("51");
  ASSERT_TRUE(
      s.WaitFor([](const PtySession& p) { return p.Row(12).find(kHalfBlock) != std::string::npos; },
                "the picture"))
      << s.Screen();
  s.SendKeys("x");
  ASSERT_TRUE(WaitForMenu(s)) << s.Screen();
}

// ---- light and dark backgrounds ---------------------------------------------

const std::map<std::string, std::optional<std::string>> kInTmux = {
    {"TMUX", "/tmp/tmux-0/default,1,0"}, {"TERM", "tmux-256color"}};
const std::map<std::string, std::optional<std::string>> kInScreen = {{"STY", "1.pts-0.host"},
                                                                     {"TERM", "screen"}};
// The background question as tmux and screen hand it on to the terminal
// outside them.
const std::string kThroughTmux = "\x1bPtmux;\x1b\x1b]11;?\a\x1b\x1b[c\x1b\\";
const std::string kThroughScreen = "\x1bP\x1b]11;?\a\x1b[c\x1b\\";

struct BackgroundCase {
  const char* name;
  std::string answer;        // to OSC 11; "" answers nothing
  std::string colour_fg_bg;  // COLORFGBG; "" leaves it unset
  bool light;                // or, in a multiplexer, not known to be dark
  std::map<std::string, std::optional<std::string>> env = {};
  std::string question = kBackgroundQuery;
};

TEST(Backgrounds, TheFarewellReadsOnEveryBackground) {
  const std::string white = BackgroundAnswer("rgb:ffff/ffff/ffff");
  const std::string navy = "\x1b]11;rgb:0000/0000/8b8b\a";
  const BackgroundCase cases[] = {
      {"white, as answered", white, "", true},
      {"light yellow in two digits", BackgroundAnswer("rgb:ff/ff/e0"), "", true},
      {"the answer outweighs the hint", BackgroundAnswer("rgb:0000/0000/0000"), "0;15", false},
      {"no answer, the hint says white", "", "0;default;15", true},
      {"no answer, the hint says black", "", "15;0", false},
      {"nothing said at all", "", "", false},
      {"tmux, nothing said", "", "", true, kInTmux},
      {"tmux, the terminal outside dark", navy, "", false, kInTmux, kThroughTmux},
      {"screen, the terminal outside white", white, "", true, kInScreen, kThroughScreen},
      {"screen, the terminal outside dark", navy, "", false, kInScreen, kThroughScreen},
  };
  for (const BackgroundCase& c : cases) {
    SCOPED_TRACE(c.name);
    PaletteFolder w;
    PtyOptions options = InFolder(w.dir);
    options.columns = 100;
    options.env = c.env;
    if (!c.answer.empty()) options.peer_answers = {{c.question, c.answer}};
    if (!c.colour_fg_bg.empty()) options.env["COLORFGBG"] = c.colour_fg_bg;
    PtySession s(options);
    ASSERT_TRUE(WaitForMenu(s)) << s.Screen();
    EscEndsWithStatus0(s);
    ASSERT_EQ(s.Row(0), "  Du har just lämnat Kravos FINA palettmekare") << s.Screen();
    for (int row = 0; row < 3; ++row) {
      for (int col = 0; col < 100; ++col) {
        const CellInfo cell = s.Cell(row, col);
        // The 80x25 area is DOS black on a light terminal; beyond it the
        // window keeps its own background.
        const int want = c.light && col < 80 ? kAnsiBlack : kDefaultColour;
        ASSERT_EQ(cell.bg, want) << row << "," << col << "\n" << s.Screen();
        if (c.light && cell.text != " ") {
          ASSERT_NE(cell.fg, kDefaultColour) << "the terminal's dark text on black";
        }
      }
    }
    // Below the farewell the rows are the terminal's own again.
    for (int row = 3; row < s.rows(); ++row) {
      ASSERT_EQ(s.Cell(row, 0).bg, kDefaultColour) << row << "\n" << s.Screen();
    }
    // "Du har just lämnat" was written before any colour was set.
    EXPECT_EQ(s.Cell(0, 2).fg, c.light ? kAnsiLightGrey : kDefaultColour);
    EXPECT_EQ(s.Cell(0, 22).fg, kAnsiYellow);
    ExpectTerminalRestored(s);
  }
}

// ---- what each kind of terminal is sent --------------------------------------

struct TermCase {
  const char* term;
  bool strings;  // OSC and DCS may be sent
};

void PrintTo(const TermCase& c, std::ostream* out) { *out << c.term; }

class StartupQuestionsByTerm : public testing::TestWithParam<TermCase> {};

TEST_P(StartupQuestionsByTerm, NoStringSequenceWhereATerminalWouldShowIt) {
  const TermCase& c = GetParam();
  PaletteFolder w;
  PtyOptions options = InFolder(w.dir);
  options.env["TERM"] = c.term;
  PtySession s(options);
  ASSERT_TRUE(WaitForMenu(s)) << s.Screen();
  ViewThePicture(s);
  EXPECT_EQ(SentAStringSequence(s), c.strings);
  EXPECT_TRUE(OutputHas(s, kCursorQuery));
  if (std::string(c.term) == "linux") {
    EXPECT_FALSE(OutputHas(s, "\x1b[>")) << "older consoles print what follows";
  }
  EscEndsWithStatus0(s);
  ExpectTerminalRestored(s);
}

INSTANTIATE_TEST_SUITE_P(Terms, StartupQuestionsByTerm,
                         testing::Values(TermCase{"linux", false}, TermCase{"dumb", false},
                                         TermCase{"xterm-256color", true}),
                         [](const auto& info) { return test::TestName(info.param.term); });

// Inside tmux and GNU screen nothing is asked that the terminal outside
// would answer for itself but its background (through them: it shows
// behind the text), and no graphics question at all: tmux takes one for a
// pane title, screen for its status line.
struct MultiplexerCase {
  const char* name;
  std::map<std::string, std::optional<std::string>> env;
};

void PrintTo(const MultiplexerCase& c, std::ostream* out) { *out << c.name; }

class StartupQuestionsInMultiplexer : public testing::TestWithParam<MultiplexerCase> {};

TEST_P(StartupQuestionsInMultiplexer, NothingIsAskedThatItPassesOn) {
  const MultiplexerCase& c = GetParam();
  PaletteFolder w;
  PtyOptions options = InFolder(w.dir);
  options.env = c.env;
  // Even one that names kitty outside: the query would reach tmux itself.
  options.peer_answers = {{kVersionQuery, "\x1bP>|kitty(0.26.5)\x1b\\"}};
  PtySession s(options);
  ASSERT_TRUE(WaitForMenu(s)) << s.Screen();
  ViewThePicture(s);
  EXPECT_FALSE(OutputHas(s, "\x1b_")) << "no graphics question";
  EXPECT_FALSE(OutputHas(s, "\x1bP$q")) << "no colour question for the terminal outside";
  EscEndsWithStatus0(s);
  ExpectTerminalRestored(s);
}

INSTANTIATE_TEST_SUITE_P(Multiplexers, StartupQuestionsInMultiplexer,
                         testing::Values(MultiplexerCase{"tmux",
                                                         {{"TMUX", "/tmp/tmux-0/default,1,0"},
                                                          {"TERM", "tmux-256color"}}},
                                         MultiplexerCase{"GNU screen",
                                                         {{"STY", "1.pts-0.host"},
                                                          {"TERM", "screen.xterm-256color"}}}),
                         [](const auto& info) { return test::TestName(info.param.name); });

TEST(StartupQuestions, AnEightBitCursorReportIsNoKeys) {
  for (const std::string& introducer : {std::string("\x9b"), std::string("\xc2\x9b")}) {
    SCOPED_TRACE(introducer.size() == 1 ? "raw" : "utf-8");
    PaletteFolder w;
    w.dir.WriteFile("NEWPAL.LMP", Lump());
    PtyOptions options = InFolder(w.dir);
    options.answer_queries = false;
    options.peer_answers = {{kCursorQuery, introducer + "21;1R" + introducer + "?64;22c"}};
    PtySession s(options);
    ASSERT_TRUE(WaitForMenu(s)) << s.Screen();
    ASSERT_TRUE(s.WaitForQuiet(Millis(300)));
    EXPECT_FALSE(s.Status()) << "still at the menu";
    EXPECT_EQ(s.Row(kMenuTop), kMenuRows[0]) << s.Screen();
    EXPECT_EQ(w.dir.ReadFile("NEWPAL.LMP"), Lump());
    EscEndsWithStatus0(s);
    ExpectTerminalRestored(s);
  }
}

// ---- every way out takes the picture down ------------------------------------

const std::string kKittyOk = "\x1b_Gi=31;OK\x1b\\";

struct EndingSignalCase {
  const char* name;
  int signal;
  bool kitty;
};

void PrintTo(const EndingSignalCase& c, std::ostream* out) { *out << c.name; }

class PictureOnTheWayOutBySignal : public testing::TestWithParam<EndingSignalCase> {};

TEST_P(PictureOnTheWayOutBySignal, TheSignalTakesThePictureDownFirst) {
  const EndingSignalCase& c = GetParam();
  PaletteFolder w;
  PtyOptions options = InFolder(w.dir);
  options.child_setup = NoCoreDumps;
  if (c.kitty) {
    options.width_px = 800;
    options.height_px = 500;
    options.peer_answers = {{kVersionQuery, "\x1bP>|kitty(0.26.5)\x1b\\"},
                            {std::string(kKittyQuery), kKittyOk}};
  }
  PtySession s(options);
  ASSERT_TRUE(WaitForMenu(s)) << s.Screen();
  s.SendKeys("51");
  const std::string frame = c.kitty ? "\x1b_Ga=T" : kHalfBlock;
  ASSERT_TRUE(s.WaitFor([&](const PtySession& p) { return OutputHas(p, frame); }, "the picture"))
      << s.Screen();
  ASSERT_TRUE(s.WaitForQuiet(Millis(200)));
  s.ResetBytesReceived();
  s.Kill(c.signal);
  const auto status = s.WaitForExit();
  ASSERT_TRUE(status) << s.Screen();
  EXPECT_TRUE(status->KilledBy(c.signal)) << status->ToString();
  const std::string after = s.Output();
  const std::size_t restore = after.find("\x1b[?25h");
  ASSERT_NE(restore, std::string::npos) << "the cursor shown again";
  if (c.kitty) {
    const std::size_t removed = after.find(KittyDeleteImage());
    ASSERT_NE(removed, std::string::npos) << "the image deleted";
    EXPECT_LT(removed, restore);
  }
  for (int row = 0; row < s.rows(); ++row) {
    EXPECT_EQ(s.Row(row).find(kHalfBlock), std::string::npos) << s.Screen();
  }
  ExpectTerminalRestored(s);
}

INSTANTIATE_TEST_SUITE_P(TerminatingSignals, PictureOnTheWayOutBySignal,
                         testing::Values(EndingSignalCase{"SIGTERM, cells", SIGTERM, false},
                                         EndingSignalCase{"SIGHUP, cells", SIGHUP, false},
                                         EndingSignalCase{"SIGTERM, kitty", SIGTERM, true},
                                         EndingSignalCase{"SIGSEGV, kitty", SIGSEGV, true}),
                         [](const auto& info) { return test::TestName(info.param.name); });

// A stop hands the shell a terminal without the picture; going on shows it
// again. (Here nobody could continue a stopped program, so the kernel drops
// the stop and the program takes the terminal back at once.)
TEST(PictureOnTheWayOut, AStopTakesThePictureDownAndGoingOnShowsItAgain) {
  PaletteFolder w;
  PtySession s(InFolder(w.dir));
  ASSERT_TRUE(WaitForMenu(s)) << s.Screen();
  s.SendKeys("51");
  ASSERT_TRUE(
      s.WaitFor([](const PtySession& p) { return p.Row(12).find(kHalfBlock) != std::string::npos; },
                "the picture"))
      << s.Screen();
  ASSERT_TRUE(s.WaitForQuiet(Millis(200)));
  s.ResetBytesReceived();
  s.Kill(SIGTSTP);
  ASSERT_TRUE(s.WaitFor([](const PtySession& p) { return p.BytesReceived() > 1000; }, "a repaint"));
  ASSERT_TRUE(s.WaitForQuiet(Millis(200)));
  const std::string out = s.Output();
  const std::size_t removed = out.find(esc::kClearWindow);
  const std::size_t again = out.find(kHalfBlock);
  ASSERT_NE(removed, std::string::npos) << "taken down for the shell";
  ASSERT_NE(again, std::string::npos);
  EXPECT_LT(removed, again);
  EXPECT_NE(s.Row(12).find(kHalfBlock), std::string::npos) << s.Screen();
  EXPECT_FALSE(s.Status());
  s.SendKeys("x");
  ASSERT_TRUE(WaitForMenu(s)) << s.Screen();
  EscEndsWithStatus0(s);
  ExpectTerminalRestored(s);
}

}  // namespace
}  // namespace qp::e2e
