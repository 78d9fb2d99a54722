#include "console/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

#include "runtime/failure.h"

namespace qp {

namespace {

// How long the terminal gets to say where its cursor is. A terminal that
// never answers costs this once at start.
constexpr int kCursorQueryMs = 300;

// Put back what a frame may have left behind: the scroll region (its reset
// homes the cursor, hence the save and restore around it), the colours, a
// hidden cursor. Prepared here because the signal handlers may not build it.
constexpr char kRestoreSequence[] = "\x1b" "7" "\x1b[r" "\x1b" "8" "\x1b[0m" "\x1b[?25h";

// State the signal handlers share with the one Terminal. Written only while
// the handlers are blocked or not yet installed.
int g_tty_fd = -1;
int g_wake_read = -1;   // self-pipe: a handler wakes a waiting poll()
int g_wake_write = -1;
termios g_saved_mode;    // the terminal's settings at start
termios g_program_mode;  // the mode the program runs in (raw, or line input)
volatile std::sig_atomic_t g_mode_wanted = 0;      // the program runs (until Restore)
volatile std::sig_atomic_t g_mode_active = 0;      // the terminal is in the program's mode
volatile std::sig_atomic_t g_interrupted = 0;      // SIGINT from outside
volatile std::sig_atomic_t g_resized = 0;          // SIGWINCH
volatile std::sig_atomic_t g_continued = 0;        // SIGCONT
bool g_terminal_open = false;

void WakeUp() {
  const char byte = 1;
  [[maybe_unused]] ssize_t ignored = write(g_wake_write, &byte, 1);
}

// Async-signal-safe: only write, fcntl and tcsetattr.
void RestoreFromSignal(bool never_block) {
  if (!g_mode_active) return;
  g_mode_active = 0;
  if (never_block) {
    // The process is ending: a terminal that stopped reading must not hold it.
    const int flags = fcntl(g_tty_fd, F_GETFL);
    if (flags >= 0) fcntl(g_tty_fd, F_SETFL, flags | O_NONBLOCK);
  }
  [[maybe_unused]] ssize_t ignored =
      write(g_tty_fd, kRestoreSequence, sizeof kRestoreSequence - 1);
  tcsetattr(g_tty_fd, TCSANOW, &g_saved_mode);
}

void SetDefaultAction(int sig) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
}

// Terminating and crash signals: the terminal back as it was, then the
// signal's own default action, so the exit status still names the signal.
void OnFatalSignal(int sig) {
  RestoreFromSignal(true);
  SetDefaultAction(sig);
  raise(sig);  // blocked while we run: delivered as soon as we return
}

void OnInterrupt(int) {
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
  if (g_mode_wanted) {
    tcsetattr(g_tty_fd, TCSANOW, &g_program_mode);
    g_mode_active = 1;
  }
  g_continued = 1;
  WakeUp();
  errno = saved_errno;
}

struct HandledSignal {
  int number;
  void (*handler)(int);
  int flags;
};

// Crash handlers run on their own stack: a stack overflow must restore too.
constexpr HandledSignal kHandledSignals[] = {
    {SIGTERM, OnFatalSignal, 0},
    {SIGHUP, OnFatalSignal, 0},
    {SIGQUIT, OnFatalSignal, 0},
    {SIGSEGV, OnFatalSignal, SA_ONSTACK},
    {SIGBUS, OnFatalSignal, SA_ONSTACK},
    {SIGFPE, OnFatalSignal, SA_ONSTACK},
    {SIGILL, OnFatalSignal, SA_ONSTACK},
    {SIGABRT, OnFatalSignal, SA_ONSTACK},
    {SIGINT, OnInterrupt, SA_RESTART},
    {SIGWINCH, OnResize, SA_RESTART},
    {SIGTSTP, OnStop, SA_RESTART},
    {SIGCONT, OnContinue, SA_RESTART},
};
constexpr std::size_t kHandledCount = std::size(kHandledSignals);
struct sigaction g_previous_actions[kHandledCount];

void InstallHandler(const HandledSignal& handled, struct sigaction* previous) {
  struct sigaction action {};
  action.sa_handler = handled.handler;
  action.sa_flags = handled.flags;
  sigemptyset(&action.sa_mask);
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

// While the program's mode changes, no handler may see half a termios.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old_);
  }
  ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t old_;
};

