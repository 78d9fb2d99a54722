// Real terminals for the end-to-end tests: commands with a time limit, an
// Xvfb of their own, terminal emulators as child processes, keys typed into
// a terminal's tty, and screenshots read back as pixels.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/harness/pty_session.h"
#include "palette/rgb.h"
#include "support/scratch_dir.h"

namespace qp::e2e {

// A command's standard output; the command gets a time limit of its own.
std::string Run(const std::string& command, int* status = nullptr);
// Whether a program is on the PATH.
bool Have(const std::string& program);
// Until `done` holds, checked every 50 ms.
bool Poll(const std::function<bool()>& done, Millis timeout = Millis(8000));

// A child process of the test, ended by its own id.
class Child {
 public:
  explicit Child(std::vector<std::string> argv, const std::string& display = "", int keep_fd = -1,
                 const std::vector<std::string>& env = {});
  ~Child() { Stop(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  bool Exited(Millis timeout);
  void Stop();

 private:
  pid_t pid_ = -1;
};

// An Xvfb of 1024x768 (or `screen`, "WxHxD") on a display number it picks
// itself.
std::optional<std::string> StartXvfb(std::unique_ptr<Child>& server,
                                     const std::string& screen = "1024x768x24");

// Keys typed into the terminal whose tty that is (TIOCSTI).
bool TypeInto(const std::string& tty, std::string_view keys);
bool InRawMode(const std::string& tty);

// A tty's window size: cells, and pixels as the terminal reports them.
struct TtySize {
  int columns = 0, rows = 0, width_px = 0, height_px = 0;
};
std::optional<TtySize> SizeOf(const std::string& tty);

// The terminal's window, the one top-level window of the display, with its
// outer size in pixels.
struct XWindow {
  std::string id;
  int width = 0, height = 0;
};
std::optional<XWindow> TerminalWindow(const std::string& display);
// The window made width x height pixels, as a tiling window manager makes
// it, whatever its cells (xdotool).
bool Resize(const std::string& display, const XWindow& window, int width, int height);

struct Screenshot {
  int width = 0, height = 0;
  std::string rgb;  // empty when the shot failed
  Rgb At(int x, int y) const {
    const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
    return {static_cast<std::uint8_t>(rgb[at]), static_cast<std::uint8_t>(rgb[at + 1]),
            static_cast<std::uint8_t>(rgb[at + 2])};
  }
};

// The whole screen of the display, whatever its size.
Screenshot Shoot(const std::string& display, const ScratchDir& dir);

// The screen once it has stopped changing: two shots a moment apart are the
// same. A terminal on a loaded machine may draw what it was given a second
// later; an empty shot when it never settles within the timeout.
Screenshot ShootSettled(const std::string& display, const ScratchDir& dir,
                        Millis timeout = Millis(10000));

struct Box {
  int left, top, right, bottom;  // inclusive
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
};

// The bounding box of the pixels for which `wanted` holds, if any.
std::optional<Box> BoundingBox(const Screenshot& shot,
                               const std::function<bool(const Rgb&)>& wanted);

// A line the shell command writes to a file in the folder (`echo ... >
// name`), without its line end, once it is whole: the shell makes the file
// before it writes, so a file that is there may still be empty.
std::optional<std::string> WaitForLine(const ScratchDir& dir, const std::string& name);

// A terminal started under Xvfb with a shell command, which first writes
// its tty's name to `tty` in the folder: the tty once it is there.
std::optional<std::string> WaitForTty(const ScratchDir& dir, const std::string& name = "tty");

}  // namespace qp::e2e
