// Ctrl-Break while the program reads no key: a file call that waits on a
// FIFO or a device nobody answers, an operation on a source without end,
// and a table or lump typed at the keyboard. Ctrl-C typed (or SIGINT) ends
// it promptly as at a key wait: "^C" at the cursor, status 255, the files as
// they stand, the terminal as it was.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/harness/program_screen.h"
#include "e2e/harness/pty_session.h"
#include "support/scratch_dir.h"
#include "support/test_name.h"

namespace qp::e2e {
namespace {

// A generous bound for a loaded sanitizer build, far below "never".
constexpr Millis kPromptly{2000};

// Ctrl-Break as the user sends it, and as another program does.
struct BreakWay {
  const char* what;
  std::function<void(PtySession&)> send;
};
const BreakWay kBreakWays[] = {
    {"Ctrl-C typed", [](PtySession& s) { s.SendKeys("\x03"); }},
    {"SIGINT", [](PtySession& s) { s.Kill(SIGINT); }},
};

void MakeFifo(const ScratchDir& dir, const std::string& name) {
  ASSERT_EQ(mkfifo(dir.PathOf(name).c_str(), 0644), 0) << name;
}

// The end of a FIFO a test holds open without using it, closed at the end.
class HeldEnd {
 public:
  HeldEnd() = default;
  HeldEnd(const HeldEnd&) = delete;
  HeldEnd& operator=(const HeldEnd&) = delete;
  ~HeldEnd() {
    if (fd_ >= 0) close(fd_);
  }
  void Open(const std::string& path, int flags) { fd_ = open(path.c_str(), flags | O_CLOEXEC); }
  bool is_open() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

struct Case {
  const char* what;
  // The folder's files (PALETTE.LMP first of all); may hold a FIFO end open.
  std::function<void(const ScratchDir&, HeldEnd&)> prepare;
  std::string menu_key;
  std::string after_panel;  // what to wait for, then the keys below ("": none)
  std::string keys;
  std::string waiting_stage;             // the progress text the break overwrites
  bool source_is_lump;                   // PALETTE.LMP is a plain file to compare after
  std::string table_name = "TABLE.TXT";  // typed at menu 2's prompt
  StdinKind stdin_kind = StdinKind::kTerminal;
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"a table that is a FIFO nobody writes",
       [](const ScratchDir& dir, HeldEnd&) {
         dir.WriteFile("PALETTE.LMP", Lump());
         MakeFifo(dir, "TABLE.TXT");
       },
       "2", "2. Konvertera annan fil", "2", "*2    -  OPENING FILES", true},
      {"a result that is a FIFO nobody reads",
       [](const ScratchDir& dir, HeldEnd&) {
         dir.WriteFile("PALETTE.LMP", Lump());
         MakeFifo(dir, "NEWPAL.LMP");
       },
       "6", "Pucko", "x", "-2    - OPENING FILES", true},
      {"a source that is a FIFO nobody writes to",
       [](const ScratchDir& dir, HeldEnd&) { MakeFifo(dir, "PALETTE.LMP"); }, "1", "", "",
       "**3   - CONVERTING PALETTE", false},
      {"a source without end",
       [](const ScratchDir& dir, HeldEnd&) { dir.Symlink("/dev/zero", "PALETTE.LMP"); }, "1", "",
       "", "**3   - CONVERTING PALETTE", false},
      {"a result whose reader reads nothing",
       [](const ScratchDir& dir, HeldEnd& reader) {
         dir.Symlink("/dev/zero", "PALETTE.LMP");
         MakeFifo(dir, "NEWPAL.LMP");
         reader.Open(dir.PathOf("NEWPAL.LMP"), O_RDONLY | O_NONBLOCK);
         ASSERT_TRUE(reader.is_open());
       },
       "6", "Pucko", "x", "--3   - INVERTING PALETTE", false},
      {"standard input a pipe nobody writes to",
       [](const ScratchDir& dir, HeldEnd&) { dir.WriteFile("PALETTE.LMP", Lump()); }, "2",
       "2. Konvertera annan fil", "2", "**3   -  CONVERTING FILE", true, "", StdinKind::kPipe},
  };
  return cases;
}

// The table's name typed at its prompt, after the choice.
void TypeTableName(PtySession& s, const std::string& name) {
  ASSERT_TRUE(s.WaitForText("Textfilens namn:")) << s.Screen();
  s.SendKeys(name + "\r");
}

// Menu 2 or 5 up to the prompt for a name.
void ReachTableNamePrompt(PtySession& s) { ReachNamePrompt(s, "2"); }
void ReachLumpNamePrompt(PtySession& s) { ReachNamePrompt(s, "5"); }

class BreakWhileFilesWork : public testing::TestWithParam<std::tuple<std::size_t, std::size_t>> {};

TEST_P(BreakWhileFilesWork, CtrlCEndsTheWaitOrTheWorkAsCtrlBreak) {
  const Case& c = Cases()[std::get<0>(GetParam())];
  const BreakWay& how = kBreakWays[std::get<1>(GetParam())];
  ScratchDir dir;
  HeldEnd held;
  c.prepare(dir, held);
  PtyOptions options = InFolder(dir);
  options.stdin_kind = c.stdin_kind;
  PtySession s(options);
  ASSERT_TRUE(s.WaitForText(kMenuLast)) << s.Screen();
  s.SendKeys(c.menu_key);
  if (!c.after_panel.empty()) {
    ASSERT_TRUE(s.WaitForText(c.after_panel)) << s.Screen();
    s.SendKeys(c.keys);
  }
  if (c.menu_key == "2") TypeTableName(s, c.table_name);
  // Long enough to be inside the wait or deep in the work.
  ASSERT_TRUE(s.WaitForQuiet(Millis(150)));
  ASSERT_FALSE(s.Status()) << "ended before the break\n" << s.Screen();
  how.send(s);
  const auto status = s.WaitForExit(kPromptly);
  ASSERT_TRUE(status) << "still running\n" << s.Screen();
  EXPECT_TRUE(status->Exited(255)) << status->ToString() << "\n" << s.Screen();
  const CursorPosition cursor = s.CursorPos();
  ASSERT_GT(cursor.row, 0);
  const std::string broken_row = s.Row(cursor.row - 1);
  EXPECT_EQ(broken_row.rfind("^C", 0), 0u) << s.Screen();
  EXPECT_NE(broken_row.find(c.waiting_stage), std::string::npos) << s.Screen();
  ExpectTerminalRestored(s);
  if (c.source_is_lump) {
    EXPECT_EQ(dir.ReadFile("PALETTE.LMP"), Lump());
  }
  if (c.menu_key == "2" && !c.table_name.empty()) {
    EXPECT_FALSE(dir.Exists("NEWPAL.LMP")) << "created before the table was open";
  }
}

INSTANTIATE_TEST_SUITE_P(Files, BreakWhileFilesWork,
                         testing::Combine(testing::Range(std::size_t{0}, Cases().size()),
                                          testing::Range(std::size_t{0}, std::size(kBreakWays))),
                         [](const auto& info) {
                           return test::TestName(
                               std::string(Cases()[std::get<0>(info.param)].what) + " " +
                               kBreakWays[std::get<1>(info.param)].what);
                         });

// Ctrl-C while a table or a lump is typed: "^C" behind what was typed of the
// line, status 255, the lump as far as the table was read.
TEST(TypedInputBreak, CtrlCWhileTypingIsCtrlBreak) {
  struct Case {
    const char* what;
    std::function<void(PtySession&)> reach;
    std::string typed;
    std::string broken_row;
    std::string newpal;  // "" and absent for the viewer
  };
  const Case cases[] = {
      {"a table", ReachTableNamePrompt, "\r  0:   1   2   6\r  1:  10", "  1:  10^C",
       "\x01\x02\x06"},
      // Over the held stage text, whose tail stays.
      {"a lump at the viewer", ReachLumpNamePrompt, "\rabc", "abc^C     **3   - READING PALETTE",
       ""},
  };
  for (const Case& c : cases) {
    for (const BreakWay& how : kBreakWays) {
      SCOPED_TRACE(std::string(c.what) + ", " + how.what);
      PaletteFolder w;
      PtySession s(InFolder(w.dir));
      c.reach(s);
      s.SendKeys(c.typed);
      ASSERT_TRUE(s.WaitForText(c.typed.substr(c.typed.rfind('\r') + 1))) << s.Screen();
      how.send(s);
      const auto status = s.WaitForExit(kPromptly);
      ASSERT_TRUE(status) << "still running\n" << s.Screen();
      EXPECT_TRUE(status->Exited(255)) << status->ToString();
      const CursorPosition cursor = s.CursorPos();
      ASSERT_GT(cursor.row, 0);
      EXPECT_EQ(s.Row(cursor.row - 1), c.broken_row) << s.Screen();
      ExpectTerminalRestored(s);
      EXPECT_EQ(w.dir.ReadFile("PALETTE.LMP"), Lump());
      if (c.newpal.empty()) {
        EXPECT_FALSE(w.dir.Exists("NEWPAL.LMP"));
      } else {
        EXPECT_EQ(w.dir.ReadFile("NEWPAL.LMP"), c.newpal);
      }
    }
  }
}

}  // namespace
}  // namespace qp::e2e
