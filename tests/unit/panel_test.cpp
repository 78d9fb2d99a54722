// Panel rows, progress lines and prompts as they appear on the 80x25 screen.
// Rows are compared whole, as UTF-8, so a golden row reads like the screen.

#include "panels/panel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/text_console.h"
#include "runtime/cp437.h"
#include "support/panel_rows.h"
#include "support/screen_rows.h"
#include "support/scripted_console.h"

namespace qp {
namespace {

std::string RowUtf8(const TextConsole& console, int row) {
  return test::ScreenRow(console.screen(), row);
}

std::string Blanks(int n) { return std::string(n, ' '); }

using test::Repeat;

class PanelTest : public ::testing::Test {
 protected:
  test::ScriptedConsole screen_;
  TextConsole& console_ = screen_.console;
};

struct RowCase {
  RowKind kind;
  const char* content;  // UTF-8
  std::string frame;    // the 56 characters after the indent, UTF-8
};

std::vector<RowCase> RowCases() {
  return {
      {RowKind::kTop, "", "╔" + Repeat("═", 54) + "╗"},
      {RowKind::kSeparator, "", "║" + Repeat("─", 54) + "║"},
      {RowKind::kBottom, "", "╚" + Repeat("═", 54) + "╝"},
      {RowKind::kContent, "   Dumpa palett till textfil",
       "║   Dumpa palett till textfil" + Blanks(54 - 28) + "║"},
      {RowKind::kContent, "         2.   Göra palett från textfil",
       "║         2.   Göra palett från textfil" + Blanks(54 - 38) + "║"},
      {RowKind::kEmpty, "", "║" + Blanks(54) + "║"},
  };
}

TEST_F(PanelTest, EveryCompleteRowKindIsTheFrameAfterTheIndent) {
  for (int indent : {kPanelIndent, kMenuIndent}) {
    for (const RowCase& c : RowCases()) {
      SCOPED_TRACE(testing::Message() << "indent " << indent << " frame " << c.frame);
      console_.ClearScreen();
      DrawRow(console_, indent, c.kind, c.content);
      EXPECT_EQ(console_.screen().TrimmedRow(0).size(), static_cast<std::size_t>(indent + 56));
      EXPECT_EQ(RowUtf8(console_, 0), Blanks(indent) + c.frame);
      // A line end: the next text starts on the next row, at column 1.
      EXPECT_EQ(console_.screen().cursor_row(), 1);
      EXPECT_EQ(console_.screen().cursor_col(), 0);
    }
  }
}

TEST_F(PanelTest, HeldRowLeavesTheCursorAtColumnOneOfTheSameRow) {
  for (const RowCase& c : RowCases()) {
    console_.ClearScreen();
    console_.WriteLineEnd();
    DrawRow(console_, kPanelIndent, c.kind, c.content, RowEnding::kHeld);
    EXPECT_EQ(RowUtf8(console_, 1), Blanks(kPanelIndent) + c.frame);
    EXPECT_EQ(console_.screen().cursor_row(), 1);
    EXPECT_EQ(console_.screen().cursor_col(), 0);
  }
}

TEST_F(PanelTest, OpenRowOverAHeldEmptyRowKeepsItsRightBorder) {
  DrawRow(console_, kPanelIndent, RowKind::kEmpty, {}, RowEnding::kHeld);
  DrawRow(console_, kPanelIndent, RowKind::kOpen, "    Textfilens namn:  ");
  // The open row ends nothing: the value follows right after the label.
  EXPECT_EQ(console_.screen().cursor_row(), 0);
  EXPECT_EQ(console_.screen().cursor_col(), kPanelIndent + 1 + 22);
  console_.WriteText("NEWPAL.TXT");
  console_.WriteLineEnd();
  EXPECT_EQ(RowUtf8(console_, 0),
            "      ║    Textfilens namn:  NEWPAL.TXT" + Blanks(32 - 10) + "║");
  EXPECT_EQ(console_.screen().cursor_row(), 1);
}

TEST_F(PanelTest, OpenRowIgnoresTheEndingItIsGiven) {
  DrawRow(console_, kPanelIndent, RowKind::kOpen, "    ", RowEnding::kHeld);
  EXPECT_EQ(console_.screen().cursor_col(), kPanelIndent + 5);
  EXPECT_EQ(RowUtf8(console_, 0), "      ║");
}

TEST_F(PanelTest, HeldBottomIsOverwrittenByTheNextSeparator) {
  DrawRow(console_, kPanelIndent, RowKind::kContent, "   A");
  DrawRow(console_, kPanelIndent, RowKind::kBottom, {}, RowEnding::kHeld);
  EXPECT_EQ(RowUtf8(console_, 1), "      ╚" + Repeat("═", 54) + "╝");
  DrawRow(console_, kPanelIndent, RowKind::kSeparator);
  EXPECT_EQ(RowUtf8(console_, 1), "      ║" + Repeat("─", 54) + "║");
  EXPECT_EQ(console_.screen().cursor_row(), 2);
}

TEST_F(PanelTest, ContentWiderThanTheFrameIsWrittenWholeWithItsBorder) {
  const std::string wide(60, 'x');
  DrawRow(console_, kPanelIndent, RowKind::kContent, wide);
  EXPECT_EQ(RowUtf8(console_, 0), Blanks(6) + "║" + wide + "║");
  EXPECT_EQ(console_.screen().cursor_row(), 1);
}

TEST_F(PanelTest, ProgressStagesOverwriteEachOtherLeavingLongerTails) {
  struct Stage {
    const char* text;
    const char* row_after;  // trimmed
  };
  const Stage stages[] = {
      {"        1     - ASSIGNING FILES", "        1     - ASSIGNING FILES"},
      // Two characters shorter and no blanks: the old "ES" stays visible.
      {"        *2    - OPENING FILES", "        *2    - OPENING FILESES"},
      {"        **3   - CONVERTING PALETTE", "        **3   - CONVERTING PALETTE"},
      {"        ***4  - DONE, CLOSING FILES", "        ***4  - DONE, CLOSING FILES"},
  };
  console_.WriteLineEnd();
  for (const Stage& stage : stages) {
    ProgressLine(console_, stage.text);
    EXPECT_EQ(RowUtf8(console_, 1), stage.row_after);
    EXPECT_EQ(console_.screen().cursor_row(), 1);
    EXPECT_EQ(console_.screen().cursor_col(), 0);
  }
  // Trailing blanks erase the tail of the longer text before.
  ProgressLine(console_, "        ***** -  ALL DONE, PRESS A KEY           ", RowEnding::kLineEnd);
  EXPECT_EQ(RowUtf8(console_, 1), "        ***** -  ALL DONE, PRESS A KEY");
  EXPECT_EQ(console_.screen().cursor_row(), 2);
  EXPECT_EQ(console_.screen().cursor_col(), 0);
}

// The user types only when the program waits; keys typed while it was busy
// are already in the console's queue.
struct Keyboard {
  explicit Keyboard(std::string_view keys) : backend(keys) { backend.TypeWhenAsked(); }
  void TypedAhead(std::string_view keys) {
    console.keys().insert(console.keys().end(), keys.begin(), keys.end());
  }
  test::ScriptedBackend backend;
  TextConsole console{backend};
};

TEST(PanelKeys, ChoiceWaitDropsOtherKeysSilentlyAndLeavesTheRest) {
  Keyboard k(
      "x\r\x1b"
      "2"
      "1");
  EXPECT_EQ(ChoiceWait(k.console, "12"), '2');
  EXPECT_EQ(k.console.screen().TrimmedRow(0), "");  // nothing echoed
  EXPECT_EQ(k.console.screen().cursor_col(), 0);
  EXPECT_EQ(KeyWait(k.console), '1');
  EXPECT_TRUE(k.backend.script_done());
}

TEST(PanelKeys, ChoiceAndKeyWaitsTakeKeysTypedAhead) {
  Keyboard k("");
  k.TypedAhead("3a");
  EXPECT_EQ(ChoiceWait(k.console, "\r123"), '3');
  EXPECT_EQ(KeyWait(k.console), 'a');
}

TEST(PanelKeys, KeyWaitReturnsAnyKeyIncludingEsc) {
  Keyboard k(
      "\x1b"
      "a");
  EXPECT_EQ(KeyWait(k.console), 27);
  EXPECT_EQ(KeyWait(k.console), 'a');
}

TEST(PanelKeys, FlushKeysDropsOnlyWhatIsAlreadyWaiting) {
  Keyboard k("n");
  k.TypedAhead("abc");
  FlushKeys(k.console);
  EXPECT_FALSE(k.console.KeyPressed());
  EXPECT_EQ(KeyWait(k.console), 'n');  // typed later, when asked for
}

TEST(PanelKeys, PromptDropsKeysTypedAheadThenReadsOneLine) {
  Keyboard k("10\r");
  k.TypedAhead("7");  // typed while the operation ran
  DrawRow(k.console, kPanelIndent, RowKind::kEmpty, {}, RowEnding::kHeld);
  EXPECT_EQ(PromptLine(k.console, "            Gamma:  "), "10");
  EXPECT_EQ(RowUtf8(k.console, 0), "      ║            Gamma:  10" + Blanks(32) + "║");
  // The typed line's Enter ended the row.
  EXPECT_EQ(k.console.screen().cursor_row(), 1);
  EXPECT_EQ(k.console.screen().cursor_col(), 0);

  // Every prompt starts from fresh input.
  k.TypedAhead("99\r");
  k.backend.Type("5\r");
  DrawRow(k.console, kPanelIndent, RowKind::kEmpty, {}, RowEnding::kHeld);
  EXPECT_EQ(PromptLine(k.console, "            Gamma:  "), "5");
  EXPECT_TRUE(k.backend.script_done());
}

TEST(PanelKeys, PromptAnsweredByEnterAloneIsEmpty) {
  Keyboard k("\r");
  TextConsole& console = k.console;
  DrawRow(console, kPanelIndent, RowKind::kEmpty, {}, RowEnding::kHeld);
  EXPECT_EQ(PromptLine(console, "    Palettfilens namn:  "), "");
  EXPECT_EQ(RowUtf8(console, 0), "      ║    Palettfilens namn:  " + Blanks(30) + "║");
}

TEST(PanelKeys, LongAnswerRunsOverTheBorderAndWraps) {
  const std::string name(60, 'n');
  Keyboard k(name + "\r");
  TextConsole& console = k.console;
  DrawRow(console, kPanelIndent, RowKind::kEmpty, {}, RowEnding::kHeld);
  EXPECT_EQ(PromptLine(console, "    Palettfilens namn:  "), name);
  const std::string label = "      ║    Palettfilens namn:  ";
  // 31 columns of the label, 49 of the name fill the row; 11 wrap over.
  EXPECT_EQ(RowUtf8(console, 0), label + name.substr(0, 80 - 31));
  EXPECT_EQ(RowUtf8(console, 1), name.substr(80 - 31));
  EXPECT_EQ(console.screen().cursor_row(), 2);
}

// The program's texts are UTF-8 in every function; the screen holds CP437.
// A value the program holds is CP437 already and is not converted again.
TEST_F(PanelTest, ProgramTextsArriveAsCp437AndValuesAsTheyAre) {
  DrawRow(console_, 0, RowKind::kContent, "äåöÖ");
  ProgressLine(console_, "Fortsätt", RowEnding::kLineEnd);
  DrawOpenRow(console_, "Namn: ", "\x84.LMP");
  const Screen& screen = console_.screen();
  const std::string swedish = "\x84\x86\x94\x99";
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(screen.at(0, 1 + i).ch, static_cast<std::uint8_t>(swedish[i])) << "row letter " << i;
  }
  EXPECT_EQ(screen.at(1, 5).ch, 0x84);  // the ä of Fortsätt
  EXPECT_EQ(RowUtf8(console_, 2), "      ║Namn: ä.LMP");
}

}  // namespace
}  // namespace qp