int SetModeRetrying(int fd, int when, const termios& mode) {
  int result;
  do {
    result = tcsetattr(fd, when, &mode);
  } while (result != 0 && errno == EINTR);
  return result;
}

termios RawModeFrom(const termios& saved) {
  termios raw = saved;
  // BRKINT off: a break condition on the line is not an interrupt.
  // ICRNL, INLCR, IGNCR off: Enter arrives as 13, as the PC keyboard gave it.
  // INPCK, ISTRIP off: all eight bits arrive (UTF-8 input).
  // IXON off: Ctrl-S and Ctrl-Q are keys, and output is never held back.
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
  // OPOST off: the renderer's bytes go out as they are; LF only moves down
  // (the screen model sends its own CR).
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  // CS8: eight-bit characters.
  raw.c_cflag = (raw.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS8;
  // ECHO off: the console echoes what it decides to.
  // ICANON off: bytes arrive as typed, not per line.
  // ISIG off: Ctrl-C arrives as byte 3 (Ctrl-Break); Ctrl-Z and Ctrl-\ are
  //   plain keys that neither suspend nor kill with the terminal left raw.
  // IEXTEN off: Ctrl-V and Ctrl-O are plain keys too.
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
  // VMIN 0, VTIME 0: read never blocks; poll() does the waiting, with
  // timeouts and the signal self-pipe.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  return raw;
}

// Standard input read from the terminal, as DOS read it: a line editor with
// echo. ISIG stays off, so Ctrl-Z arrives as byte 26 (end of data) and
// Ctrl-C as byte 3, not as signals.
termios LineModeFrom(const termios& raw, const termios& saved) {
  termios line = raw;
  line.c_lflag |= ICANON | ECHO | ECHOE | ECHOK;
  line.c_iflag |= ICRNL;
  line.c_oflag |= OPOST | ONLCR;
  line.c_cc[VMIN] = saved.c_cc[VMIN];
  line.c_cc[VTIME] = saved.c_cc[VTIME];
  return line;
}

int MillisecondsSince(std::chrono::steady_clock::time_point then) {
  using namespace std::chrono;
  return static_cast<int>(
      std::min<long long>(duration_cast<milliseconds>(steady_clock::now() - then).count(),
                          1 << 30));
}

// What is left of a wait, rounded up; -1 for no limit.
int MillisecondsLeft(std::chrono::steady_clock::time_point deadline, bool unlimited) {
  using namespace std::chrono;
  if (unlimited) return -1;
  const auto left = deadline - steady_clock::now();
  if (left <= steady_clock::duration::zero()) return 0;
  return static_cast<int>(
      std::min<long long>(ceil<milliseconds>(left).count(), 1 << 30));
}

std::chrono::steady_clock::time_point DeadlineAfter(int ms) {
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(ms, 0));
}

// "ESC [ row ; col R", the reply to a cursor position query.
bool ParseCursorReport(const std::string& reply, int& row, int& col) {
  if (reply.size() < 6 || reply.compare(0, 2, "\x1b[") != 0 || reply.back() != 'R') return false;
  int values[2] = {0, 0};
  int index = 0;
  bool digits = false;
  for (std::size_t i = 2; i + 1 < reply.size(); ++i) {
    const char c = reply[i];
    if (c >= '0' && c <= '9') {
      values[index] = std::min(values[index] * 10 + (c - '0'), 100000);
      digits = true;
    } else if (c == ';' && index == 0 && digits) {
      index = 1;
      digits = false;
    } else {
      return false;
    }
  }
  if (index != 1 || !digits) return false;
  row = values[0];
  col = values[1];
  return true;
}

std::string CursorTo(int row, int col) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

