#include "console/typed_input.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/failure.h"
#include "runtime/files.h"
#include "support/scripted_console.h"

namespace qp {
namespace {

using test::ScriptedConsole;

// What a typed line gives and how its echo stands on the row.
TEST(ReadTypedLine, KeysBecomeDataAndEchoAsDosShowedThem) {
  struct Case {
    const char* what;
    std::string keys;
    std::string data;
    bool ends_data;
    std::string echo;  // row 0, UTF-8
  };
  // Laid out by hand: a case a line.
  // clang-format off
  const Case cases[] = {
      {"a line", "  0: 1 2 3\r", "  0: 1 2 3\r\n", false, "  0: 1 2 3"},
      {"Ctrl-Z is data", "\x1a\r", "\x1a\r\n", false, "^Z"},
      {"other control keys too", "a\x01" "b\r", "a\x01" "b\r\n", false, "a^Ab"},
      {"CP437 codes", "\x94\x84\r", "\x94\x84\r\n", false, "öä"},
      {"Backspace takes back a character", "ab\bc\r", "ac\r\n", false, "ac"},
      {"and the two cells of ^Z", "a\x1a\x7f" "b\r", "ab\r\n", false, "ab"},
      {"Esc takes back all", "abc\x1b" "d\r", "d\r\n", false, "d"},
      {"Tab to the next stop", "a\tb\r", "a\tb\r\n", false, "a       b"},
      {"Backspace over a tab", "a\t\bb\r", "ab\r\n", false, "ab"},
      {"extended keys are nothing", std::string("a\0\x48" "b\r", 5), "ab\r\n", false, "ab"},
      {"a line feed ends it too", "ab\ncd\r", "ab\r\n", false, "ab"},
      {"Ctrl-D ends the data", "  0: 1\x04", "  0: 1", true, "  0: 1"},
      {"at once", "\x04", "", true, ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedConsole s(c.keys);
    const TypedLine line = ReadTypedLine(s.console);
    EXPECT_EQ(line.data, c.data);
    EXPECT_EQ(line.ends_data, c.ends_data);
    EXPECT_EQ(s.Row(0), c.echo);
    // What comes next starts on the next row, unless nothing was typed.
    EXPECT_EQ(s.console.screen().cursor_row(), c.echo.empty() ? 0 : 1);
    EXPECT_EQ(s.console.screen().cursor_col(), 0);
  }
}

TEST(ReadTypedLine, TakesAtMost127Characters) {
  ScriptedConsole s(std::string(130, 'x') + "\r");
  EXPECT_EQ(ReadTypedLine(s.console).data, std::string(127, 'x') + "\r\n");
}

// The echo is text like any other: it starts at the cursor over what the
// row held (its tail stays), wraps at column 80 and scrolls the screen at
// the bottom.
TEST(ReadTypedLine, EchoOverwritesWrapsAndScrollsTheScreen) {
  ScriptedConsole s("  0:   1   2   6\r" + std::string(90, 'x') + "\r");
  s.console.WriteText("top");
  for (int row = 1; row < kRows; ++row) s.console.WriteLineEnd();
  s.console.WriteText("          **3   -  CONVERTING FILE\r");
  ReadTypedLine(s.console);
  ReadTypedLine(s.console);
  EXPECT_EQ(s.Row(0), "");  // "top" scrolled away
  EXPECT_EQ(s.Row(21), "  0:   1   2   6-  CONVERTING FILE");
  EXPECT_EQ(s.Row(22), std::string(80, 'x'));
  EXPECT_EQ(s.Row(23), std::string(10, 'x'));
  EXPECT_EQ(s.Row(24), "");
  EXPECT_EQ(s.console.screen().cursor_row(), 24);
}

// Ctrl-C while a line is typed: "^C" behind what was typed, and the break.
TEST(ReadTypedLine, CtrlCIsCtrlBreak) {
  ScriptedConsole s;
  s.backend.TypeWhenAsked().Type("a").Type("b").Break();
  try {
    ReadTypedLine(s.console);
    FAIL() << "no break";
  } catch (const Failure& failure) {
    EXPECT_TRUE(failure.is_break());
  }
  EXPECT_EQ(s.Row(0), "ab^C");
}

// Keys waiting in the queue before the read are its data, in order, and
// the read takes no more than its lines: a key after the last line waits
// for whoever reads keys next.
TEST(TypedInput, ReadsQueuedKeysAsLinesAndNoFurther) {
  ScriptedConsole s;
  s.backend.TypeAhead("12\r\x1a\rz");
  s.console.KeyPressed();  // a screen write took them into the queue
  TypedInput input(s.console);
  std::uint8_t buffer[3];
  std::size_t got = 0;
  std::string data;
  EXPECT_EQ(input.Read(buffer, sizeof buffer, got), 0);
  data.append(reinterpret_cast<char*>(buffer), got);
  EXPECT_EQ(input.Read(buffer, sizeof buffer, got), 0);  // the rest of line one
  data.append(reinterpret_cast<char*>(buffer), got);
  EXPECT_EQ(input.Read(buffer, sizeof buffer, got), 0);
  data.append(reinterpret_cast<char*>(buffer), got);
  EXPECT_EQ(data, "12\r\n\x1a\r\n");
  EXPECT_EQ(s.console.ReadKey(), 'z');
}

TEST(TypedInput, EndsForGoodAtCtrlD) {
  ScriptedConsole s(
      "ab\x04"
      "cd\r");
  TypedInput input(s.console);
  std::uint8_t buffer[8];
  std::size_t got = 0;
  EXPECT_EQ(input.Read(buffer, sizeof buffer, got), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), got), "ab");
  EXPECT_EQ(input.Read(buffer, sizeof buffer, got), 0);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(input.Read(buffer, sizeof buffer, got), 0);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(s.console.ReadKey(), 'c');  // still waiting for a key read
}

}  // namespace
}  // namespace qp
