// The file operations of menus 1, 2, 3, 4 and 6 through the real program in
// a terminal: each screen row for row as the terminal shows it (scrolled
// where a panel runs past the last row), the files written byte for byte,
// Esc where it means something, errors and exit statuses, and a dumped
// palette edited in every line-end form coming back byte for byte.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e/harness/program_screen.h"
#include "e2e/harness/pty_session.h"
#include "support/scratch_dir.h"

namespace qp::e2e {
namespace {

std::string Repeat(std::string_view unit, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += unit;
  return out;
}

const std::string kIndent(6, ' ');
const std::string kTop = kIndent + "╔" + Repeat("═", 54) + "╗";
const std::string kSeparator = kIndent + "║" + Repeat("─", 54) + "║";
const std::string kBottom = kIndent + "╚" + Repeat("═", 54) + "╝";

std::string Content(std::string_view text) {
  return kIndent + "║" + std::string(text) +
         std::string(54 - Characters(std::string(text)).size(), ' ') + "║";
}

// The terminal after an operation: the menu's rows, the panel's rows below
// it, scrolled up as far as the rows written need (`line_end_last`:
// whether the last row ended with a line end, taking one more row).
std::vector<std::string> ScreenAfter(const std::vector<std::string>& panel, bool line_end_last) {
  std::vector<std::string> all = {"", ""};
  all.insert(all.end(), kMenuRows.begin(), kMenuRows.end());
  all.push_back("");  // the line end every operation panel begins with
  all.insert(all.end(), panel.begin(), panel.end());
  if (line_end_last) all.push_back("");
  if (all.size() < 25) all.resize(25);
  return std::vector<std::string>(all.end() - 25, all.end());
}

void ExpectScreen(const PtySession& s, const std::vector<std::string>& rows) {
  for (int r = 0; r < 25; ++r) EXPECT_EQ(s.Row(r), rows[r]) << "row " << r << "\n" << s.Screen();
}

// A run of the program in its own folder, at the menu.
struct Program {
  Program() { Start({}); }
  explicit Program(const std::string& lump, PtyOptions options = {}) {
    dir.WriteFile("PALETTE.LMP", lump);
    Start(std::move(options));
  }
  void Start(PtyOptions options) {
    options.working_dir = dir.path();
    session = std::make_unique<PtySession>(options);
  }
  PtySession& s() { return *session; }
  // Menu 2, at its choice of table.
  void OpenConvert() {
    ASSERT_TRUE(WaitForMenu(s())) << s().Screen();
    s().SendKeys("2");
    ASSERT_TRUE(s().WaitForText("2. Konvertera annan fil")) << s().Screen();
  }
  // Menu 2's other file: at the prompt for its name.
  void OpenNamePrompt() {
    ASSERT_NO_FATAL_FAILURE(OpenConvert());
    s().SendKeys("2");
    ASSERT_TRUE(s().WaitForText("Textfilens namn:")) << s().Screen();
  }
  // The key at the end of an operation, back at the menu, Esc: status 0.
  void LeaveAfterOperation() {
    s().SendKeys("x");
    ASSERT_TRUE(WaitForMenu(s())) << s().Screen();
    EscEndsWithStatus0(s());
  }
  // The report at the start of `row`, over the held stage text whose end
  // (`tail`) stays visible behind it.
  void ExpectFailure(int code, int row, const std::string& tail = "") {
    const auto status = s().WaitForExit();
    ASSERT_TRUE(status.has_value()) << s().Screen();
    EXPECT_TRUE(status->Exited(code)) << status->ToString();
    char pattern[64];
    std::snprintf(pattern, sizeof pattern, "Runtime error %03d at [0-9A-F]{4}:[0-9A-F]{4}\\.",
                  code);
    EXPECT_TRUE(std::regex_match(s().Row(row), std::regex(std::string(pattern) + tail)))
        << s().Screen();
  }

