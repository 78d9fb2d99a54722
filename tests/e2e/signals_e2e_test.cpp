// Signals and hostile terminals under the real program: it ends promptly on
// the terminating and crash signals in every state it can be in, stops and
// resumes like a well-behaved job, redraws after a resize, ends at once
// (without spinning) when its terminal goes away, and shrugs off garbage
// typed at it. Every way out leaves the terminal as the program found it.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/harness/program_screen.h"
#include "e2e/harness/pty_session.h"
#include "support/scratch_dir.h"

namespace qp::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// "Ends promptly": a generous bound for a loaded sanitizer build, still far
// below what a program that missed the signal would take.
constexpr Millis kPromptly{2000};

// The part of the menu a window of this size shows, row for row.
bool ShowsMenu(const PtySession& s, int columns, int rows) {
  for (int i = 0; i < static_cast<int>(kMenuRows.size()); ++i) {
    if (kMenuTop + i >= rows) break;
    if (s.Row(kMenuTop + i) != FirstColumns(kMenuRows[i], static_cast<std::size_t>(columns))) {
      return false;
    }
  }
  return true;
}

// The menu and nothing under it: no operation has started.
bool ShowsMenuAlone(const PtySession& s) {
  if (!ShowsMenu(s, 80, 25)) return false;
  for (int row = kMenuBottom + 1; row < s.rows(); ++row) {
    if (!s.Row(row).empty()) return false;
  }
  return true;
}

bool WaitForMenuAlone(PtySession& s) {
  return s.WaitFor([](const PtySession& p) { return ShowsMenuAlone(p); }, "the menu alone");
}

// The program in `dir`, leaving no core dump when a signal kills it.
PtyOptions InFolderWithoutCores(const ScratchDir& dir) {
  PtyOptions options = InFolder(dir);
  options.child_setup = NoCoreDumps;
  return options;
}

// ---- running the program as a job-control shell would -------------------
//
// The harness makes the program a session leader, whose process group is
// orphaned: the kernel discards stop signals sent to it, and a hang-up is
// sent to it directly. Under a shell the program is a job: its own process
// group in the shell's session, the terminal's foreground. This child setup
// turns the harness's child into such a shell: it forks the program off
// into a group of its own, hands it the terminal, then waits and ends as the
// program ended. Between fork and exec: async-signal-safe calls only.
void BecomeJobControlShell() {
  NoCoreDumps();
  const pid_t job = fork();
  if (job < 0) _exit(126);
  if (job == 0) {
    setpgid(0, 0);
    // A background group may not take the terminal unless SIGTTOU is held.
    sigset_t ttou, old;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &old);
    tcsetpgrp(1, getpid());
    sigprocmask(SIG_SETMASK, &old, nullptr);
    return;  // on to exec the program
  }
  setpgid(job, job);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU})
    sigaction(sig, &ignore, nullptr);
  int status = 0;
  while (waitpid(job, &status, 0) < 0) {
    if (errno != EINTR) _exit(126);
  }
  if (WIFSIGNALED(status)) {
    struct sigaction deflt {};
    deflt.sa_handler = SIG_DFL;
    sigaction(WTERMSIG(status), &deflt, nullptr);
    kill(getpid(), WTERMSIG(status));
  }
  _exit(WEXITSTATUS(status));
}

// The state letter of /proc/PID/stat: R, S, T (stopped), Z ...
char ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

bool WaitForState(pid_t pid, char state, Millis timeout) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    if (ProcessState(pid) == state) return true;
    usleep(5000);
  }
  return false;
}

// Writes to the program's terminal as another program (the shell) would,
// behind its back.
void WriteToTerminalOf(pid_t pid, const std::string& bytes) {
  const std::string tty = "/proc/" + std::to_string(pid) + "/fd/1";
  const int fd = open(tty.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fd, 0) << tty << ": " << std::strerror(errno);
  EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
}

// ---- the states a signal can find the program in -------------------------

struct State {
  const char* id;  // for the test's name
  const char* what;
  bool palette;
  bool reads_keys;  // Ctrl-Break from SIGINT is tested here
  // Brings the program from its start to the state; false if it did not get there.
  std::function<bool(PtySession&)> reach;
};

