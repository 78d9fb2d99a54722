// The terminal layer under hostile conditions: crash signals, a stop from
// outside, resizes, keys that would suspend or kill a cooked terminal, and
// keys typed before the start-up query is answered. (A terminal that goes
// away under the program: signals_e2e_test.cpp.)
#include <signal.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "e2e/harness/program_screen.h"
#include "e2e/harness/pty_session.h"
#include "support/scratch_dir.h"

namespace qp::e2e {
namespace {

bool MenuIntact(const PtySession& s) {
  for (int i = 0; i < static_cast<int>(kMenuRows.size()); ++i) {
    if (s.Row(kMenuTop + i) != kMenuRows[i]) return false;
  }
  return s.CursorPos() == kMenuCursor;
}

TEST(TerminalSignals, CrashSignalsRestoreTheTerminal) {
  for (const int sig : {SIGBUS, SIGFPE, SIGILL}) {
    SCOPED_TRACE(strsignal(sig));
    PaletteFolder w;
    PtyOptions options = InFolder(w.dir);
    options.child_setup = NoCoreDumps;
    PtySession s(options);
    ASSERT_TRUE(WaitForMenu(s));
    s.Kill(sig);
    const auto status = s.WaitForExit();
    ASSERT_TRUE(status) << s.Screen();
    EXPECT_TRUE(status->KilledBy(sig)) << status->ToString();
    ExpectTerminalRestored(s);
  }
}

// Under a shell with job control: stopped from outside, the shell gets its
// cooked terminal back; continued with fg, the program takes the terminal
// again and draws its screen anew over what the shell wrote meanwhile.
TEST(TerminalSignals, StopLeavesTheTerminalCookedAndContinueRedraws) {
  PaletteFolder w;
  PtyOptions options = InFolder(w.dir);
  options.program = "/bin/bash";
  options.args = {"--norc", "--noprofile", "-c",
                  "set -m; stty -a > before.txt; \"$0\"; stty -a > stopped.txt; fg; "
                  "echo \"status $?\"",
                  ProgramPath()};
  PtySession s(options);
  ASSERT_TRUE(WaitForMenu(s));
  const pid_t program = OnlyChildOf(s.Pid());
  ASSERT_GT(program, 0);
  kill(program, SIGTSTP);
  ASSERT_TRUE(s.WaitFor([&](const PtySession&) { return w.dir.FileSize("stopped.txt") > 0; },
                        "the shell after the stop"));
  EXPECT_EQ(w.dir.ReadFile("stopped.txt"), w.dir.ReadFile("before.txt"));
  ASSERT_TRUE(s.WaitFor(MenuIntact, "menu redrawn after fg")) << s.Screen();
  EXPECT_NE(TermiosDifference(s.TermiosBeforeStart(), s.TermiosNow()), "") << "raw again";
  s.SendKeys("\x1b");
  EXPECT_TRUE(s.WaitForText("status 0")) << s.Screen();
  const auto status = s.WaitForExit();
  ASSERT_TRUE(status);
  ExpectTerminalRestored(s);
}

// Sent by hand where no shell could continue us (an orphaned process group,
// as in this harness): the kernel drops the stop, and the program carries on
// in raw mode with its screen drawn again.
TEST(TerminalSignals, StopThatCannotHappenKeepsTheProgramGoing) {
  PaletteFolder w;
  PtySession s(InFolder(w.dir));
  ASSERT_TRUE(WaitForMenu(s));
  s.ResetBytesReceived();
  s.Kill(SIGTSTP);
  ASSERT_TRUE(s.WaitFor([](const PtySession& p) { return p.BytesReceived() > 400; },
                        "a full repaint"));
  ASSERT_TRUE(s.WaitFor(MenuIntact, "menu")) << s.Screen();
  EXPECT_NE(TermiosDifference(s.TermiosBeforeStart(), s.TermiosNow()), "") << "raw again";
  s.ResetBytesReceived();
  s.Kill(SIGCONT);
  ASSERT_TRUE(s.WaitFor([](const PtySession& p) { return p.BytesReceived() > 400; },
                        "a full repaint"));
  EscEndsWithStatus0(s);
  ExpectTerminalRestored(s);
}

TEST(TerminalSignals, ResizeRedrawsAtOnce) {
  PaletteFolder w;
  PtySession s(InFolder(w.dir));
  ASSERT_TRUE(WaitForMenu(s));
  s.Resize(40, 10);
  for (int row = kMenuTop; row < 10; ++row) {
    EXPECT_TRUE(s.WaitForRow(row, FirstColumns(kMenuRows[row - kMenuTop], 40))) << s.Screen();
  }
  s.Resize(100, 30);
  ASSERT_TRUE(s.WaitFor(MenuIntact, "menu redrawn after growing")) << s.Screen();
  EscEndsWithStatus0(s);
  ExpectTerminalRestored(s);
}

// Ctrl-Z and Ctrl-\ are keys in raw mode: the menu only redraws.
TEST(TerminalKeys, SuspendAndQuitKeysAreOnlyKeys) {
  PaletteFolder w;
  PtySession s(InFolder(w.dir));
  ASSERT_TRUE(WaitForMenu(s));
  s.SendKeys("\x1a\x1c");
  ASSERT_TRUE(s.WaitForQuiet(Millis(200)));
  EXPECT_FALSE(s.Status()) << "the program ended";
  EXPECT_TRUE(MenuIntact(s)) << s.Screen();
  EscEndsWithStatus0(s);
  ExpectTerminalRestored(s);
}

// A key typed while the program still waits for the cursor report is kept:
// here "5" opens the viewer's panel once the menu is up.
TEST(TerminalKeys, KeysTypedDuringTheStartQueryAreKept) {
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
