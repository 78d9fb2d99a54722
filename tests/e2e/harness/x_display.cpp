/*
 * Runs an X server and other programs as child processes, types into their ttys and reads back
 * window sizes and pixels. Run carries the shell tools: TerminalWindow, Resize and Shoot each
 * build a command line with DISPLAY set and use its output or exit status. StartXvfb yields the
 * display string those calls take, while the Child it fills in keeps the server alive. Poll is the
 * wait loop under Child::Exited and WaitForLine. The tty functions open the device by path on each
 * call and keep nothing between calls.
 */
#include "e2e/harness/x_display.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace qp::e2e {

using Clock = std::chrono::steady_clock;

std::string Run(const std::string& command, int* status) {
  std::string out;
  FILE* pipe = popen(("timeout 20 " + command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[65536];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int rc = pclose(pipe);
  // A shell ended by a signal has no exit code, so it is reported as -1.
  if (status != nullptr) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

bool Have(const std::string& program) {
  int status = 0;
  // `command` is a shell builtin, which timeout cannot execute itself, hence the inner sh.
  Run("sh -c 'command -v " + program + "'", &status);
  return status == 0;
}

bool Poll(const std::function<bool()>& done, Millis timeout) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(Millis(50));
  }
  // One last check, so a condition that came true during the final sleep still counts, and a zero
  // timeout still tests once.
  return done();
}

Child::Child(std::vector<std::string> argv, const std::string& display, int keep_fd,
             const std::vector<std::string>& env) {
  pid_ = fork();
  if (pid_ == 0) {
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    // putenv keeps the pointer instead of copying; the strings stay alive here until execvp
    // replaces the process.
    for (const std::string& assignment : env) putenv(const_cast<char*>(assignment.c_str()));
    const int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    // Drops descriptors inherited from the test, such as the read end of StartXvfb's pipe. The
    // default keep_fd of -1 matches none.
    for (int fd = 3; fd < 256; ++fd) {
      if (fd != keep_fd) close(fd);
    }
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp fails. _exit skips the exit handlers and stdio buffers copied from
    // the parent.
    _exit(127);
  }
}

bool Child::Exited(Millis timeout) {
  return Poll(
      [&] {
        // Once reaped, the id may be reused by the system, so it is forgotten at once and Stop
        // cannot signal a stranger. A failed fork also leaves -1 and counts as exited.
        if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
        return pid_ <= 0;
      },
      timeout);
}

void Child::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  if (!Exited(Millis(2000))) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  pid_ = -1;
}

std::optional<std::string> StartXvfb(std::unique_ptr<Child>& server, const std::string& screen) {
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  server =
      std::make_unique<Child>(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]),
                                                       "-screen", "0", screen, "-nolisten", "tcp"},
                              "", fds[1]);
  // With the parent's write end closed, read returns 0 if the server dies before reporting,
  // instead of waiting out the deadline.
  close(fds[1]);
  std::string number;
  const auto deadline = Clock::now() + Millis(10000);
  // A blocking read would keep the loop from checking its deadline.
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  while (Clock::now() < deadline) {
    char ch;
    const ssize_t n = read(fds[0], &ch, 1);
    // The number ends with a newline: "99\n" becomes ":99".
    if (n == 1 && ch == '\n') break;
    if (n == 1) number += ch;
    if (n == 0) break;
    if (n < 0) std::this_thread::sleep_for(Millis(20));
  }
  close(fds[0]);
  if (number.empty()) return std::nullopt;
  return ":" + number;
}

bool TypeInto(const std::string& tty, std::string_view keys) {
  const int fd = open(tty.c_str(), O_RDWR | O_NOCTTY);
  if (fd < 0) return false;
  bool ok = true;
  // After the first refused character nothing more is typed.
  for (char ch : keys) ok = ok && ioctl(fd, TIOCSTI, &ch) == 0;
  close(fd);
  return ok;
}

bool InRawMode(const std::string& tty) {
  const int fd = open(tty.c_str(), O_RDWR | O_NOCTTY);
  if (fd < 0) return false;
  termios mode{};
  const bool raw = tcgetattr(fd, &mode) == 0 && (mode.c_lflag & ICANON) == 0;
  close(fd);
  return raw;
}