bool Send(PtySession& s, const std::string& wait_for, const std::string& keys) {
  if (!s.WaitForText(wait_for)) return false;
  s.SendKeys(keys);
  return true;
}

const std::vector<State>& States() {
  static const std::vector<State> states = {
      {"ProbeKeyWait", "the probe's key wait", false, true,
       [](PtySession& s) { return s.WaitForText("finns inte, kan bli meckel"); }},
      {"Menu", "the menu", true, true, [](PtySession& s) { return WaitForMenuAlone(s); }},
      {"TypedValue", "half a typed value", true, true,
       [](PtySession& s) {
         return Send(s, kMenuLast, "3") && Send(s, "Gamma:", "12") && s.WaitForText("Gamma:  12");
       }},
      {"KeyWaitAfterAPanel", "a key wait after a panel", true, true,
       [](PtySession& s) { return Send(s, kMenuLast, "6") && s.WaitForText("Pucko"); }},
      // Standard input is the terminal: a table typed at the keyboard. It
      // has NEWPAL.LMP open already (typed_input_e2e_test.cpp breaks it).
      {"TypedTable", "a table read from the terminal", true, false,
       [](PtySession& s) {
         return Send(s, kMenuLast, "2") && Send(s, "annan fil", "2") &&
                Send(s, "Textfilens namn:", "\r") && s.WaitForText("CONVERTING FILE") &&
                s.WaitForQuiet(Millis(100));
       }},
      // The picture's key wait has Ctrl-Break tests of its own.
      {"Picture", "the palette on screen", true, false,
       [](PtySession& s) {
         // The picture covers the rows the menu leaves empty at the top.
         return Send(s, kMenuLast, "5") && Send(s, "Kolla annan fil", "1") &&
                s.WaitFor([](const PtySession& p) { return !p.Row(0).empty(); }, "the picture") &&
                s.WaitForQuiet(Millis(200));
       }},
  };
  return states;
}

std::vector<std::size_t> StateIndices(bool only_reading_keys) {
  std::vector<std::size_t> indices;
  for (std::size_t i = 0; i < States().size(); ++i) {
    if (!only_reading_keys || States()[i].reads_keys) indices.push_back(i);
  }
  return indices;
}

std::string StateName(const testing::TestParamInfo<std::size_t>& info) {
  return States()[info.param].id;
}

std::string SignalName(int sig) {
  if (sig >= SIGRTMIN && sig <= SIGRTMAX) return "SIGRTMIN" + std::to_string(sig - SIGRTMIN);
  const char* abbrev = sigabbrev_np(sig);
  return abbrev != nullptr ? std::string("SIG") + abbrev : std::to_string(sig);
}

// The program killed by `sig` in `state`: promptly, by that signal, with the
// terminal restored and the palette untouched.
void ExpectEndBySignal(const State& state, int sig) {
  ScratchDir dir;
  if (state.palette) dir.WriteFile("PALETTE.LMP", Lump());
  PtySession s(InFolderWithoutCores(dir));
  ASSERT_TRUE(state.reach(s)) << s.Screen();
  s.Kill(sig);
  const auto status = s.WaitForExit(kPromptly);
  ASSERT_TRUE(status) << "still running";
  EXPECT_TRUE(status->KilledBy(sig)) << status->ToString();
  ExpectTerminalRestored(s);
  if (state.palette) {
    EXPECT_EQ(dir.ReadFile("PALETTE.LMP"), Lump());
  }
}

class SignalsTerminating : public testing::TestWithParam<std::tuple<std::size_t, int>> {};

TEST_P(SignalsTerminating, EndPromptlyWithTheTerminalRestored) {
  const auto [state, sig] = GetParam();
  ExpectEndBySignal(States()[state], sig);
}

INSTANTIATE_TEST_SUITE_P(InEveryState, SignalsTerminating,
                         testing::Combine(testing::ValuesIn(StateIndices(false)),
                                          testing::Values(SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
                                                          SIGABRT)),
                         [](const auto& info) {
                           return std::string(States()[std::get<0>(info.param)].id) + "_" +
                                  SignalName(std::get<1>(info.param));
                         });

