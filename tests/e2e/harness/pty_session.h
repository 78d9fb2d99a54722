// Runs a program in a pseudo-terminal of its own and reads its screen back
// through a real terminal emulator (libvterm), as a user would see it.
//
// The emulator also answers the program's queries (cursor position, device
// attributes) through the pty, so start-up code that asks the terminal gets
// a real reply unless the session is told to stay silent.
//
// Rows and columns are 0-based everywhere (row 0 is the top row).
// Every wait takes a timeout; on timeout the screen is printed to stderr.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace qp::e2e {

using Millis = std::chrono::milliseconds;

// Generous: the same tests run in a sanitizer build on a busy machine.
constexpr Millis kDefaultTimeout{5000};

// Cell colours as the terminal holds them: 0..255 for an indexed colour
// (0..15 are the ANSI colours, SGR 30-37 give 0..7, SGR 90-97 give 8..15).
constexpr int kDefaultColour = -1;  // SGR 39: the terminal's own foreground
constexpr int kRgbColour = -2;      // a 24-bit colour

struct CellInfo {
  std::string text = " ";  // UTF-8; a blank for a cell nothing was written to
  int fg = kDefaultColour;
  int bg = kDefaultColour;   // kDefaultColour: the terminal's own background
  std::uint32_t fg_rgb = 0;  // 0xRRGGBB when fg is kRgbColour
  std::uint32_t bg_rgb = 0;
  bool bold = false;
};

struct CursorPosition {
  int row = 0;
  int col = 0;
  bool operator==(const CursorPosition&) const = default;
};

enum class StdinKind {
  kTerminal,  // the pty, like the other two standard streams
  kNull,      // /dev/null
  kPipe,      // a pipe the test writes with WriteStdin / CloseStdin
};

struct PtyOptions {
  std::string program;            // empty: the program under test (QP_PROGRAM)
  std::vector<std::string> args;  // argv[1..]
  std::string working_dir;        // empty: the test's own working folder
  int columns = 80;
  int rows = 25;
  int width_px = 0;  // window size in pixels, as TIOCGWINSZ reports it
  int height_px = 0;
  // On top of the defaults (TERM=xterm-256color, LANG=LC_ALL=C.UTF-8, PATH,
  // HOME and the sanitizer options of the test): a value sets, nullopt unsets.
  std::map<std::string, std::optional<std::string>> env;
  StdinKind stdin_kind = StdinKind::kTerminal;
  // false: the emulator's replies to queries are dropped, as on a terminal
  // that does not understand them.
  bool answer_queries = true;
  // false: only the cursor position reports are dropped, as on a terminal
  // that answers the other queries but not that one.
  bool answer_cursor_queries = true;
  // What the terminal answers beyond the emulator: whenever the program
  // sends `first`, `second` goes back at once, before whatever the emulator
  // answers to the same bytes (a background colour, a name, a graphics OK).
  std::vector<std::pair<std::string, std::string>> peer_answers;
  // Lines the "shell" showed before the program starts; each is followed by
  // CR LF, so the cursor starts at column 0 of row pre_lines.size().
  std::vector<std::string> pre_lines;
  // Runs in the child after fork, just before exec (e.g. setrlimit). Only
  // async-signal-safe calls: the parent may have other threads.
  std::function<void()> child_setup;
};

struct ExitStatus {
  int code = 0;    // exit status when signal == 0
  int signal = 0;  // the signal that ended the process, 0 if it exited
  bool Exited(int status) const { return signal == 0 && code == status; }
  bool KilledBy(int sig) const { return signal == sig; }
  std::string ToString() const;
};

class PtySession {
 public:
  explicit PtySession(PtyOptions options = {});
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Raw bytes as typed: "1", "\x1b", "\r", "\x03", "\x1b[A", UTF-8 text.
  void SendKeys(std::string_view bytes);
  // Only with StdinKind::kPipe.
  void WriteStdin(std::string_view bytes);
  void CloseStdin();