std::optional<TtySize> SizeOf(const std::string& tty) {
  const int fd = open(tty.c_str(), O_RDWR | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  winsize size{};
  const bool known = ioctl(fd, TIOCGWINSZ, &size) == 0;
  close(fd);
  if (!known) return std::nullopt;
  return TtySize{size.ws_col, size.ws_row, size.ws_xpixel, size.ws_ypixel};
}

std::optional<XWindow> TerminalWindow(const std::string& display) {
  const std::string xdotool = "env DISPLAY=" + display + " xdotool ";
  XWindow window;
  window.id = Run(xdotool + "search --onlyvisible --maxdepth 1 .");
  window.id = window.id.substr(0, window.id.find('\n'));
  if (window.id.empty()) return std::nullopt;
  const std::string geometry = Run(xdotool + "getwindowgeometry --shell " + window.id);
  // Without "WIDTH=" find gives npos; min turns that into the end of the string, where sscanf
  // matches nothing.
  if (std::sscanf(geometry.c_str() + std::min(geometry.find("WIDTH="), geometry.size()),
                  "WIDTH=%d\nHEIGHT=%d", &window.width, &window.height) != 2) {
    return std::nullopt;
  }
  return window;
}

bool Resize(const std::string& display, const XWindow& window, int width, int height) {
  // Run leaves status alone if the pipe cannot be opened, so -1 then reads as failure.
  int status = -1;
  Run("env DISPLAY=" + display + " xdotool windowsize " + window.id + " " + std::to_string(width) +
          " " + std::to_string(height),
      &status);
  return status == 0;
}

Screenshot Shoot(const std::string& display, const ScratchDir& dir) {
  Screenshot shot;
  const std::string png = dir.PathOf("shot.png");
  Run("env DISPLAY=" + display + " import -window root " + png);
  // A binary PPM: "P6 width height 255" and one space, then the pixels.
  const std::string ppm = Run("convert " + png + " -depth 8 ppm:-");
  int maximum = 0, header = 0;
  // %n stores the characters consumed but is not counted in the result, hence 3 and not 4.
  if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &shot.width, &shot.height, &maximum, &header) !=
          3 ||
      maximum != 255 || shot.width <= 0 || shot.height <= 0) {
    return {};
  }
  // For "P6\n1024 768\n255\n" header is 15, so the pixels start at 16 and must come to 1024 * 768
  // * 3 = 2359296 bytes.
  shot.rgb = ppm.substr(static_cast<std::size_t>(header) + 1);
  if (shot.rgb.size() != static_cast<std::size_t>(shot.width) * shot.height * 3) shot.rgb.clear();
  return shot;
}

Screenshot ShootSettled(const std::string& display, const ScratchDir& dir, Millis timeout) {
  const auto deadline = Clock::now() + timeout;
  Screenshot last = Shoot(display, dir);
  while (Clock::now() < deadline) {
    std::this_thread::sleep_for(Millis(300));
    Screenshot next = Shoot(display, dir);
    // Two failed shots are equal too, but empty ones never count as settled.
    if (!next.rgb.empty() && next.rgb == last.rgb) return next;
    last = std::move(next);
  }
  return {};
}

std::optional<Box> BoundingBox(const Screenshot& shot,
                               const std::function<bool(const Rgb&)>& wanted) {
  if (shot.rgb.empty()) return std::nullopt;
  std::optional<Box> box;
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      if (!wanted(shot.At(x, y))) continue;
      if (!box) {
        // The first hit makes a one-pixel box that later hits widen: (5, 2) then (3, 4) gives left
        // 3, top 2, right 5, bottom 4.
        box = Box{x, y, x, y};
        continue;
      }
      box->left = std::min(box->left, x);
      box->right = std::max(box->right, x);
      box->top = std::min(box->top, y);
      box->bottom = std::max(box->bottom, y);
    }
  }
  return box;
}

std::optional<std::string> WaitForLine(const ScratchDir& dir, const std::string& name) {
  std::string line;
  const bool there = Poll([&] {
    line = dir.Exists(name) ? dir.ReadFile(name) : "";
    // The closing newline shows that the line is complete; a partly written one keeps the poll
    // going.
    return !line.empty() && line.back() == '\n';
  });
  if (!there) return std::nullopt;
  line.pop_back();
  return line;
}

std::optional<std::string> WaitForTty(const ScratchDir& dir, const std::string& name) {
  return WaitForLine(dir, name);
}

}  // namespace qp::e2e