// Every other signal whose default action ends the process, the crash
// signals among them, sent from outside at the menu: the same end, by the
// signal, the terminal as it was. SIGPIPE and SIGXFSZ are among them: only
// those a write of ours brings on are failures of that write
// (faults_e2e_test.cpp).
std::vector<int> OtherEndingSignals() {
  std::vector<int> signals = {SIGBUS,    SIGFPE,  SIGILL,  SIGUSR1,  SIGUSR2, SIGALRM,
                              SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ,  SIGPIPE, SIGPOLL,
                              SIGPWR,    SIGSYS,  SIGTRAP, SIGSTKFLT};
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) signals.push_back(sig);
  return signals;
}

class SignalsEveryOther : public testing::TestWithParam<int> {};

TEST_P(SignalsEveryOther, EndsTheProgramWithTheTerminalRestored) {
  const auto menu = std::find_if(States().begin(), States().end(), [](const State& state) {
    return state.id == std::string("Menu");
  });
  ExpectEndBySignal(*menu, GetParam());
}

INSTANTIATE_TEST_SUITE_P(AtTheMenu, SignalsEveryOther, testing::ValuesIn(OtherEndingSignals()),
                         [](const auto& info) { return SignalName(info.param); });

// SIGINT from outside is Ctrl-Break wherever keys are read.
class SignalsInterrupt : public testing::TestWithParam<std::size_t> {};

TEST_P(SignalsInterrupt, SigintIsCtrlBreak) {
  const State& state = States()[GetParam()];
  ScratchDir dir;
  if (state.palette) dir.WriteFile("PALETTE.LMP", Lump());
  PtySession s(InFolder(dir));
  ASSERT_TRUE(state.reach(s)) << s.Screen();
  const CursorPosition cursor = s.CursorPos();
  s.Kill(SIGINT);
  const auto status = s.WaitForExit(kPromptly);
  ASSERT_TRUE(status) << "still running";
  EXPECT_TRUE(status->Exited(255)) << status->ToString();
  // "^C" where the cursor stood (after a typed value: right behind it).
  EXPECT_NE(s.Row(cursor.row).find("^C"), std::string::npos) << s.Screen();
  EXPECT_FALSE(s.Status()->signal);
  ExpectTerminalRestored(s);
  EXPECT_FALSE(dir.Exists("NEWPAL.LMP"));
}

INSTANTIATE_TEST_SUITE_P(WhileKeysAreRead, SignalsInterrupt, testing::ValuesIn(StateIndices(true)),
                         StateName);

// ---- stop and continue ---------------------------------------------------

// The keys still work: an operation starts and returns to the menu, and Esc
// ends the program with the terminal restored.
void InvertAndLeave(PtySession& s) {
  s.SendKeys("6");
  ASSERT_TRUE(s.WaitForText("Pucko")) << s.Screen();
  s.SendKeys("x");
  ASSERT_TRUE(s.WaitForText("ALL DONE")) << s.Screen();
  s.SendKeys("x");
  ASSERT_TRUE(WaitForMenuAlone(s)) << s.Screen();
  EscEndsWithStatus0(s);
  ExpectTerminalRestored(s);
}

// As a shell's job: stopped, the terminal is the shell's again (cooked, with
// echo); continued, the program takes it back, redraws what the shell may
// have written over, and reads keys as before.
TEST(SignalsStop, StoppedJobLeavesTheTerminalCookedAndRedrawsOnContinue) {
  PaletteFolder w;
  PtyOptions options = InFolderWithoutCores(w.dir);
  options.child_setup = BecomeJobControlShell;
  PtySession s(options);
  ASSERT_TRUE(WaitForMenuAlone(s)) << s.Screen();
  const pid_t job = OnlyChildOf(s.Pid());
  ASSERT_GT(job, 0);

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("stop " + std::to_string(round + 1));
    kill(job, SIGTSTP);
    ASSERT_TRUE(WaitForState(job, 'T', kPromptly)) << "state " << ProcessState(job);
    const termios stopped = s.TermiosNow();
    EXPECT_TRUE(stopped.c_lflag & ICANON);
    EXPECT_TRUE(stopped.c_lflag & ECHO);
    EXPECT_EQ(TermiosDifference(s.TermiosBeforeStart(), stopped), "");
    EXPECT_TRUE(s.CursorVisible());
    // The shell writes its job notice and prompt over the screen.
    WriteToTerminalOf(job, "\x1b[H\x1b[2J[1]+  Stopped   quakepal\r\n$ fg\r\n");
    ASSERT_TRUE(s.WaitForText("Stopped"));

    kill(job, SIGCONT);
    ASSERT_TRUE(
        s.WaitFor([](const PtySession& p) { return ShowsMenuAlone(p); }, "the menu redrawn"))
        << s.Screen();
  }
  InvertAndLeave(s);
}

