#include "platform/posix/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "console/escapes.h"
#include "platform/posix/signals.h"
#include "runtime/deadline.h"
#include "runtime/failure.h"

namespace qp {

namespace {

// How long the terminal gets to answer the start-up questions (where its
// cursor is, what it is). Only a terminal that answers neither the cursor
// query nor the device attributes at their end costs this, once at start.
constexpr int kCursorQueryMs = 300;
// The rest follows the cursor report at once, ending with the device
// attributes; that is awaited this long, so that it cannot end a later
// question early.
constexpr int kTrailingReplyMs = 50;
// The terminal outside a multiplexer, asked through it, answers after the
// multiplexer's own DA1: a round trip through its client, under a
// millisecond on one machine. tmux drops the question where its
// allow-passthrough is off: there this is waited out, once at start.
constexpr int kOuterReplyMs = 100;

int SetModeRetrying(int fd, int when, const termios& mode) {
  int result = 0;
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

bool HasCursorReport(const std::vector<std::string>& replies) {
  return std::any_of(replies.begin(), replies.end(), [](const std::string& reply) {
    return esc::ParseCursorReport(reply).has_value();
  });
}

std::string EnvOrEmpty(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

TerminalEnvironment ReadEnvironment() {
  TerminalEnvironment environment;
  environment.term = EnvOrEmpty("TERM");
  environment.in_tmux = std::getenv("TMUX") != nullptr;
  environment.in_screen = std::getenv("STY") != nullptr;
  environment.colour_term = EnvOrEmpty("COLORTERM");
  environment.colour_fg_bg = EnvOrEmpty("COLORFGBG");
  return environment;
}

// The locale's character set, as the terminal will show our text.
Charset LocaleCharset() {
  std::setlocale(LC_CTYPE, "");
  return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0 ? Charset::kUnicode : Charset::kAscii;
}

}  // namespace

std::unique_ptr<Terminal> Terminal::Open(std::string& why) {
  const Charset charset = LocaleCharset();
  const int fd = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    why = std::strerror(errno);
    return nullptr;
  }
  termios saved{};
  if (tcgetattr(fd, &saved) != 0) {
    why = std::strerror(errno);
    close(fd);
    return nullptr;
  }
  if (!ClaimSignalState(fd, saved, why)) {
    close(fd);
    return nullptr;
  }
  std::unique_ptr<Terminal> terminal(new Terminal(fd, saved, charset));
  InstallSignalHandlers();
  terminal->EnterMode(terminal->raw_);
  return terminal;
}

Terminal::Terminal(int fd, const termios& saved, Charset charset)
    : HostTerminal(charset), fd_(fd), saved_(saved), raw_(RawModeFrom(saved)) {}

Terminal::~Terminal() {
  // The screen may be gone by now: the modes only, no last frame.
  PutBackOnce();
  close(fd_);
  ReleaseSignalState();
}

void Terminal::EnterMode(const termios& mode) {
  SetProgramMode(mode);
  // TCSADRAIN: what we wrote goes out in the old mode first, and keys
  // already typed stay queued (TCSAFLUSH would throw them away).
  SetModeRetrying(fd_, TCSADRAIN, mode);
}

void Terminal::PutBack() {
  EndProgramMode();
  SetPictureRemoval({});
  if (!gone()) {
    // A picture still up (the viewer could not take it down) goes first.
    std::string restore = std::exchange(picture_removal_, {});
    restore += esc::kLeaveProgram;
    try {
      WriteAll(restore);
    } catch (const Failure&) {
      // Gone while saying goodbye: the settings below still matter.
    }
  }
  // TCSADRAIN, not TCSAFLUSH: keys typed after the last one we read belong
  // to the shell and must reach it. A terminal that is gone cannot drain.
  SetModeRetrying(fd_, gone() ? TCSANOW : TCSADRAIN, saved_);
  RemoveSignalHandlers();
}

void Terminal::Start(Screen& screen, KeyQueue& keys) {
  const WindowSize size = FitToWindow();

  // Without an answer the cursor is taken to be where a shell leaves it
  // after a command line: column 1 of the last row.
  int row = size.rows;
  int col = 1;
  // The cursor query first, the primary device attributes request last:
  // nearly every terminal answers that, so its reply says that no other
  // answer is coming.
  facts_ = TerminalFacts(ReadEnvironment());
  std::vector<std::string> replies = Query(
      facts_.StartupQuestions(),
      [](const std::vector<std::string>& got) {
        return HasCursorReport(got) || esc::HasDeviceAttributes(got);
      },
      kCursorQueryMs, keys);
  if (HasCursorReport(replies) && !esc::HasDeviceAttributes(replies)) {
    const std::vector<std::string> rest =
        Query("", esc::HasDeviceAttributes, kTrailingReplyMs, keys);
    replies.insert(replies.end(), rest.begin(), rest.end());
  }
  bool placed = false;
  for (const std::string& reply : replies) {
    std::optional<esc::CursorPosition> report;
    if (!placed) report = esc::ParseCursorReport(reply);
    if (report) {
      row = report->row;
      col = report->col;
      placed = true;
    } else {
      facts_.Take(reply);
    }
  }
  if (facts_.AwaitsOuterAnswer()) {
    for (const std::string& reply : Query("", esc::HasDeviceAttributes, kOuterReplyMs, keys)) {
      facts_.Take(reply);
    }
  }
  renderer_.UseBlackPaper(facts_.DrawsOnBlack());
  renderer_.UseLineDrawing(charset() == Charset::kAscii && facts_.HasLineDrawing());
  BeginScreenAt(row, col, size.rows, screen);
}

bool Terminal::IsStandardInput() const {
  // /dev/tty is a device of its own (5,0), not the terminal behind it; but
  // only the controlling terminal has a foreground process group for us.
  return isatty(0) == 1 && tcgetpgrp(0) != -1;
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

void Terminal::KeepPictureRemoval(std::string_view removal) {
  picture_removal_ = std::string(removal);
  SetPictureRemoval(picture_removal_);
}

void Terminal::WaitForInput(int wait_ms, bool) {
  int timeout = wait_ms;
  if (decoder_.pending()) {
    const int left = std::max(0, KeyDecoder::kEscapeTimeoutMs - last_byte_.elapsed_ms());
    timeout = timeout < 0 ? left : std::min(timeout, left);
  }
  pollfd fds[2] = {{fd_, POLLIN, 0}, {SignalWakeFd(), POLLIN, 0}};
  const int ready = poll(fds, 2, timeout);
  if (ready < 0 && errno != EINTR) Gone();
  if (ready > 0) {
    if (fds[1].revents & POLLIN) DrainSignalWake();
    if (fds[0].revents & (POLLERR | POLLNVAL)) Gone();
    if (fds[0].revents & (POLLIN | POLLHUP)) {
      std::uint8_t block[4096];
      const ssize_t n = read(fd_, block, sizeof block);
      if (n > 0) {
        last_byte_.Restart();
        decoder_.Feed(block, static_cast<std::size_t>(n), inputs_);
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        // Readable yet nothing to read: the other end hung up.
        Gone();
      }
    }
  }
  if (decoder_.pending() && last_byte_.elapsed_ms() >= KeyDecoder::kEscapeTimeoutMs) {
    decoder_.Timeout(inputs_);
  }
}

bool Terminal::TakeOutsideEvents() {
  bool redraw = false;
  if (TakeResizeSignal()) {
    Resized();
    redraw = true;
  }
  if (TakeContinueSignal()) {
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

}  // namespace qp