std::string EnvOrEmpty(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

std::unique_ptr<Terminal> Terminal::Open(std::string& why) {
  if (g_terminal_open) {
    why = "already open";
    return nullptr;
  }
  std::setlocale(LC_CTYPE, "");
  const Charset charset =
      std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0 ? Charset::kUnicode : Charset::kAscii;

  const int fd = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    why = std::strerror(errno);
    return nullptr;
  }
  termios saved{};
  int wake[2];
  if (tcgetattr(fd, &saved) != 0 || pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    why = std::strerror(errno);
    close(fd);
    return nullptr;
  }
  g_wake_read = wake[0];
  g_wake_write = wake[1];

  std::unique_ptr<Terminal> terminal(new Terminal(fd, saved, charset));
  terminal->InstallSignalHandlers();
  terminal->EnterMode(terminal->raw_);
  return terminal;
}

Terminal::Terminal(int fd, const termios& saved, Charset charset)
    : fd_(fd), saved_(saved), raw_(RawModeFrom(saved)), renderer_(charset) {
  g_terminal_open = true;
  g_tty_fd = fd;
  g_saved_mode = saved;
  g_program_mode = raw_;
}

Terminal::~Terminal() {
  // The screen may be gone by now: the modes only, no last frame.
  RestoreModes();
  close(fd_);
  close(g_wake_read);
  close(g_wake_write);
  g_tty_fd = g_wake_read = g_wake_write = -1;
  g_terminal_open = false;
}

void Terminal::InstallSignalHandlers() {
  SetSignalStack();
  for (std::size_t i = 0; i < kHandledCount; ++i) {
    InstallHandler(kHandledSignals[i], &g_previous_actions[i]);
  }
}

void Terminal::RemoveSignalHandlers() {
  for (std::size_t i = 0; i < kHandledCount; ++i) {
    sigaction(kHandledSignals[i].number, &g_previous_actions[i], nullptr);
  }
}

void Terminal::EnterMode(const termios& mode) {
  {
    SignalsBlocked blocked;
    g_program_mode = mode;
    g_mode_wanted = 1;
    g_mode_active = 1;
  }
  // TCSADRAIN: what we wrote goes out in the old mode first, and keys
  // already typed stay queued (TCSAFLUSH would throw them away).
  SetModeRetrying(fd_, TCSADRAIN, mode);
}

void Terminal::RestoreModes() {
  if (restored_) return;
  restored_ = true;
  {
    SignalsBlocked blocked;
    g_mode_wanted = 0;
    g_mode_active = 0;
  }
  if (!gone_) {
    const std::string_view restore(kRestoreSequence, sizeof kRestoreSequence - 1);
    try {
      WriteAll(restore);
    } catch (const Failure&) {
      // Gone while saying goodbye: the settings below still matter.
    }
  }
  // TCSADRAIN, not TCSAFLUSH: keys typed after the last one we read belong
  // to the shell and must reach it. A terminal that is gone cannot drain.
  SetModeRetrying(fd_, gone_ ? TCSANOW : TCSADRAIN, saved_);
  RemoveSignalHandlers();
}

void Terminal::Start(Screen& screen, KeyQueue& keys) {
  const WindowSize size = Size();
  renderer_.Resize(size.columns, size.rows);

  // Without an answer the cursor is taken to be where a shell leaves it
  // after a command line: column 1 of the last row.
  int row = size.rows;
  int col = 1;
  const auto replies = Query(
      "\x1b[6n",
      [](const std::vector<std::string>& got) {
        int r, c;
        return std::any_of(got.begin(), got.end(),
                           [&](const std::string& reply) { return ParseCursorReport(reply, r, c); });
      },
      kCursorQueryMs, keys);
  for (const std::string& reply : replies) {
    if (ParseCursorReport(reply, row, col)) break;
  }
  row = std::clamp(row, 1, size.rows);

  // The title begins at column 1, below what the shell shows, within the
  // screen's 25 rows: lower down, the shell's lines scroll up to make room.
  int start = col > 1 ? row + 1 : row;
  const int lowest = std::min(size.rows, kRows);
  const int scroll = std::max(0, start - lowest);
  if (scroll > 0) {
    WriteAll(CursorTo(size.rows, 1) + std::string(static_cast<std::size_t>(scroll), '\n'));
    start -= scroll;
  }
  renderer_.ForgetTerminalState();
  screen.SetCursor(start - 1, 0);
}