// Under bash with job control: stopped from outside, the shell's own stty
// sees the settings from before the start; after fg the program takes the
// terminal again and draws its screen anew over what bash wrote meanwhile.
TEST(SignalsStop, UnderBashTheStopHandsBackTheTerminalAndFgRedraws) {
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
  ASSERT_TRUE(s.WaitFor([](const PtySession& p) { return ShowsMenu(p, 80, 25); },
                        "the menu redrawn after fg"))
      << s.Screen();
  ASSERT_TRUE(WaitForMenu(s)) << s.Screen();
  EXPECT_NE(TermiosDifference(s.TermiosBeforeStart(), s.TermiosNow()), "") << "raw again";
  s.SendKeys("\x1b");
  EXPECT_TRUE(s.WaitForText("status 0")) << s.Screen();
  const auto status = s.WaitForExit();
  ASSERT_TRUE(status);
  ExpectTerminalRestored(s);
}

// Started in the background, the program is stopped by its first touch of
// the terminal; bash's `kill %1` sends SIGTERM and SIGCONT together, and
// the program ends by the SIGTERM, leaving the shell's terminal alone. The
// menu and `view` alike.
TEST(SignalsStop, ABackgroundJobEndsByKill) {
  for (const char* command : {"\"$0\"", "\"$0\" view"}) {
    SCOPED_TRACE(command);
    PaletteFolder w;
    PtyOptions options = InFolder(w.dir);
    options.program = "/bin/bash";
    options.args = {"--norc", "--noprofile", "-c",
                    std::string("set -m; stty -a > before.txt; ") + command +
                        " & p=$!; sleep 0.3; kill %1; "
                        // Until bash has seen the job continue: before, it
                        // says "stopped" (150).
                        "for i in 1 2 3 4 5 6 7 8 9; do wait $p; s=$?; "
                        "[ $s != 150 ] && break; sleep 0.2; done; echo \"status $s\"; "
                        "stty -a > after.txt",
                    ProgramPath()};
    PtySession s(options);
    EXPECT_TRUE(s.WaitForText("status 143")) << s.Screen();
    ASSERT_TRUE(s.WaitForExit());
    EXPECT_EQ(w.dir.ReadFile("after.txt"), w.dir.ReadFile("before.txt"));
  }
}

// Where the system refuses to stop the program (a process group without a
// shell to resume it, as in this harness), the stop signal changes nothing
// but a repaint, as after a stop that did happen: the program keeps its
// terminal mode and its keys. A SIGCONT from outside repaints too.
TEST(SignalsStop, RefusedStopLeavesTheProgramWorking) {
  PaletteFolder w;
  PtySession s(InFolderWithoutCores(w.dir));
  ASSERT_TRUE(WaitForMenuAlone(s));
  const auto full_repaint = [](const PtySession& p) { return p.BytesReceived() > 400; };
  s.ResetBytesReceived();
  s.Kill(SIGTSTP);
  ASSERT_TRUE(s.WaitFor(full_repaint, "a full repaint"));
  ASSERT_TRUE(s.WaitForQuiet(Millis(300)));
  EXPECT_NE(ProcessState(s.Pid()), 'T');
  EXPECT_FALSE(s.TermiosNow().c_lflag & ECHO) << "the program's own keys would echo";
  EXPECT_NE(TermiosDifference(s.TermiosBeforeStart(), s.TermiosNow()), "") << "raw still";
  ASSERT_TRUE(WaitForMenuAlone(s)) << s.Screen();
  ASSERT_TRUE(WaitForMenu(s)) << s.Screen();
  s.ResetBytesReceived();
  s.Kill(SIGCONT);
  ASSERT_TRUE(s.WaitFor(full_repaint, "a full repaint"));
  InvertAndLeave(s);
}

