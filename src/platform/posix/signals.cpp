// Everything a signal handler runs is async-signal-safe: it reads and
// writes only the volatile sig_atomic_t flags and the state set before the
// handlers were installed or while every signal was blocked, and it calls
// only write, fcntl, tcsetattr, unlinkat, sigaction, sigprocmask and raise; a handler
// that returns keeps errno as it found it. A handler never allocates, locks
// or builds a string; what needs more (a redraw, a Ctrl-Break) it notes in a
// flag and wakes the terminal's poll() through the self-pipe.
#include "platform/posix/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>

#include "console/escapes.h"

namespace qp {

namespace {

// State the signal handlers share with the one Terminal. Written only while
// the handlers are blocked or not yet installed.
int g_tty_fd = -1;
int g_wake_read = -1;  // self-pipe: a handler wakes a waiting poll()
int g_wake_write = -1;
termios g_saved_mode;                          // the terminal's settings at start
termios g_program_mode;                        // the mode the program runs in (raw)
volatile std::sig_atomic_t g_mode_wanted = 0;  // the program runs (until Restore)
volatile std::sig_atomic_t g_mode_active = 0;  // the terminal is in the program's mode
volatile std::sig_atomic_t g_interrupted = 0;  // SIGINT from outside
volatile std::sig_atomic_t g_resized = 0;      // SIGWINCH
volatile std::sig_atomic_t g_continued = 0;    // SIGCONT
bool g_terminal_open = false;
pid_t g_own_pid = 0;
char g_picture_removal[kMaxPictureRemoval];
volatile std::sig_atomic_t g_picture_removal_size = 0;

// The command line's unfinished results: a slot is filled or emptied with
// every signal blocked.
constexpr int kPendingSlots = 4;
constexpr std::size_t kPathCapacity = 4096;
struct PendingSlot {
  volatile std::sig_atomic_t used = 0;
  int dir_fd = AT_FDCWD;
  char path[kPathCapacity] = {};
};
PendingSlot g_pending[kPendingSlots];

// The signals found ignored when the table went in (crashes never count).
constexpr int kMaxSignal = 128;
bool g_ignored_at_start[kMaxSignal] = {};

void WakeUp() {
  const char byte = 1;
  [[maybe_unused]] ssize_t ignored = write(g_wake_write, &byte, 1);
}

// Whether the shell has given us the terminal. A background job that sets
// the terminal's modes is stopped by SIGTTOU (and would set the shell's
// modes, not its own, since the shell took the terminal back). tcgetpgrp is
// the TIOCGPGRP ioctl, safe in a handler.
bool InForeground() { return tcgetpgrp(g_tty_fd) == getpgrp(); }

void RestoreFromSignal(bool never_block) {
  if (!g_mode_active) return;
  g_mode_active = 0;
  if (!InForeground()) return;
  if (never_block) {
    // The process is ending: a terminal that stopped reading must not hold it.
    const int flags = fcntl(g_tty_fd, F_GETFL);
    if (flags >= 0) fcntl(g_tty_fd, F_SETFL, flags | O_NONBLOCK);
  }
  if (g_picture_removal_size > 0) {
    [[maybe_unused]] ssize_t ignored =
        write(g_tty_fd, g_picture_removal, static_cast<std::size_t>(g_picture_removal_size));
  }
  [[maybe_unused]] ssize_t ignored =
      write(g_tty_fd, esc::kLeaveProgram.data(), esc::kLeaveProgram.size());
  tcsetattr(g_tty_fd, TCSANOW, &g_saved_mode);
}

void SetDefaultAction(int sig) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
}

void RemoveUnfinishedResults() {
  for (PendingSlot& slot : g_pending) {
    if (slot.used) unlinkat(slot.dir_fd, slot.path, 0);
  }
}

// Terminating and crash signals: what the front ends registered (the
// terminal back as it was, the unfinished results removed), then the
// signal's own default action, so the exit status still names the signal.
// One that was ignored when we started stays ignored (nohup, a shell's
// background job), unless the terminal is ours: the menu ends on it.
void OnEndingSignal(int sig) {
  if (!g_terminal_open && sig < kMaxSignal && g_ignored_at_start[sig]) return;
  RestoreFromSignal(true);
  RemoveUnfinishedResults();
  SetDefaultAction(sig);
  raise(sig);  // blocked while we run: delivered as soon as we return
}

// Ctrl-Break from outside while the terminal is ours; otherwise the end,
// as Ctrl-C ends any command.
void OnInterrupt(int sig) {
  if (!g_terminal_open) {
    OnEndingSignal(sig);
    return;
  }
  const int saved_errno = errno;
  g_interrupted = 1;
  WakeUp();
  errno = saved_errno;
}

void OnResize(int) {
  const int saved_errno = errno;
  g_resized = 1;
  WakeUp();
  errno = saved_errno;
}

void OnStop(int);

void OnContinue(int) {
  const int saved_errno = errno;
  // Also after a SIGSTOP we never saw: the shell may have reset the modes.
  // Continued in the background (bash's `kill %1` sends SIGCONT after the
  // SIGTERM) the terminal stays the shell's; `fg` continues us again.
  if (g_mode_wanted && InForeground()) {
    tcsetattr(g_tty_fd, TCSANOW, &g_program_mode);
    g_mode_active = 1;
  }
  g_continued = 1;
  WakeUp();
  errno = saved_errno;
}

// A write the kernel refuses with a signal (a file-size limit, a pipe whose
// reader went away) fails with EFBIG or EPIPE once the handler returns: the
// program reports it like any failed write. Only the command line, a
// filter in a pipe, ends when the reader of its output went away. The same
// signal sent by another process ends the program like any terminating
// signal.
void OnWriteSignal(int sig, siginfo_t* info, void*) {
  // The kernel sends these as if from the writing process itself.
  const bool own_write =
      info != nullptr &&
      (info->si_code == SI_KERNEL || (info->si_code == SI_USER && info->si_pid == g_own_pid));
  if (!own_write || (sig == SIGPIPE && !g_terminal_open)) OnEndingSignal(sig);
}

struct HandledSignal {
  int number;
  void (*handler)(int);
  int flags;
  void (*info_handler)(int, siginfo_t*, void*) = nullptr;
};

// Every signal whose default action ends the process is caught, so the
// terminal is put back first; crash handlers run on their own stack, since
// a stack overflow must restore too. The real-time signals are added at
// install time (their numbers are only known then).
constexpr HandledSignal kHandledSignals[] = {
    {SIGTERM, OnEndingSignal, 0},
    {SIGHUP, OnEndingSignal, 0},
    {SIGQUIT, OnEndingSignal, 0},
    {SIGUSR1, OnEndingSignal, 0},
    {SIGUSR2, OnEndingSignal, 0},
    {SIGALRM, OnEndingSignal, 0},
    {SIGVTALRM, OnEndingSignal, 0},
    {SIGPROF, OnEndingSignal, 0},
    {SIGXCPU, OnEndingSignal, 0},
#if defined(SIGPOLL)
    {SIGPOLL, OnEndingSignal, 0},
#endif
#if defined(SIGPWR)
    {SIGPWR, OnEndingSignal, 0},
#endif
#if defined(SIGSTKFLT)
    {SIGSTKFLT, OnEndingSignal, 0},
#endif
    {SIGSEGV, OnEndingSignal, SA_ONSTACK},
    {SIGBUS, OnEndingSignal, SA_ONSTACK},
    {SIGFPE, OnEndingSignal, SA_ONSTACK},
    {SIGILL, OnEndingSignal, SA_ONSTACK},
    {SIGABRT, OnEndingSignal, SA_ONSTACK},
    {SIGSYS, OnEndingSignal, SA_ONSTACK},
    {SIGTRAP, OnEndingSignal, SA_ONSTACK},
    {SIGPIPE, nullptr, SA_RESTART, OnWriteSignal},
    {SIGXFSZ, nullptr, SA_RESTART, OnWriteSignal},
    {SIGINT, OnInterrupt, SA_RESTART},
    {SIGWINCH, OnResize, SA_RESTART},
    {SIGTSTP, OnStop, SA_RESTART},
    {SIGCONT, OnContinue, SA_RESTART},
};
constexpr std::size_t kFixedCount = std::size(kHandledSignals);
// Linux has at most 33 real-time signals; room for more costs nothing.
constexpr std::size_t kMaxRealTime = 64;

// The signals handled now and the actions found before them.
struct Installed {
  int number;
  struct sigaction previous;
};
Installed g_installed[kFixedCount + kMaxRealTime];
std::size_t g_installed_count = 0;
int g_table_users = 0;  // changed with every signal blocked

void InstallHandler(const HandledSignal& handled, struct sigaction* previous) {
  struct sigaction action {};
  if (handled.info_handler != nullptr) {
    action.sa_sigaction = handled.info_handler;
    action.sa_flags = handled.flags | SA_SIGINFO;
  } else {
    action.sa_handler = handled.handler;
    action.sa_flags = handled.flags;
  }
  // A handler that ends the process runs with every signal blocked: a
  // SIGCONT that comes with the SIGTERM must not take the terminal back
  // halfway through giving it back.
  if (handled.handler == OnEndingSignal) {
    sigfillset(&action.sa_mask);
  } else {
    sigemptyset(&action.sa_mask);
  }
  sigaction(handled.number, &action, previous);
}

// A stop from outside (kill -TSTP; the keyboard cannot send one in raw
// mode): the shell gets a cooked terminal back while we are stopped, and
// OnContinue takes it again.
void OnStop(int) {
  const int saved_errno = errno;
  RestoreFromSignal(false);
  SetDefaultAction(SIGTSTP);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  raise(SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // the stop happens here
  // The kernel drops the stop in an orphaned process group (nobody could
  // continue us): then no SIGCONT comes, and we take the terminal back now.
  if (g_mode_wanted && !g_mode_active) {
    tcsetattr(g_tty_fd, TCSANOW, &g_program_mode);
    g_mode_active = 1;
    g_continued = 1;
    WakeUp();
  }
  for (const HandledSignal& handled : kHandledSignals) {
    if (handled.number == SIGTSTP) InstallHandler(handled, nullptr);
  }
  errno = saved_errno;
}

alignas(16) char g_signal_stack[64 * 1024];

void SetSignalStack() {
  stack_t stack{};
  stack.ss_sp = g_signal_stack;
  stack.ss_size = sizeof g_signal_stack;
  sigaltstack(&stack, nullptr);
}

}  // namespace

SignalsBlocked::SignalsBlocked() {
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &old_);
}