void Terminal::Restore() {
  if (restored_) return;
  if (!gone_ && last_screen_ != nullptr) {
    try {
      Present(*last_screen_);
    } catch (const Failure&) {
      // The terminal went away at the very end; restore what can be.
    }
  }
  RestoreModes();
}

bool Terminal::IsStandardInput() const {
  // /dev/tty is a device of its own (5,0), not the terminal behind it; but
  // only the controlling terminal has a foreground process group for us.
  return isatty(0) == 1 && tcgetpgrp(0) != -1;
}

void Terminal::Present(const Screen& screen) {
  last_screen_ = &screen;
  LeaveLineMode();
  // Once the terminal is gone there is nobody to show anything to; the
  // failure that reported it is already on its way up.
  if (gone_ || restored_) return;
  if (picture_) {
    // The picture covers the text screen; the renderer's copy is stale once
    // it goes, and the viewer invalidates it then.
    if (TakeSignalEvents()) picture_();
    return;
  }
  TakeSignalEvents();
  echoed_ = false;
  frame_.clear();
  renderer_.Render(screen, frame_);
  WriteAll(frame_);
}

void Terminal::ReadInput(int timeout_ms, KeyQueue& keys) {
  CheckGone();
  if (line_mode_ && timeout_ms == 0) {
    // Standard input is being typed on this terminal: what waits there is
    // its next line, not keys.
    TakeSignalEvents();
    return;
  }
  LeaveLineMode();
  const std::size_t before = keys.size();
  const bool unlimited = timeout_ms < 0;
  const auto deadline = DeadlineAfter(timeout_ms);
  for (;;) {
    Pump(MillisecondsLeft(deadline, unlimited), keys, nullptr);
    if (keys.size() > before || break_) return;
    if (!unlimited && MillisecondsLeft(deadline, false) == 0) return;
  }
}

bool Terminal::TakeBreak() {
  if (g_interrupted) {
    g_interrupted = 0;
    break_ = true;
  }
  return std::exchange(break_, false);
}

void Terminal::Sleep(int ms, KeyQueue& keys) {
  CheckGone();
  LeaveLineMode();
  const auto deadline = DeadlineAfter(ms);
  do {
    Pump(MillisecondsLeft(deadline, false), keys, nullptr);
  } while (MillisecondsLeft(deadline, false) > 0);
}

void Terminal::WriteRaw(std::string_view bytes) {
  CheckGone();
  LeaveLineMode();
  WriteAll(bytes);
  renderer_.ForgetTerminalState();
}

std::vector<std::string> Terminal::Query(
    std::string_view query, const std::function<bool(const std::vector<std::string>&)>& done,
    int timeout_ms, KeyQueue& keys) {
  CheckGone();
  LeaveLineMode();
  WriteAll(query);
  std::vector<std::string> replies;
  const auto deadline = DeadlineAfter(timeout_ms);
  for (;;) {
    const std::size_t had = replies.size();
    Pump(MillisecondsLeft(deadline, false), keys, &replies);
    if (replies.size() != had && done(replies)) break;
    if (MillisecondsLeft(deadline, false) == 0) break;
  }
  return replies;
}

WindowSize Terminal::Size() {
  WindowSize size;
  winsize ws{};
  if (ioctl(fd_, TIOCGWINSZ, &ws) == 0) {
    // A terminal that reports no size (some serial lines, a fresh pty) gets
    // the PC's own.
    if (ws.ws_col > 0) size.columns = ws.ws_col;
    if (ws.ws_row > 0) size.rows = ws.ws_row;
    size.width_px = ws.ws_xpixel;
    size.height_px = ws.ws_ypixel;
  }
  return size;
}

void Terminal::InvalidateScreen() { renderer_.Invalidate(); }

void Terminal::SetPicture(std::function<void()> redraw) { picture_ = std::move(redraw); }

std::string Terminal::TermName() { return EnvOrEmpty("TERM"); }
std::string Terminal::ColorTerm() { return EnvOrEmpty("COLORTERM"); }

void Terminal::BeginRead() {
  CheckGone();
  if (line_mode_) return;
  // The prompt must be on screen before the kernel echoes at the cursor;
  // but between the lines of one input the cursor stays where the echo left
  // it, so typed lines pile up below each other as they did on DOS.
  if (last_screen_ != nullptr && !echoed_) Present(*last_screen_);
  EnterMode(LineModeFrom(raw_, saved_));
  line_mode_ = true;
}