// ---- resizing --------------------------------------------------------------

TEST(SignalsResize, EveryResizeRedrawsWhatFits) {
  PaletteFolder w;
  PtySession s(InFolderWithoutCores(w.dir));
  ASSERT_TRUE(WaitForMenuAlone(s));
  struct Size {
    int columns, rows;
  };
  for (const Size size :
       {Size{100, 30}, Size{60, 20}, Size{40, 10}, Size{30, 8}, Size{100, 30}, Size{80, 25}}) {
    SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
    // Whatever the terminal kept through the resize, the program repaints.
    WriteToTerminalOf(s.Pid(), "\x1b[H\x1b[2Jscribble");
    ASSERT_TRUE(s.WaitForText("scribble"));
    s.Resize(size.columns, size.rows);
    // Where the whole screen fits, the cursor is back below the menu.
    const bool fits = size.columns >= 80 && size.rows >= 25;
    EXPECT_TRUE(s.WaitFor(
        [&](const PtySession& p) {
          return ShowsMenu(p, size.columns, size.rows) && p.Row(0).empty() &&
                 (!fits || p.CursorPos() == kMenuCursor);
        },
        "the menu repainted"))
        << s.Screen();
    ASSERT_FALSE(s.Status()) << s.Screen();
  }
  EXPECT_TRUE(ShowsMenuAlone(s)) << s.Screen();
  EscEndsWithStatus0(s);
}

// A window made narrower and wide again while the program is busy (here:
// blocked reading a table from a pipe) loses what lay beyond the narrow
// width; the program sees the old size once it looks, and must still
// repaint.
TEST(SignalsResize, ResizedAndBackWhileBusyStillRepaints) {
  PaletteFolder w;
  const std::string fifo = w.dir.PathOf("table.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0) << std::strerror(errno);
  PtySession s(InFolderWithoutCores(w.dir));
  ASSERT_TRUE(WaitForMenuAlone(s));
  s.SendKeys("2");
  ASSERT_TRUE(s.WaitForText("annan fil"));
  s.SendKeys("2");
  ASSERT_TRUE(s.WaitForText("Textfilens namn:"));
  // The open waits for a writer; the screen is only brought up to date at
  // the next wait for a key.
  s.SendKeys("table.fifo\r");
  ASSERT_TRUE(s.WaitForQuiet(Millis(200)));
  s.Resize(40, 25);
  ASSERT_TRUE(s.WaitForQuiet(Millis(100)));
  s.Resize(80, 25);
  ASSERT_TRUE(s.WaitForQuiet(Millis(100)));
  {
    std::ofstream table(fifo, std::ios::binary);  // opens once the program reads
    table << "  0:   1   2   3\r\n";
  }
  ASSERT_TRUE(s.WaitForText("ALL DONE")) << s.Screen();
  EXPECT_TRUE(ShowsMenu(s, 80, 25)) << s.Screen();
  s.SendKeys("x");
  ASSERT_TRUE(WaitForMenuAlone(s)) << s.Screen();
  EscEndsWithStatus0(s);
  EXPECT_EQ(w.dir.ReadFile("NEWPAL.LMP"), std::string("\x01\x02\x03", 3));
}

// ---- the terminal going away ---------------------------------------------

struct HangupResult {
  bool ended = false;  // within the time allowed
  int wait_status = 0;
  double cpu_seconds = 0;
  double seconds_to_end = 0;
};

double Seconds(const timeval& tv) { return static_cast<double>(tv.tv_sec) + tv.tv_usec / 1e6; }

// Reads the master until `text` has come, answering the program's cursor
// query as a terminal would.
bool ReadUntil(int master, const std::string& text, Millis timeout) {
  std::string seen;
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    pollfd pfd{master, POLLIN, 0};
    if (poll(&pfd, 1, 20) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) return false;
    seen.append(buffer, static_cast<std::size_t>(n));
    if (seen.find("\x1b[6n") != std::string::npos) {
      seen.replace(seen.find("\x1b[6n"), 4, "");
      const char reply[] = "\x1b[1;1R";
      (void)!write(master, reply, sizeof reply - 1);
    }
    if (seen.find(text) != std::string::npos) return true;
  }
  return false;
}