SignalsBlocked::~SignalsBlocked() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

namespace {}  // namespace

bool ClaimSignalState(int tty_fd, const termios& saved, std::string& why) {
  if (g_terminal_open) {
    why = "already open";
    return false;
  }
  int wake[2];
  if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    why = std::strerror(errno);
    return false;
  }
  g_wake_read = wake[0];
  g_wake_write = wake[1];
  g_tty_fd = tty_fd;
  g_saved_mode = saved;
  g_terminal_open = true;
  return true;
}

void ReleaseSignalState() {
  close(g_wake_read);
  close(g_wake_write);
  g_tty_fd = g_wake_read = g_wake_write = -1;
  g_terminal_open = false;
}

void InstallSignalHandlers() {
  SignalsBlocked blocked;
  if (g_table_users++ > 0) return;
  SetSignalStack();
  g_own_pid = getpid();
  g_installed_count = 0;
  auto install = [](const HandledSignal& handled) {
    Installed& slot = g_installed[g_installed_count++];
    slot.number = handled.number;
    InstallHandler(handled, &slot.previous);
    if (handled.number < kMaxSignal) {
      g_ignored_at_start[handled.number] =
          slot.previous.sa_handler == SIG_IGN && (handled.flags & SA_ONSTACK) == 0;
    }
  };
  for (const HandledSignal& handled : kHandledSignals) install(handled);
#if defined(SIGRTMIN)
  for (int sig = SIGRTMIN; sig <= SIGRTMAX && g_installed_count < std::size(g_installed); ++sig) {
    install({sig, OnEndingSignal, 0});
  }
#endif
}