  ScratchDir dir;
  std::unique_ptr<PtySession> session;
};

const std::vector<std::string> kDumpPanel = {
    kTop,
    Content("   Dumpa palett till textfil"),
    kSeparator,
    Content("   Skriver paletten i"),
    Content("    PALETTE.LMP"),
    Content("   till PALETTE.TXT"),
    kBottom,
};

TEST(OpsDump, WritesTheTableAndShowsEveryRow) {
  const std::string lump = Lump(768);
  Program p(lump);
  ASSERT_TRUE(WaitForMenu(p.s()));
  p.s().SendKeys("1");
  ASSERT_TRUE(p.s().WaitForText("ALL DONE, PRESS A KEY")) << p.s().Screen();
  std::vector<std::string> panel = kDumpPanel;
  panel.push_back("        ***** -  ALL DONE, PRESS A KEY");
  ExpectScreen(p.s(), ScreenAfter(panel, true));
  EXPECT_EQ(p.s().CursorPos(), (CursorPosition{23, 0}));
  EXPECT_EQ(p.dir.ReadFile("PALETTE.TXT"), Dumped(lump));
  p.LeaveAfterOperation();
  EXPECT_EQ(p.dir.ReadFile("PALETTE.LMP"), lump);
}

TEST(OpsDump, MissingPaletteEndsWith2OverTheOpeningStage) {
  Program p;
  ASSERT_TRUE(p.s().WaitForText(kWarning));
  p.s().SendKeys("x");
  ASSERT_TRUE(WaitForMenu(p.s()));
  p.s().SendKeys("1");
  p.ExpectFailure(2, 22);
  EXPECT_FALSE(p.dir.Exists("PALETTE.TXT"));
}

TEST(OpsDump, LumpEndingInsideALineEndsWith100KeepingWholeBlocks) {
  // 300 lines and two bytes: 5400 characters of whole lines, 5412 written
  // before the missing byte; 42 blocks of 128 reach the file.
  const std::string lump = Lump(902);
  Program p(lump);
  ASSERT_TRUE(WaitForMenu(p.s()));
  p.s().SendKeys("1");
  p.ExpectFailure(100, 22, "TTE");
  EXPECT_EQ(p.dir.ReadFile("PALETTE.TXT"), Dumped(lump + '\0').substr(0, 42 * 128));
}

std::vector<std::string> ConvertPanel(const std::string& name_row, const std::string& progress) {
  return {kTop,
          Content("   Konvertera textfil till palett"),
          kSeparator,
          Content("   1. Konvertera NEWPAL.TXT"),
          Content("   2. Konvertera annan fil"),
          kSeparator,
          name_row,
          Content("    Konverterar till: NEWPAL.LMP"),
          kBottom,
          progress};
}

TEST(OpsTextToPalette, DumpEditConvertComesBackInEveryLineEndForm) {
  for (const std::string line_end : {"\r\n", "\n", "\r"}) {
    const std::string lump = Lump(768);
    Program p(lump);
    // An editor's copy: other line ends, and a blank line at the end.
    p.dir.WriteFile("NEWPAL.TXT", Dumped(lump, line_end) + line_end);
    ASSERT_NO_FATAL_FAILURE(p.OpenConvert());
    p.s().SendKeys("\r");
    ASSERT_TRUE(p.s().WaitForText("ALL DONE, PRESS A KEY")) << p.s().Screen();
    ExpectScreen(p.s(), ScreenAfter(ConvertPanel(Content("    Textfilens namn:  NEWPAL.TXT"),
                                                 "          ***** -  ALL DONE, PRESS A KEY"),
                                    false));
    EXPECT_EQ(p.s().CursorPos(), (CursorPosition{24, 0}));
    EXPECT_EQ(p.dir.ReadFile("NEWPAL.LMP"), lump) << "line end of " << line_end.size();
    p.LeaveAfterOperation();
  }
}

// A typed name is CP437 on the screen, as DOS had it, and the system's
// encoding (UTF-8) when the file is opened: "ä" is one key, 84h, and opens
// the file whose name has it.
TEST(OpsTextToPalette, TypedNameAndStandardInput) {
  for (const std::string name : {"mine.txt", "färg.txt"}) {
    SCOPED_TRACE(name);
    Program p(Lump(768));
    p.dir.WriteFile(name, "  0:  10  20  30\n  1:  $A  +0 255\n");
    ASSERT_NO_FATAL_FAILURE(p.OpenNamePrompt());
    p.s().SendKeys(name + "\r");
    ASSERT_TRUE(p.s().WaitForText("ALL DONE, PRESS A KEY")) << p.s().Screen();
    EXPECT_EQ(p.s().Row(21), Content("    Textfilens namn:  " + name));
    EXPECT_EQ(p.dir.ReadFile("NEWPAL.LMP"), std::string("\x0a\x14\x1e\x0a\x00\xff", 6));
    p.LeaveAfterOperation();
  }
  {
    PtyOptions options;
    options.stdin_kind = StdinKind::kPipe;
    Program p(Lump(768), options);
    ASSERT_NO_FATAL_FAILURE(p.OpenNamePrompt());
    p.s().SendKeys("\r");
    p.s().WriteStdin("  0:   7   8   9\r\n");
    p.s().CloseStdin();
    ASSERT_TRUE(p.s().WaitForText("ALL DONE, PRESS A KEY")) << p.s().Screen();
    EXPECT_EQ(p.dir.ReadFile("NEWPAL.LMP"), "\x07\x08\x09");
    p.LeaveAfterOperation();
  }
}

TEST(OpsTextToPalette, EscAtTheChoiceLeavesWithNothingWritten) {
  Program p(Lump(768));
  p.dir.WriteFile("NEWPAL.TXT", Dumped(Lump(768)));
  ASSERT_NO_FATAL_FAILURE(p.OpenConvert());
  p.s().SendKeys("9\x1b");
  ASSERT_TRUE(WaitForMenu(p.s()));
  EXPECT_FALSE(p.dir.Exists("NEWPAL.LMP"));
  EscEndsWithStatus0(p.s());
}

TEST(OpsTextToPalette, InvalidNumberEndsWith106KeepingTheColoursBefore) {
  Program p(Lump(768));
  p.dir.WriteFile("NEWPAL.TXT", "  0:   1   2   3\r\n  1:   4 256   6\r\n");
  ASSERT_NO_FATAL_FAILURE(p.OpenConvert());
  p.s().SendKeys("1");
  // The report's line end scrolls the screen by one row.
  p.ExpectFailure(106, 23, "ILE");
  EXPECT_EQ(p.dir.ReadFile("NEWPAL.LMP"), "\x01\x02\x03\x04");
}

std::vector<std::string> GammaPanel(bool add, const std::string& typed,
                                    const std::string& progress) {
  std::vector<std::string> rows = {
      kTop,
      Content(add ? "   Addera gamma" : "   Multiplicera gamma"),
      kSeparator,
      Content(add ? "    Skriv in talet du vill addera till varje"
                  : "    Skriv in det tal du vill multiplicera"),
      Content(add ? "    RGB-värde (-127..127)" : "    RGB-värdena med. (flyttal > 0)"),
      kSeparator,
      Content("            Gamma:  " + typed),
      kSeparator,
      Content("    Färgvärdena läses från PALETTE.LMP"),
      Content("    Modifierad palett skrivs till NEWPAL.LMP"),
      kSeparator,
  };
  if (add) {
    rows.push_back(Content("    ESC - Avbryt"));
    rows.push_back(Content("    Vilken annan som helst - Fortsätt"));
  } else {
    rows.push_back(Content("      ESC - Avbryt  |  Annan tangent - Fortsätt"));
  }
  rows.push_back(kBottom);
  if (!progress.empty()) rows.push_back(progress);
  return rows;
}

std::string Mapped(const std::string& lump, int (*rule)(int)) {
  std::string out;
  for (char c : lump) out += static_cast<char>(rule(static_cast<unsigned char>(c)));
  return out;
}

TEST(OpsGamma, AddAndMultiplyWriteEveryByteAndShowEveryRow) {
  struct Case {
    bool add;
    const char* typed;
    int (*rule)(int);
  } cases[] = {
      {true, "10", [](int v) { return std::min(v + 10, 255); }},
      {true, "-100", [](int v) { return std::max(v - 100, 0); }},
      {false, "0.5", [](int v) { return (v + 1) / 2; }},
      {false, "1e7", [](int v) { return v == 0 ? 0 : 255; }},
  };
  for (const Case& c : cases) {
    const std::string lump = Lump(768);
    Program p(lump);
    ASSERT_TRUE(WaitForMenu(p.s()));
    p.s().SendKeys(c.add ? "3" : "4");
    ASSERT_TRUE(p.s().WaitForText("Gamma:"));
    p.s().SendKeys(std::string(c.typed) + "\r");
    ASSERT_TRUE(p.s().WaitForText(c.add ? "Vilken annan" : "Annan tangent"));
    p.s().SendKeys("x");
    ASSERT_TRUE(p.s().WaitForText("ALL DONE, PRESS A KEY")) << p.s().Screen();
    ExpectScreen(
        p.s(),
        ScreenAfter(GammaPanel(c.add, c.typed, "          ***** -  ALL DONE, PRESS A KEY"), false));
    EXPECT_EQ(p.dir.ReadFile("NEWPAL.LMP"), Mapped(lump, c.rule)) << c.typed;
    EXPECT_EQ(p.dir.ReadFile("PALETTE.LMP"), lump);
    p.LeaveAfterOperation();
  }
}

TEST(OpsGamma, EscAtThePanelLeavesNewpalUntouched) {
  for (const char* key : {"3", "4"}) {
    Program p(Lump(768));
    p.dir.WriteFile("NEWPAL.LMP", "earlier result");
    ASSERT_TRUE(WaitForMenu(p.s()));
    p.s().SendKeys(key);
    ASSERT_TRUE(p.s().WaitForText("Gamma:"));
    p.s().SendKeys("2\r");
    ASSERT_TRUE(p.s().WaitForText("ESC - Avbryt"));
    p.s().SendKeys("\x1b");
    ASSERT_TRUE(WaitForMenu(p.s())) << p.s().Screen();
    EXPECT_EQ(p.dir.ReadFile("NEWPAL.LMP"), "earlier result");
    EscEndsWithStatus0(p.s());
  }
}

TEST(OpsGamma, InvalidValuesEndWith106BeforeTheRestOfThePanel) {
  struct Case {
    const char* key;
    const char* typed;
  } cases[] = {{"3", "200"}, {"3", "-129"}, {"3", "1.5"},
               {"4", "1,5"}, {"4", "1e39"}, {"4", "1e64"}};
  for (const Case& c : cases) {
    Program p(Lump(768));
    ASSERT_TRUE(WaitForMenu(p.s()));
    p.s().SendKeys(c.key);
    ASSERT_TRUE(p.s().WaitForText("Gamma:"));
    p.s().SendKeys(std::string(c.typed) + "\r");
    // The typed line is row 21; its Enter took the cursor to row 22.
    p.ExpectFailure(106, 22);
    EXPECT_EQ(p.s().Row(21), Content(std::string("            Gamma:  ") + c.typed)) << c.typed;
    EXPECT_EQ(p.s().Row(23), "") << c.typed;
    EXPECT_FALSE(p.dir.Exists("NEWPAL.LMP"));
  }
}

TEST(OpsInvert, EveryKeyGoesOnAndEveryByteIsComplemented) {
  for (const char* key : {"x", "\x1b"}) {
    const std::string lump = Lump(771);
    Program p(lump);
    ASSERT_TRUE(WaitForMenu(p.s()));
    p.s().SendKeys("6");
    ASSERT_TRUE(p.s().WaitForText("Inverterar PALETTE.LMP"));
    p.s().SendKeys(key);
    ASSERT_TRUE(p.s().WaitForText("ALL DONE")) << p.s().Screen();
    ExpectScreen(p.s(), ScreenAfter({kTop, Content("   Invertera paletten"), kSeparator,
                                     Content("   Pucko, vafan ska du invertera paletten för?"),
                                     Content("   Inverterar PALETTE.LMP till NEWPAL.LMP"), kBottom,
                                     "        ----5 -  ALL DONE"},
                                    true));
    EXPECT_EQ(p.dir.ReadFile("NEWPAL.LMP"), Mapped(lump, [](int v) { return 255 - v; }));
    p.LeaveAfterOperation();
  }
}

// ---- progress while the work goes on ---------------------------------------

// Each stage is on screen as soon as it is written, not only at the next key
// wait: while the result's open waits for a reader, and while the source's
// read waits for bytes.
TEST(OpsProgress, EachStageShowsWhileItsWorkWaits) {
  {
    SCOPED_TRACE("invert into a pipe nobody reads yet");
    const std::string lump = Lump(768);
    Program p(lump);
    const std::string fifo = p.dir.PathOf("NEWPAL.LMP");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    ASSERT_TRUE(WaitForMenu(p.s()));
    p.s().SendKeys("6");
    ASSERT_TRUE(p.s().WaitForText("Pucko"));
    p.s().SendKeys("x");
    // Stage 2 over stage 1, whose longer tail stays.
    ASSERT_TRUE(p.s().WaitForText("        -2    - OPENING FILESES")) << p.s().Screen();
    EXPECT_FALSE(p.s().Status());
    std::string read;
    std::thread reader([&] {
      const int fd = open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
      char block[4096];
      for (ssize_t n; fd >= 0 && (n = ::read(fd, block, sizeof block)) > 0;) read.append(block, n);
      if (fd >= 0) close(fd);
    });
    EXPECT_TRUE(p.s().WaitForText("ALL DONE")) << p.s().Screen();
    p.LeaveAfterOperation();
    reader.join();
    EXPECT_EQ(read, Mapped(lump, [](int v) { return 255 - v; }));
  }
  {
    SCOPED_TRACE("dump from a pipe that stops giving");
    Program p;
    const std::string fifo = p.dir.PathOf("PALETTE.LMP");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // Held open for both ends, so the pipe never ends: three bytes, then
    // nothing.
    const int writer = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, "abc", 3), 3);
    ASSERT_TRUE(WaitForMenu(p.s())) << p.s().Screen();
    p.s().SendKeys("1");
    ASSERT_TRUE(p.s().WaitForText("        **3   - CONVERTING PALETTE")) << p.s().Screen();
    EXPECT_TRUE(p.s().WaitForText("till PALETTE.TXT"));
    EXPECT_FALSE(p.s().Status());
    p.s().SendKeys("\x03");
    const auto status = p.s().WaitForExit();
    ASSERT_TRUE(status) << p.s().Screen();
    EXPECT_TRUE(status->Exited(255)) << status->ToString();
    close(writer);
  }
}

}  // namespace
}  // namespace qp::e2e