// Where the program stands when its terminal goes away.
enum class Hangup {
  kSessionLeader,  // it gets the hang-up signal
  kBlocked,        // it is the session leader but holds the signal blocked
  kBehindShell,    // not the session leader: no hang-up signal at all
};

// Starts the program on a pty of its own, waits for its menu, closes the
// master (the window closed, a pane killed, the connection dropped) and
// measures how the program ends. Without the signal (blocked, or behind a
// shell) its reads and writes just fail.
HangupResult CloseTerminalUnder(const ScratchDir& dir, Hangup how) {
  const bool behind_shell = how == Hangup::kBehindShell;
  HangupResult result;
  int master = -1;
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return result;
  struct winsize size {};
  size.ws_row = 25;
  size.ws_col = 80;
  const std::string program = ProgramPath();
  const std::string folder = dir.path();
  const char* env[] = {"TERM=xterm-256color", "LANG=C.UTF-8", "LC_ALL=C.UTF-8",
                       "PATH=/usr/bin:/bin", nullptr};
  const pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child < 0) return result;
  if (child == 0) {
    // forkpty made us a session leader on the pty's slave.
    if (chdir(folder.c_str()) != 0) _exit(126);
    NoCoreDumps();
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    if (how == Hangup::kBlocked) {
      // The mask survives exec.
      sigset_t hangup;
      sigemptyset(&hangup);
      sigaddset(&hangup, SIGHUP);
      sigprocmask(SIG_BLOCK, &hangup, nullptr);
    }
    if (!behind_shell) {
      execve(program.c_str(), argv, const_cast<char**>(env));
      _exit(127);
    }
    signal(SIGHUP, SIG_IGN);
    const pid_t job = fork();
    if (job == 0) {
      signal(SIGHUP, SIG_DFL);
      execve(program.c_str(), argv, const_cast<char**>(env));
      _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    while (wait4(job, &status, 0, &usage) < 0) {
      if (errno != EINTR) _exit(126);
    }
    (void)!write(report[1], &status, sizeof status);
    (void)!write(report[1], &usage, sizeof usage);
    _exit(0);
  }
  close(report[1]);
  if (!ReadUntil(master, kMenuLast, kDefaultTimeout)) {
    ADD_FAILURE() << "no menu";
    kill(child, SIGKILL);
  }
  close(master);
  const auto closed = Clock::now();
  const auto deadline = closed + Millis(3000);
  int status = 0;
  struct rusage usage {};
  while (Clock::now() < deadline) {
    const pid_t done = wait4(child, &status, WNOHANG, &usage);
    if (done == child) {
      result.ended = true;
      break;
    }
    usleep(5000);
  }
  result.seconds_to_end = std::chrono::duration<double>(Clock::now() - closed).count();
  if (!result.ended) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  } else if (behind_shell) {
    pollfd pfd{report[0], POLLIN, 0};
    if (poll(&pfd, 1, 1000) > 0 && read(report[0], &status, sizeof status) == sizeof status &&
        read(report[0], &usage, sizeof usage) == sizeof usage) {
    } else {
      result.ended = false;
    }
  }
  close(report[0]);
  result.wait_status = status;
  result.cpu_seconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  return result;
}

struct HangupCase {
  const char* id;
  Hangup how;
  bool (*ended_as_it_should)(int wait_status);
};

const HangupCase kHangupCases[] = {
    {"AsSessionLeader", Hangup::kSessionLeader,
     [](int w) { return WIFSIGNALED(w) && WTERMSIG(w) == SIGHUP; }},
    // Reads fail: a general failure.
    {"WithTheHangupBlocked", Hangup::kBlocked,
     [](int w) { return WIFEXITED(w) && WEXITSTATUS(w) == 162; }},
    {"BehindAShellThatIgnoresTheHangup", Hangup::kBehindShell,
     [](int w) { return WIFEXITED(w) && WEXITSTATUS(w) != 0; }},
};

