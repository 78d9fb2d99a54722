// The terminal layer under hostile conditions: crash signals, a stop from
// outside, resizes, keys that would suspend or kill a cooked terminal, keys
// typed before the start-up query is answered, and a terminal that goes
// away under the program.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/harness/program_screen.h"
#include "e2e/harness/pty_session.h"
#include "support/scratch_dir.h"

namespace qp::e2e {
namespace {

struct WithPalette {
  WithPalette() { dir.WriteFile("PALETTE.LMP", std::string(768, '\x20')); }
  ScratchDir dir;
};

void NoCoreDumps() {
  struct rlimit none {0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

bool MenuIntact(const PtySession& s) {
  for (int i = 0; i < static_cast<int>(kMenuRows.size()); ++i) {
    if (s.Row(kMenuTop + i) != kMenuRows[i]) return false;
  }
  return s.CursorPos() == kMenuCursor;
}

TEST(TerminalSignals, CrashSignalsRestoreTheTerminal) {
  for (const int sig : {SIGBUS, SIGFPE, SIGILL}) {
    SCOPED_TRACE(strsignal(sig));
    WithPalette w;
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

// The first `columns` characters of a UTF-8 row, trailing blanks removed.
std::string FirstColumns(const std::string& utf8, std::size_t columns) {
  std::string out;
  const std::vector<std::string> characters = Characters(utf8);
  for (std::size_t i = 0; i < characters.size() && i < columns; ++i) out += characters[i];
  out.erase(out.find_last_not_of(' ') + 1);
  return out;
}

// The pid of the one child of `parent`, 0 while there is none.
pid_t OnlyChildOf(pid_t parent) {
  const std::string task = std::to_string(parent);
  FILE* file = std::fopen(("/proc/" + task + "/task/" + task + "/children").c_str(), "r");
  if (file == nullptr) return 0;
  int child = 0;
  if (std::fscanf(file, "%d", &child) != 1) child = 0;
  std::fclose(file);
  return child;
}

// Under a shell with job control: stopped from outside, the shell gets its
// cooked terminal back; continued with fg, the program takes the terminal
// again and draws its screen anew over what the shell wrote meanwhile.
TEST(TerminalSignals, StopLeavesTheTerminalCookedAndContinueRedraws) {
  WithPalette w;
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
  WithPalette w;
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
  s.SendKeys("\x1b");
  const auto status = s.WaitForExit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->Exited(0)) << status->ToString();
  ExpectTerminalRestored(s);
}

TEST(TerminalSignals, ResizeRedrawsAtOnce) {
  WithPalette w;
  PtySession s(InFolder(w.dir));
  ASSERT_TRUE(WaitForMenu(s));
  s.Resize(40, 10);
  for (int row = kMenuTop; row < 10; ++row) {
    EXPECT_TRUE(s.WaitForRow(row, FirstColumns(kMenuRows[row - kMenuTop], 40))) << s.Screen();
  }
  s.Resize(100, 30);
  ASSERT_TRUE(s.WaitFor(MenuIntact, "menu redrawn after growing")) << s.Screen();
  s.SendKeys("\x1b");
  const auto status = s.WaitForExit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->Exited(0)) << status->ToString();
  ExpectTerminalRestored(s);
}

// Ctrl-Z and Ctrl-\ are keys in raw mode: the menu only redraws.
TEST(TerminalKeys, SuspendAndQuitKeysAreOnlyKeys) {
  WithPalette w;
  PtySession s(InFolder(w.dir));
  ASSERT_TRUE(WaitForMenu(s));
  s.SendKeys("\x1a\x1c");
  ASSERT_TRUE(s.WaitForQuiet(Millis(200)));
  EXPECT_FALSE(s.Status()) << "the program ended";
  EXPECT_TRUE(MenuIntact(s)) << s.Screen();
  s.SendKeys("\x1b");
  const auto status = s.WaitForExit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->Exited(0)) << status->ToString();
  ExpectTerminalRestored(s);
}

// A key typed while the program still waits for the cursor report is kept:
// here "5" opens the viewer's panel once the menu is up.
TEST(TerminalKeys, KeysTypedDuringTheStartQueryAreKept) {
  WithPalette w;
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

// The terminal goes away (its master side closed, as when a pane is killed
// or ssh drops). With SIGHUP it ends by that signal; without it (blocked
// here) reads fail and the program ends at once with a general failure,
// never spinning on the dead terminal.
TEST(TerminalGone, EndsAtOnceWithoutBusyLooping) {
  struct Case {
    const char* what;
    bool block_hangup;
  };
  const Case cases[] = {{"with SIGHUP", false}, {"reads fail", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WithPalette w;
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (c.block_hangup) {
        sigset_t hangup;
        sigemptyset(&hangup);
        sigaddset(&hangup, SIGHUP);
        sigprocmask(SIG_BLOCK, &hangup, nullptr);
      }
      if (chdir(w.dir.path().c_str()) != 0) _exit(126);
      execl(ProgramPath().c_str(), "quakepal", static_cast<char*>(nullptr));
      _exit(127);
    }
    // Answer the cursor query, then wait for the menu's last row.
    std::string seen;
    const auto until = std::chrono::steady_clock::now() + kDefaultTimeout;
    while (seen.find("ESC  Avschlutta") == std::string::npos &&
           std::chrono::steady_clock::now() < until) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char block[4096];
      const ssize_t n = read(master, block, sizeof block);
      if (n <= 0) break;
      seen.append(block, static_cast<std::size_t>(n));
      if (seen.find("\x1b[6n") != std::string::npos && seen.find("answered") == std::string::npos) {
        ASSERT_EQ(write(master, "\x1b[1;1R", 6), 6);
        seen += "answered";
      }
    }
    ASSERT_NE(seen.find("ESC  Avschlutta"), std::string::npos);
    close(master);

    int status = 0;
    rusage usage{};
    pid_t ended = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while ((ended = wait4(pid, &status, WNOHANG, &usage)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (ended == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      FAIL() << "still running after the terminal went away";
    }
    if (c.block_hangup) {
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 162);
    } else {
      ASSERT_TRUE(WIFSIGNALED(status));
      EXPECT_EQ(WTERMSIG(status), SIGHUP);
    }
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    EXPECT_LT(cpu, 1.0) << "CPU seconds used";
  }
}

}  // namespace
}  // namespace qp::e2e