  // Until some row contains `text` (UTF-8).
  bool WaitForText(std::string_view text, Millis timeout = kDefaultTimeout);
  // Until row `row` reads exactly `text` (trailing blanks ignored).
  bool WaitForRow(int row, std::string_view text, Millis timeout = kDefaultTimeout);
  // Until `done` holds; `what` names the wait in the timeout message. `done`
  // may call the session's readers (Row, Cell, ...).
  bool WaitFor(const std::function<bool(const PtySession&)>& done, std::string_view what,
               Millis timeout = kDefaultTimeout);
  // Until the program has sent nothing for `quiet`, counted from this call
  // at the earliest.
  bool WaitForQuiet(Millis quiet, Millis timeout = kDefaultTimeout);
  // The program's end; everything it wrote before is on the screen when
  // this returns. nullopt on timeout (the program keeps running).
  std::optional<ExitStatus> WaitForExit(Millis timeout = kDefaultTimeout);
  // Without waiting: the status if the program has ended.
  std::optional<ExitStatus> Status();

  // UTF-8 text of a row, trailing blanks removed.
  std::string Row(int row) const;
  std::vector<std::string> Rows() const;
  CellInfo Cell(int row, int col) const;
  CursorPosition CursorPos() const;
  bool CursorVisible() const;
  // Whether the terminal's current pen is the default one (no colour, bold,
  // underline, reverse, blink, italic): the state the next program inherits.
  bool PenIsDefault() const;
  // Lines scrolled off the top, oldest first.
  std::vector<std::string> Scrollback() const;
  // All rows numbered, and the cursor: for failure messages.
  std::string Screen() const;

  // Bytes the program sent to the terminal since start or the last reset,
  // and the bytes themselves (images the emulator ignores are in here too).
  std::size_t BytesReceived() const;
  std::string Output() const;
  void ResetBytesReceived();

  void Kill(int signal);
  pid_t Pid() const { return pid_; }
  int columns() const { return columns_; }
  int rows() const { return rows_; }
  // New window size: the emulator follows and the program gets SIGWINCH.
  void Resize(int columns, int rows);

  // The pty's settings as the program found them, and as they are now (after
  // the program ended: what it left behind for the shell).
  const termios& TermiosBeforeStart() const { return termios_before_; }
  termios TermiosNow() const;
  termios TermiosAfterExit() const { return TermiosNow(); }

 private:
  struct Emulator;

  void Spawn(const PtyOptions& options);
  void ReadLoop();
  void Feed(const char* bytes, std::size_t length);
  void AnswerAsPeer(const char* bytes, std::size_t length);
  void WriteAll(int fd, std::string_view bytes);
  bool Drain(Millis timeout);
  void PrintTimeout(std::string_view what) const;

  int master_ = -1;
  int slave_ = -1;  // kept open so the pty outlives the program
  int stdin_pipe_ = -1;
  pid_t pid_ = -1;
  std::optional<ExitStatus> status_;
  int columns_;
  int rows_;
  termios termios_before_{};

  mutable std::recursive_mutex mutex_;
  std::condition_variable_any changed_;
  std::unique_ptr<Emulator> emulator_;
  std::size_t bytes_received_ = 0;
  std::string output_;
  std::vector<std::pair<std::string, std::string>> peer_answers_;
  std::string peer_tail_;  // the end of the output, for a question cut in two
  std::chrono::steady_clock::time_point last_byte_;
  std::uint64_t idle_polls_ = 0;  // reads that found nothing waiting
  bool stop_ = false;
  std::thread reader_;
};

// The difference between two terminal settings in words ("" when equal):
// input, output, control and local flags and every control character.
std::string TermiosDifference(const termios& before, const termios& after);

// The program run with no terminal at all: a new session without a
// controlling tty, stdin from /dev/null, stdout and stderr captured.
struct DetachedRun {
  std::optional<ExitStatus> status;  // nullopt: killed after the timeout
  std::string out;
  std::string err;
};
DetachedRun RunWithoutTerminal(const std::string& working_dir, const std::string& program = {},
                               const std::vector<std::string>& args = {},
                               Millis timeout = kDefaultTimeout);

// The program under test.
std::string ProgramPath();

}  // namespace qp::e2e