// A case reads as its name where a test lists its parameter.
void PrintTo(const HangupCase& c, std::ostream* out) { *out << c.id; }

class SignalsClosedTerminal : public testing::TestWithParam<HangupCase> {};

TEST_P(SignalsClosedTerminal, EndsTheProgramAtOnceWithoutSpinning) {
  const HangupCase& c = GetParam();
  PaletteFolder w;
  const HangupResult r = CloseTerminalUnder(w.dir, c.how);
  ASSERT_TRUE(r.ended) << "still running " << r.seconds_to_end << " s after the hang-up";
  // It ends by itself, having done little, never spinning on the dead terminal.
  EXPECT_LT(r.cpu_seconds, 1.0) << "busy after the hang-up";
  EXPECT_TRUE(c.ended_as_it_should(r.wait_status)) << "wait status " << r.wait_status;
  EXPECT_EQ(w.dir.ReadFile("PALETTE.LMP"), Lump());
}

INSTANTIATE_TEST_SUITE_P(Hangup, SignalsClosedTerminal, testing::ValuesIn(kHangupCases),
                         [](const auto& info) { return std::string(info.param.id); });

// The same line drop (a hang-up of the terminal) in the states where the
// program reads its terminal in other ways.
class SignalsHangup : public testing::TestWithParam<std::size_t> {};