void Terminal::EndRead() {
  // Line input stays on until the program next waits for a key: lines typed
  // or pasted ahead wait in the kernel for the next read, where raw mode
  // would hand them to us as keys.
  echoed_ = true;
}

void Terminal::LeaveLineMode() {
  if (!line_mode_) return;
  line_mode_ = false;
  EnterMode(raw_);
  // The echo changed the terminal behind the screen model's back.
  renderer_.Invalidate();
}

void Terminal::Pump(int wait_ms, KeyQueue& keys, std::vector<std::string>* replies) {
  CheckGone();
  if (TakeSignalEvents()) Redraw();

  int timeout = wait_ms;
  if (decoder_.pending()) {
    const int left = std::max(0, KeyDecoder::kEscapeTimeoutMs - MillisecondsSince(last_byte_));
    timeout = timeout < 0 ? left : std::min(timeout, left);
  }
  pollfd fds[2] = {{fd_, POLLIN, 0}, {g_wake_read, POLLIN, 0}};
  const int ready = poll(fds, 2, timeout);
  if (ready < 0 && errno != EINTR) Gone();
  if (ready > 0) {
    if (fds[1].revents & POLLIN) {
      char drain[64];
      while (read(g_wake_read, drain, sizeof drain) > 0) {
      }
    }
    if (fds[0].revents & (POLLERR | POLLNVAL)) Gone();
    if (fds[0].revents & (POLLIN | POLLHUP)) {
      std::uint8_t block[4096];
      const ssize_t n = read(fd_, block, sizeof block);
      if (n > 0) {
        last_byte_ = Clock::now();
        decoder_.Feed(block, static_cast<std::size_t>(n), inputs_);
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        // Readable yet nothing to read: the other end hung up.
        Gone();
      }
    }
  }
  if (decoder_.pending() && MillisecondsSince(last_byte_) >= KeyDecoder::kEscapeTimeoutMs) {
    decoder_.Timeout(inputs_);
  }
  Dispatch(inputs_, keys, replies);
  if (TakeSignalEvents()) Redraw();
}

void Terminal::Redraw() {
  if (picture_) {
    picture_();
  } else if (last_screen_ != nullptr) {
    Present(*last_screen_);
  }
}

void Terminal::Dispatch(std::vector<Input>& inputs, KeyQueue& keys,
                        std::vector<std::string>* replies) {
  for (Input& input : inputs) {
    switch (input.kind) {
      case Input::Kind::kKey:
        keys.push_back(input.code);
        break;
      case Input::Kind::kBreak:
        break_ = true;
        break;
      case Input::Kind::kReply:
        // A reply outside a query answers a question that timed out: dropped.
        if (replies != nullptr) replies->push_back(std::move(input.reply));
        break;
    }
  }
  inputs.clear();
}

bool Terminal::TakeSignalEvents() {
  bool redraw = false;
  if (g_interrupted) {
    g_interrupted = 0;
    break_ = true;
  }
  if (g_resized) {
    g_resized = 0;
    const WindowSize size = Size();
    renderer_.Resize(size.columns, size.rows);
    // Even at the size we knew, the window may have been narrower or
    // shorter meanwhile and lost what lay beyond: draw it all again.
    renderer_.Invalidate();
    redraw = true;
  }
  if (g_continued) {
    g_continued = 0;
    renderer_.Invalidate();
    redraw = true;
  }
  return redraw;
}

void Terminal::WriteAll(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd out{fd_, POLLOUT, 0};
      const int ready = poll(&out, 1, -1);
      if (ready < 0 && errno == EINTR) continue;
      if (ready > 0 && !(out.revents & (POLLERR | POLLHUP | POLLNVAL))) continue;
    }
    Gone();
  }
}

void Terminal::Gone() {
  gone_ = true;
  RestoreModes();
  throw Failure(kGeneralFailure);
}

void Terminal::CheckGone() const {
  if (gone_) throw Failure(kGeneralFailure);
}

}  // namespace qp