void RemoveSignalHandlers() {
  SignalsBlocked blocked;
  if (g_table_users == 0 || --g_table_users > 0) return;
  for (std::size_t i = 0; i < g_installed_count; ++i) {
    sigaction(g_installed[i].number, &g_installed[i].previous, nullptr);
  }
  g_installed_count = 0;
}

void SetProgramMode(const termios& mode) {
  SignalsBlocked blocked;
  g_program_mode = mode;
  g_mode_wanted = 1;
  g_mode_active = 1;
}

void EndProgramMode() {
  SignalsBlocked blocked;
  g_mode_wanted = 0;
  g_mode_active = 0;
}

void SetPictureRemoval(std::string_view removal) {
  SignalsBlocked blocked;
  if (removal.size() > kMaxPictureRemoval) removal = {};
  // An empty view may hold no pointer, which memcpy may not be given.
  if (!removal.empty()) std::memcpy(g_picture_removal, removal.data(), removal.size());
  g_picture_removal_size = static_cast<std::sig_atomic_t>(removal.size());
}

int RemoveOnEnd(int dir_fd, const std::string& path) {
  if (path.size() >= kPathCapacity) return -1;
  SignalsBlocked blocked;
  for (int i = 0; i < kPendingSlots; ++i) {
    PendingSlot& slot = g_pending[i];
    if (slot.used) continue;
    InstallSignalHandlers();
    slot.dir_fd = dir_fd;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    slot.used = 1;
    return i;
  }
  return -1;
}

void ForgetOnEnd(int slot) {
  if (slot < 0) return;
  SignalsBlocked blocked;
  g_pending[slot].used = 0;
  RemoveSignalHandlers();
}

namespace {

bool TakeFlag(volatile std::sig_atomic_t& flag) {
  if (!flag) return false;
  flag = 0;
  return true;
}

}  // namespace

bool TakeInterruptSignal() { return TakeFlag(g_interrupted); }
bool TakeResizeSignal() { return TakeFlag(g_resized); }
bool TakeContinueSignal() { return TakeFlag(g_continued); }

int SignalWakeFd() { return g_wake_read; }

void DrainSignalWake() {
  char drain[64];
  while (read(g_wake_read, drain, sizeof drain) > 0) {
  }
}

}  // namespace qp