TEST_P(SignalsHangup, LineDropEndsTheProgram) {
  const State& state = States()[GetParam()];
  ScratchDir dir;
  if (state.palette) dir.WriteFile("PALETTE.LMP", Lump());
  PtyOptions options = InFolder(dir);
  options.child_setup = BecomeJobControlShell;
  PtySession s(options);
  ASSERT_TRUE(state.reach(s)) << s.Screen();
  const pid_t job = OnlyChildOf(s.Pid());
  ASSERT_GT(job, 0);
  const std::string tty = "/proc/" + std::to_string(job) + "/fd/1";
  const int fd = open(tty.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // The line drops: every descriptor of the terminal is cut off.
  ASSERT_EQ(ioctl(fd, TIOCVHANGUP), 0) << std::strerror(errno);
  close(fd);
  const auto status = s.WaitForExit(Millis(5000));
  ASSERT_TRUE(status) << "still running after the hang-up";
  EXPECT_EQ(status->signal, 0) << status->ToString();
  if (state.palette) {
    EXPECT_EQ(dir.ReadFile("PALETTE.LMP"), Lump());
  }
}

INSTANTIATE_TEST_SUITE_P(InEveryState, SignalsHangup, testing::ValuesIn(StateIndices(false)),
                         StateName);

// ---- garbage from the terminal -------------------------------------------

struct Garbage {
  const char* id;
  std::string bytes;
};

// What a terminal may send that is no key: replies nobody asked for, mouse
// and focus reports, sequences too long or never finished, broken UTF-8.
// The digits in them would start operations if they leaked out as keys.
const std::vector<Garbage>& GarbageCases() {
  static const std::vector<Garbage> cases = [] {
    std::string long_parameters = "\x1b[";
    while (long_parameters.size() < 10000) long_parameters += "1;2;3;4;5;6;";
    std::string long_string = "\x1b]0;";
    while (long_string.size() < 10000) long_string += "123456";
    return std::vector<Garbage>{
        {"LongCsiParameters", long_parameters + "~"},
        {"LongCsiParametersWithoutEnd", long_parameters},
        {"LongOscString", long_string + "\x07"},
        {"LongOscStringWithoutEnd", long_string},
        {"UnfinishedCsi", "\x1b[12;"},
        {"UnfinishedSs3", "\x1bO"},
        {"UnfinishedDcs", "\x1bP1$r"},
        {"UnfinishedUtf8", "\xe2\x95"},
        {"InvalidUtf8", "\xff\xfe\xc0\xaf\xed\xa0\x80\xf8\x88\x80\x80\x80\x80\xbf"},
        {"UnsolicitedReplies",
         "\x1b[?1;2;4c\x1b[12;40R\x1b]11;rgb:0000/0000/0000\x07\x1bP1$r0m\x1b\\"
         "\x1b_Gi=31;OK\x1b\\\x1b[?1;0;256S\x1b[4;600;800t"},
        {"MouseReports", "\x1b[<0;10;5M\x1b[<0;10;5m"},
        {"FocusAndPasteMarkers", "\x1b[I\x1b[O\x1b[200~\x1b[201~"},
    };
  }();
  return cases;
}

// At the menu: nothing starts, the menu stays as it was, Esc still ends it.
// (Keys that only redraw, Ctrl-Z and Ctrl-\ among them: menu_e2e_test.cpp.)
void PrintTo(const Garbage& c, std::ostream* out) { *out << c.id; }

class SignalsGarbage : public testing::TestWithParam<Garbage> {};

TEST_P(SignalsGarbage, BytesThatAreNoKeysChangeNothing) {
  PaletteFolder w;
  PtySession s(InFolderWithoutCores(w.dir));
  ASSERT_TRUE(WaitForMenuAlone(s));
  s.SendKeys(GetParam().bytes);
  // Longer than the decoder waits for the rest of a sequence.
  ASSERT_TRUE(s.WaitForQuiet(Millis(300)));
  ASSERT_FALSE(s.Status()) << s.Screen();
  EXPECT_TRUE(ShowsMenuAlone(s)) << s.Screen();
  EXPECT_TRUE(WaitForMenu(s)) << s.Screen();
  EXPECT_FALSE(w.dir.Exists("PALETTE.TXT"));
  EscEndsWithStatus0(s);
  ExpectTerminalRestored(s);
}

INSTANTIATE_TEST_SUITE_P(AtTheMenu, SignalsGarbage, testing::ValuesIn(GarbageCases()),
                         [](const auto& info) { return std::string(info.param.id); });

// At a prompt: none of it (nor a cursor or function key) becomes part of
// the typed value, which otherwise would end the program with error 106.
std::vector<Garbage> AtAPromptCases() {
  std::vector<Garbage> cases = GarbageCases();
  cases.push_back({"CursorAndFunctionKeys", "\x1b[A\x1b[D\x1bOP\x1b[15~\x1b[1;5C"});
  return cases;
}

class SignalsGarbageAtAPrompt : public testing::TestWithParam<Garbage> {};

TEST_P(SignalsGarbageAtAPrompt, NothingIsTyped) {
  PaletteFolder w;
  PtySession s(InFolderWithoutCores(w.dir));
  ASSERT_TRUE(WaitForMenuAlone(s));
  s.SendKeys("3");
  ASSERT_TRUE(s.WaitForText("Gamma:"));
  s.SendKeys("1");
  ASSERT_TRUE(s.WaitForText("Gamma:  1")) << s.Screen();
  s.SendKeys(GetParam().bytes);
  ASSERT_TRUE(s.WaitForQuiet(Millis(300)));
  ASSERT_FALSE(s.Status()) << s.Screen();
  EXPECT_TRUE(s.WaitForText("Gamma:  1")) << s.Screen();
  s.SendKeys("0\r");
  ASSERT_TRUE(s.WaitForText("Fortsätt")) << s.Screen();
  s.SendKeys("x");
  ASSERT_TRUE(s.WaitForText("ALL DONE")) << s.Screen();
  std::string brighter = Lump();
  for (char& c : brighter) c = static_cast<char>(std::min(255, static_cast<unsigned char>(c) + 10));
  EXPECT_TRUE(w.dir.ReadFile("NEWPAL.LMP") == brighter) << "offset other than 10\n" << s.Screen();
  s.SendKeys("x");
  ASSERT_TRUE(WaitForMenuAlone(s));
  EscEndsWithStatus0(s);
}

INSTANTIATE_TEST_SUITE_P(Garbage, SignalsGarbageAtAPrompt, testing::ValuesIn(AtAPromptCases()),
                         [](const auto& info) { return std::string(info.param.id); });

}  // namespace
}  // namespace qp::e2e
