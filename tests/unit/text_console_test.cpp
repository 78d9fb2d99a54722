/*
 * Runs the console against a scripted backend: a test queues keys and breaks, lets the console
 * write, read or pause, then checks the screen it keeps and the one last presented. The two can
 * differ between waits, since writing alone presents nothing. Keys have to be queued before the
 * read that needs them, as a wait on an empty script throws. A Ctrl-Break is queued like a key but
 * surfaces as a Failure from a later console call, and the keys still waiting are dropped then.
 */
#include "console/text_console.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "runtime/cp437.h"
#include "runtime/failure.h"
#include "support/scripted_console.h"

namespace qp {
namespace {

using test::ScriptedBackend;
using test::ScriptedConsole;

// An extended key arrives as a zero byte followed by its scan code. The braces build a string of
// exactly two chars, so the zero is kept.
std::string Extended(std::uint8_t scan) { return std::string{'\0', static_cast<char>(scan)}; }

TEST(TextConsole, ClearScreenBlanksInTheCurrentColourAndGoesHome) {
  ScriptedConsole s;
  s.console.WriteText("junk");
  s.console.SetTextColour(DosColour::kYellow);
  s.console.ClearScreen();
  EXPECT_EQ(s.console.screen().at(24, 79), (Cell{' ', CellColour(DosColour::kYellow)}));
  EXPECT_EQ(s.console.screen().cursor_row(), 0);
  EXPECT_EQ(s.console.screen().cursor_col(), 0);
  EXPECT_EQ(s.Row(0), "");
}

TEST(TextConsole, TextTakesTheColourSetBeforeIt) {
  ScriptedConsole s;
  s.console.WriteText("a");
  s.console.SetTextColour(DosColour::kYellow);
  s.console.WriteText("b");
  s.console.WriteLineEnd();
  s.console.SetTextColour(DosColour::kLightGrey);
  s.console.WriteText("c\r\nd");
  const Screen& screen = s.console.screen();
  EXPECT_EQ(screen.at(0, 0), (Cell{'a', kDefaultColour}));
  EXPECT_EQ(screen.at(0, 1), (Cell{'b', CellColour(DosColour::kYellow)}));
  EXPECT_EQ(screen.at(1, 0), (Cell{'c', CellColour(DosColour::kLightGrey)}));
  EXPECT_EQ(screen.at(2, 0), (Cell{'d', CellColour(DosColour::kLightGrey)}));
}

TEST(TextConsole, EveryWaitShowsTheScreenFirst) {
  ScriptedConsole s("xy");
  s.console.WriteText("before the key");
  // Writing has changed only the console's own screen so far; ReadKey presents it once before it
  // takes the key.
  EXPECT_EQ(s.backend.present_count(), 0);
  EXPECT_EQ(s.console.ReadKey(), 'x');
  EXPECT_EQ(s.backend.present_count(), 1);
  EXPECT_EQ(s.backend.presented().TrimmedRow(0), "before the key");

  s.console.WriteText(" / before the pause");
  s.console.Delay(500);
  EXPECT_EQ(s.backend.presented().TrimmedRow(0), "before the key / before the pause");
  EXPECT_EQ(s.backend.slept_ms(), 500);

  s.console.WriteText(" / flushed");
  s.console.Flush();
  EXPECT_EQ(s.backend.presented().TrimmedRow(0), "before the key / before the pause / flushed");
}

TEST(TextConsole, KeyPressedTakesNothing) {
  ScriptedConsole s("k");
  EXPECT_TRUE(s.console.KeyPressed());
  EXPECT_TRUE(s.console.KeyPressed());
  EXPECT_EQ(s.console.ReadKey(), 'k');
  EXPECT_FALSE(s.console.KeyPressed());  // an empty script does not block here
}

TEST(TextConsole, KeysTypedWhenAskedArriveOnlyAtAWait) {
  ScriptedConsole s("w");
  // After TypeWhenAsked, KeyPressed does not see the scripted keys until a read waits for them,
  // not even the 'w' given at construction. The "k" from TypeAhead needs no wait of its own: it is
  // there as soon as the line before it has been read.
  s.backend.TypeWhenAsked().Type("10\r").TypeAhead("k");
  EXPECT_FALSE(s.console.KeyPressed());
  EXPECT_EQ(s.console.ReadKey(), 'w');
  EXPECT_FALSE(s.console.KeyPressed());
  EXPECT_EQ(s.console.ReadLine(), "10");
  EXPECT_TRUE(s.console.KeyPressed()) << "typed ahead while the program was busy";
  EXPECT_TRUE(s.backend.script_done());
}

TEST(TextConsole, AnEmptyScriptFailsAWaitInsteadOfHanging) {
  ScriptedConsole s("a");
  EXPECT_EQ(s.console.ReadKey(), 'a');
  EXPECT_THROW(s.console.ReadKey(), std::runtime_error);
}

struct LineCase {
  const char* name;
  std::string prefix;  // written before the line is read
  // CP437 bytes, like line, whereas prefix and rows are UTF-8: a typed \x94 is the ö on the
  // screen. An escape followed by a hex digit is split into two literals, as in "\x1b" "de", since
  // \x would otherwise take the d and e too.
  std::string keys;
  std::string line;
  std::vector<std::string> rows;  // the first rows of the screen afterwards
  int cursor_row = 0;             // after the Enter; its column is always 1
};

// The scan codes 0x48, 0x4B and 0x53 are also the letters H, K and S, so a reader that dropped
// only the zero byte would type them. At the cap of 126, a backspace leaves 125 characters, 'y'
// fills the place and 'z' is ignored. In the held row, "12" overwrites the bar in column 6 and one
// blank, which leaves 53 blanks before the bar in column 61.
TEST(TextConsole, ReadLineEditsAndEchoes) {
  const std::string label = "Namn: ";
  // 75 dots leave five columns, so of ten digits 01234 end the first row and 56789 begin the
  // second. Seven backspaces remove 9 down to 3, five on the second row and two back on the first,
  // and leave 012.
  const std::string long_label(75, '.');
  // Laid out by hand: a case to a line or two.
  // clang-format off
  const LineCase cases[] = {
      {"echo", label, "abc\r", "abc", {"Namn: abc", ""}, 1},
      {"enter alone", label, "\r", "", {"Namn:"}, 1},
      {"backspace", label, "abx\bc\r", "abc", {"Namn: abc"}, 1},
      {"rubout is backspace too", label, "ab\x7f\r", "a", {"Namn: a"}, 1},
      {"backspace with nothing typed", label, "\b\bx\r", "x", {"Namn: x"}, 1},
      {"esc removes everything", label, "abc\x1b" "de\r", "de", {"Namn: de"}, 1},
      {"extended keys are consumed whole", label,
       "a" + Extended(0x48) + "b" + Extended(0x4B) + Extended(0x53) + "\r", "ab",
       {"Namn: ab"}, 1},
      {"other controls are ignored", label, "a\x01\t\x1a" "b\r", "ab", {"Namn: ab"}, 1},
      {"cp437 letters", label, "G\x94ra\r", "G\x94ra", {"Namn: Göra"}, 1},
      {"the row overflows and wraps", long_label, "0123456789\r", "0123456789",
       {long_label + "01234", "56789", ""}, 2},
      {"backspace across a wrapped row", long_label, "0123456789\b\b\b\b\b\b\b\r", "012",
       {long_label + "012", ""}, 1},
      {"esc across a wrapped row", long_label, "0123456789\x1b" "ab\r", "ab",
       {long_label + "ab", ""}, 1},
      {"held row keeps what lies beyond", "      ║" + std::string(54, ' ') + "║\r" + label,
       "12\r", "12", {"Namn: 12" + std::string(53, ' ') + "║"}, 1},
      {"at most 126 characters", "", std::string(130, 'x') + "\r", std::string(126, 'x'),
       {std::string(80, 'x'), std::string(46, 'x'), ""}, 2},
      {"the cap counts what is left after editing", "",
       std::string(126, 'x') + "\b" + "yz\r", std::string(125, 'x') + "y",
       {std::string(80, 'x'), std::string(45, 'x') + "y"}, 2},
  };
  // clang-format on
  for (const LineCase& test : cases) {
    SCOPED_TRACE(test.name);
    ScriptedConsole s(test.keys);
    s.console.WriteText(Utf8ToCp437(test.prefix));
    EXPECT_EQ(s.console.ReadLine(), test.line);
    for (std::size_t row = 0; row < test.rows.size(); ++row) {
      EXPECT_EQ(s.Row(static_cast<int>(row)), test.rows[row]) << "row " << row;
    }
    EXPECT_EQ(s.console.screen().cursor_row(), test.cursor_row);
    EXPECT_EQ(s.console.screen().cursor_col(), 0);
    // The Enter was reached and nothing is left over, even where the cap applies: the surplus
    // characters are taken from the script and ignored.
    EXPECT_TRUE(s.backend.script_done());
  }
}

TEST(TextConsole, BackspaceFollowsALineThatScrolledTheScreen) {
  // From column 70 the ten digits fill the bottom row, and writing its last cell scrolls them up
  // to row kRows - 2; abcde lands on the new bottom row. Twelve backspaces remove those five
  // letters, then 9 down to 3 on the row above. The digits are no longer on the row where the line
  // began, so erasing has to follow the scroll.
  ScriptedConsole s("0123456789abcde" + std::string(12, '\b') + "\r");
  s.console.screen().SetCursor(kRows - 1, 70);
  EXPECT_EQ(s.console.ReadLine(), "012");
  EXPECT_EQ(s.console.screen().scroll_count(), 1u);
  EXPECT_EQ(s.Row(kRows - 2), std::string(70, ' ') + "012");
  EXPECT_EQ(s.Row(kRows - 1), "");
  EXPECT_EQ(s.console.screen().cursor_row(), kRows - 1);
}

// Runs `action` and expects it to end in Ctrl-Break.
template <typename Action>
void ExpectBreak(ScriptedConsole& s, Action action) {
  try {
    action();
    ADD_FAILURE() << "no Ctrl-Break";
  } catch (const Failure& failure) {
    EXPECT_TRUE(failure.is_break());
    EXPECT_EQ(failure.code(), kBreakStatus);
  }
  EXPECT_TRUE(s.console.keys().empty()) << "waiting keys are dropped";
  // Only row 0 is compared, so a test that uses this helper has to keep its output there for the
  // check to mean something.
  EXPECT_EQ(s.backend.presented().RowText(0), s.console.screen().RowText(0))
      << "the ^C is shown before the program ends";
}

TEST(TextConsole, CtrlBreakIsNoticedAtTheNextWrite) {
  ScriptedConsole s("1");
  s.backend.TypeWhenAsked().Break().Type("23");
  s.console.WriteText("Start ");
  EXPECT_EQ(s.console.ReadKey(), '1');
  ExpectBreak(s, [&] { s.console.WriteText("never shown"); });
  // The refused text is dropped whole, with no part of it before the ^C, and the ^C ends its own
  // line, which puts the cursor on row 1.
  EXPECT_EQ(s.Row(0), "Start ^C");
  EXPECT_EQ(s.console.screen().cursor_row(), 1);
  EXPECT_EQ(s.console.screen().cursor_col(), 0);
}

// The files catch up before every screen write, and before the break that
// write would notice: the write they owe came first on DOS, so its failure
// is the one that ends the program, and nothing of the text is on screen.
TEST(TextConsole, TheFilesCatchUpBeforeEveryScreenWriteAndItsBreak) {
  ScriptedConsole s("1");
  s.backend.TypeWhenAsked().Break();
  int catch_ups = 0;
  bool owed_write_fails = false;
  // Captures by reference, so setting owed_write_fails later changes the hook already installed.
  // Clearing, writing text and ending a line each call it once, which makes the three counted
  // below.
  s.console.set_before_screen_write([&] {
    ++catch_ups;
    if (owed_write_fails) throw Failure(kDiskWriteError);
  });
  s.console.ClearScreen();
  s.console.WriteText("Start ");
  s.console.WriteLineEnd();
  EXPECT_EQ(catch_ups, 3);
  EXPECT_EQ(s.console.ReadKey(), '1');
  owed_write_fails = true;
  try {
    s.console.WriteText("never shown");
    ADD_FAILURE() << "the write went on";
  } catch (const Failure& failure) {
    EXPECT_FALSE(failure.is_break());
    EXPECT_EQ(failure.code(), kDiskWriteError);
  }
  // Row 1 is where the cursor stood, so an empty row shows that neither the text nor a ^C was
  // written before the hook's failure got out.
  EXPECT_EQ(s.Row(1), "");
}

TEST(TextConsole, CtrlBreakAtAKeyReadDropsTheKeysTypedAhead) {
  ScriptedConsole s("ab");
  s.backend.Break();
  EXPECT_EQ(s.console.ReadKey(), 'a');
  EXPECT_EQ(s.console.keys().size(), 1u);  // 'b' waits
  // 'b' was typed before this read and could be returned at once, yet the pending break comes
  // first and 'b' is dropped.
  ExpectBreak(s, [&] { s.console.ReadKey(); });
  EXPECT_EQ(s.Row(0), "^C");
}

TEST(TextConsole, CtrlBreakEndsATypedLine) {
  ScriptedConsole s("1");
  s.backend.TypeWhenAsked().Type("2").Break();
  s.console.WriteText(Utf8ToCp437("Värde: "));
  ExpectBreak(s, [&] { s.console.ReadLine(); });
  // The digits were echoed as they were typed, so they stay in front of the ^C although ReadLine
  // never returns them.
  EXPECT_EQ(s.Row(0), "Värde: 12^C");
}

TEST(TextConsole, CtrlBreakDuringAPauseIsNoticedAfterIt) {
  ScriptedConsole s;
  s.backend.Break();
  // The pause runs its full 500 ms and returns normally; the break is left for ClearScreen to
  // report.
  s.console.Delay(500);
  EXPECT_EQ(s.backend.slept_ms(), 500);
  ExpectBreak(s, [&] { s.console.ClearScreen(); });
}

// Work that reads no key (a file call) asks whether Ctrl-Break was typed;
// keys typed before it are kept meanwhile. Once seen, the break is not lost
// even when that work swallows its failure: the next write reports it, and
// "^C" is written once, wherever it is reported.
TEST(TextConsole, CtrlBreakSeenByWorkStaysUntilReported) {
  ScriptedConsole s;
  s.backend.TypeAhead("x");
  EXPECT_FALSE(s.console.BreakTyped());
  EXPECT_EQ(s.console.keys().size(), 1u);
  s.backend.Break();
  EXPECT_TRUE(s.console.BreakTyped());
  EXPECT_TRUE(s.console.BreakTyped());
  ExpectBreak(s, [&] { s.console.WriteText("after"); });
  // The failed write has already put ^C on the screen, so this second request must add nothing.
  s.console.ShowBreak();
  EXPECT_EQ(s.Row(0), "^C");
  EXPECT_EQ(s.Row(1), "");
}

TEST(TextConsole, CtrlBreakWinsOverKeysWaiting) {
  ScriptedConsole s;
  s.backend.Type("x").Break();
  // The first call reports 'x' and leaves it waiting. The second throws although 'x' is still
  // there, so a loop that polls for keys can't hide a break behind one it never reads.
  EXPECT_TRUE(s.console.KeyPressed());
  ExpectBreak(s, [&] { s.console.KeyPressed(); });
}

class VanishingDisplay : public ScriptedBackend {
 public:
  using ScriptedBackend::ScriptedBackend;
  // Stands for a display that is lost while the program runs. A key is ready in the script, but
  // ReadKey presents the screen before it takes one, so this failure leaves through ReadKey with
  // its own code and is not turned into a break.
  void Present(const Screen&) override { throw Failure(kGeneralFailure); }
};

TEST(TextConsole, AFailingDisplayEndsTheWait) {
  VanishingDisplay backend("k");
  TextConsole console(backend);
  try {
    console.ReadKey();
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.code(), kGeneralFailure);
    EXPECT_FALSE(failure.is_break());
  }
}

}  // namespace
}  // namespace qp
