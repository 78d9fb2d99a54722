/*
 * Starts a program on a new pty and keeps a libvterm screen in step with what it prints. A reader
 * thread takes bytes from the master and passes them to Feed, which updates the emulator and the
 * counters under mutex_ and then wakes the waits through changed_. The waits test their condition
 * under the same mutex, which is recursive so that the condition can call the locking readers.
 * Keys go straight to the master, and the emulator's replies take the same way back. An exit is
 * reaped first and the remaining output drained after it. RunWithoutTerminal stands apart and uses
 * temporary files instead of a pty.
 */
#include "e2e/harness/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace qp::e2e {

namespace {

using Clock = std::chrono::steady_clock;

// How long one read of the master waits before it counts as "nothing
// waiting"; short, because Drain and WaitForQuiet are built on it.
constexpr int kPollMillis = 10;

// Reads errno, so it must directly follow the call that failed.
[[noreturn]] void Fatal(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Encodes one code point in one to four bytes. U+2554 takes the third branch: 0xE0 | 2, 0x80 |
// 0x15, 0x80 | 0x14, which is E2 95 94.
void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// A cell's characters; a cell never written holds none and shows a blank.
// The right half of a wide character holds (uint32_t)-1 and adds nothing.
std::string CellText(const VTermScreenCell& cell) {
  // The blank keeps later text in its column when a row is joined from its cells.
  if (cell.chars[0] == 0) return " ";
  std::string text;
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
    if (cell.chars[i] == static_cast<std::uint32_t>(-1)) return "";
    AppendUtf8(text, cell.chars[i]);
  }
  return text;
}

// Row, PushLine and WaitForRow share this, so the text read and the text wanted lose their
// trailing blanks alike.
void TrimRight(std::string& text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
}

int ColourIndex(const VTermColor& colour, bool foreground) {
  // The default must be tested first: libvterm marks it with a flag on a colour that is also
  // indexed or RGB, so the later tests would match it too.
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    return kDefaultColour;
  }
  if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
  return kRgbColour;
}

// Variables the program under test may rely on, and nothing else from the
// test's own environment (a CI runner's TERM=dumb must not leak in).
std::vector<std::string> BuildEnvironment(
    const std::map<std::string, std::optional<std::string>>& overrides) {
  std::map<std::string, std::string> env = {
      {"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}};
  for (const char* name : {"PATH", "HOME", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) env[name] = value;
  }
  // Comes before the overrides, so a test can still unset PATH.
  if (env.find("PATH") == env.end()) env["PATH"] = "/usr/bin:/bin";
  for (const auto& [name, value] : overrides) {
    if (value) {
      env[name] = *value;
    } else {
      env.erase(name);
    }
  }
  std::vector<std::string> entries;
  for (const auto& [name, value] : env) entries.push_back(name + "=" + value);
  return entries;
}

// The pointers refer into `strings`, which must outlive them and stay unchanged until exec. The
// closing nullptr is the end mark execve needs.
std::vector<char*> PointersOf(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (auto& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Fills one of the two fields and leaves the other 0: an exit with 3 gives code 3 and signal 0, a
// SIGKILL gives code 0 and signal 9.
ExitStatus Decode(int wait_status) {
  ExitStatus status;
  if (WIFSIGNALED(wait_status)) {
    status.signal = WTERMSIG(wait_status);
  } else {
    status.code = WEXITSTATUS(wait_status);
  }
  return status;
}

// In the child between fork and exec: only async-signal-safe calls.
void WriteChildError(const char* what) {
  const char* reason = strerror(errno);  // glibc's table, no allocation
  (void)!write(2, what, strlen(what));
  (void)!write(2, ": ", 2);
  (void)!write(2, reason, strlen(reason));
  (void)!write(2, "\r\n", 2);
}

// Blocked and ignored signals survive exec, so without this the program would inherit them from
// the test runner. The calls for SIGKILL and SIGSTOP fail, which does no harm.
void ResetSignals() {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction deflt {};
  deflt.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &deflt, nullptr);
}

// Polls every 2 ms and reaps the child when it has ended. nullopt means the time ran out or
// waitpid failed; a child still running is neither killed nor reaped, which is left to the caller.
std::optional<ExitStatus> WaitChild(pid_t pid, Millis timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    int wait_status = 0;
    const pid_t done = waitpid(pid, &wait_status, WNOHANG);
    if (done == pid) return Decode(wait_status);
    if (done < 0 && errno != EINTR) return std::nullopt;
    if (Clock::now() >= deadline) return std::nullopt;
    usleep(2000);
  }
}

// "ESC [ row ; col R": libvterm hands each reply over whole.
bool IsCursorReport(std::string_view reply) {
  // The shortest report, ESC [ 1 ; 1 R, has six bytes.
  return reply.size() >= 6 && reply.substr(0, 2) == "\x1b[" && reply.back() == 'R';
}

}  // namespace

std::string ProgramPath() { return QP_PROGRAM; }

std::string ExitStatus::ToString() const {
  if (signal != 0) {
    return "killed by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
  }
  return "exit status " + std::to_string(code);
}

// libvterm and what the harness learns from its callbacks.
struct PtySession::Emulator {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  VTermState* state = nullptr;
  // libvterm keeps a pointer to this table, not a copy, so it has to live as long as the terminal.
  // Entries left null are callbacks not wanted.
  VTermScreenCallbacks callbacks{};
  bool cursor_visible = true;
  bool answer_queries = true;
  bool answer_cursor_queries = true;
  // Stays -1 until the constructor has spawned the program; until then Reply drops what it is
  // given.
  int master = -1;
  std::vector<std::string> scrollback;

  Emulator(int rows, int columns) {
    vt = vterm_new(rows, columns);
    vterm_set_utf8(vt, 1);
    // `this` is handed to libvterm as the user pointer, which is why an Emulator must not be
    // copied or moved.
    vterm_output_set_callback(vt, &Emulator::Reply, this);
    screen = vterm_obtain_screen(vt);
    state = vterm_obtain_state(vt);
    callbacks.settermprop = &Emulator::SetTermProp;
    callbacks.sb_pushline = &Emulator::PushLine;
    vterm_screen_set_callbacks(screen, &callbacks, this);
    vterm_screen_reset(screen, 1);
  }
  // Frees the screen and the state as well, since both belong to vt.
  ~Emulator() { vterm_free(vt); }
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  // The terminal's answers to queries go back to the program as input.
  static void Reply(const char* bytes, std::size_t length, void* user) {
    auto* self = static_cast<Emulator*>(user);
    if (!self->answer_queries || self->master < 0) return;
    if (!self->answer_cursor_queries && IsCursorReport(std::string_view(bytes, length))) return;
    // A write may take only part of the reply, so the rest is sent in further rounds. Other errors
    // drop the rest quietly.
    while (length > 0) {
      const ssize_t n = write(self->master, bytes, length);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      bytes += n;
      length -= static_cast<std::size_t>(n);
    }
  }

  // Returning 1 tells libvterm that the change is accepted, including for properties that are not
  // recorded here.
  static int SetTermProp(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<Emulator*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible = value->boolean;
    return 1;
  }

  // Called when a row scrolls off the top. The cells are turned into text at once, because the
  // array belongs to libvterm.
  static int PushLine(int cols, const VTermScreenCell* cells, void* user) {
    auto* self = static_cast<Emulator*>(user);
    std::string line;
    for (int c = 0; c < cols; ++c) line += CellText(cells[c]);
    TrimRight(line);
    self->scrollback.push_back(std::move(line));
    return 1;
  }
};

PtySession::PtySession(PtyOptions options) : columns_(options.columns), rows_(options.rows) {
  emulator_ = std::make_unique<Emulator>(rows_, columns_);
  emulator_->answer_queries = options.answer_queries;
  emulator_->answer_cursor_queries = options.answer_cursor_queries;
  peer_answers_ = options.peer_answers;
  // The lines go into the emulator alone, before the program exists, so they count neither in
  // BytesReceived nor in Output.
  for (const auto& line : options.pre_lines) {
    const std::string bytes = line + "\r\n";
    vterm_input_write(emulator_->vt, bytes.data(), bytes.size());
  }
  // The order matters: the fork comes before this session has a thread, and the reader starts last
  // because it uses master_, the emulator and last_byte_.
  Spawn(options);
  emulator_->master = master_;
  last_byte_ = Clock::now();
  reader_ = std::thread([this] { ReadLoop(); });
}

PtySession::~PtySession() {
  // With a status at hand the child is already reaped and its pid may belong to another process,
  // so it must not be signalled.
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    int ignored = 0;
    waitpid(pid_, &ignored, 0);
  }
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  // Joined without holding mutex_, which the reader needs to see stop_, and before the descriptors
  // close, so that it does not poll a closed or reused number.
  if (reader_.joinable()) reader_.join();
  if (stdin_pipe_ >= 0) close(stdin_pipe_);
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
}

void PtySession::Spawn(const PtyOptions& options) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) Fatal("posix_openpt");
  if (grantpt(master_) != 0 || unlockpt(master_) != 0) Fatal("grantpt");
  char name[128];
  if (ptsname_r(master_, name, sizeof name) != 0) Fatal("ptsname_r");

  struct winsize size {};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(columns_);
  size.ws_xpixel = static_cast<unsigned short>(options.width_px);
  size.ws_ypixel = static_cast<unsigned short>(options.height_px);
  // Set before the fork, so the program sees the right size from its first query.
  if (ioctl(master_, TIOCSWINSZ, &size) != 0) Fatal("TIOCSWINSZ");

  // Our own descriptor of the slave: the settings can be read after the
  // program is gone, and its output stays readable after it exits.
  slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) Fatal(std::string("open ") + name);
  // Taken before the fork, so it holds the settings from before the program could change them.
  if (tcgetattr(slave_, &termios_before_) != 0) Fatal("tcgetattr");

  int pipe_fds[2] = {-1, -1};
  // Close-on-exec keeps the child from holding the write end of its own stdin, which would prevent
  // end of file. The copy dup2 puts on descriptor 0 does not carry the flag and stays open.
  if (options.stdin_kind == StdinKind::kPipe && pipe2(pipe_fds, O_CLOEXEC) != 0) {
    Fatal("pipe2");
  }

  // Everything the child needs is built before fork.
  const std::string program = options.program.empty() ? ProgramPath() : options.program;
  std::vector<std::string> argv_strings{program};
  argv_strings.insert(argv_strings.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv = PointersOf(argv_strings);
  std::vector<std::string> env_strings = BuildEnvironment(options.env);
  std::vector<char*> envp = PointersOf(env_strings);
  const std::string& dir = options.working_dir;
  const StdinKind stdin_kind = options.stdin_kind;

  pid_ = fork();
  if (pid_ < 0) Fatal("fork");
  if (pid_ == 0) {
    ResetSignals();
    // A new session whose controlling terminal is the pty: the program's
    // /dev/tty is this terminal, not the one the tests run in.
    if (setsid() < 0) {
      WriteChildError("setsid");
      _exit(126);
    }
    const int tty = open(name, O_RDWR);
    if (tty < 0) {
      WriteChildError("open pty");
      _exit(126);
    }
    if (ioctl(tty, TIOCSCTTY, 0) != 0) {
      WriteChildError("TIOCSCTTY");
      _exit(126);
    }
    int in = tty;
    if (stdin_kind == StdinKind::kNull) in = open("/dev/null", O_RDONLY);
    if (stdin_kind == StdinKind::kPipe) in = pipe_fds[0];
    // stdout and stderr go to the pty for every kind of stdin. WriteChildError writes to
    // descriptor 2, so its text reaches the emulator once the last dup2 is done and the test's own
    // stderr before that.
    if (in < 0 || dup2(in, 0) < 0 || dup2(tty, 1) < 0 || dup2(tty, 2) < 0) {
      WriteChildError("dup2");
      _exit(126);
    }
    // A number up to 2 is itself a standard stream and must stay open.
    if (tty > 2) close(tty);
    if (!dir.empty() && chdir(dir.c_str()) != 0) {
      WriteChildError("chdir");
      _exit(126);
    }
    // Runs after the streams and the folder are set, so what it prints is on the pty and relative
    // paths start in working_dir.
    if (options.child_setup) options.child_setup();
    // PATH is not searched, and a relative program path counts from working_dir because chdir came
    // first.
    execve(program.c_str(), argv.data(), envp.data());
    WriteChildError("execve");
    // 127 stands for a failed exec and 126 for a failed step before it. _exit skips the exit
    // handlers and stream buffers copied from the test process.
    _exit(127);
  }
  // The parent's copy of the read end is closed, so the child's side holds the pipe open for
  // reading. Without a pipe stdin_pipe_ stays -1.
  if (pipe_fds[0] >= 0) close(pipe_fds[0]);
  stdin_pipe_ = pipe_fds[1];
}

// Runs on the reader thread until stop_ is set. poll and read are done without the mutex, so the
// test thread can read the screen while the program is silent; stop_ is noticed after one poll at
// the latest when no output comes.
void PtySession::ReadLoop() {
  char buffer[65536];
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stop_) return;
    }
    pollfd pfd{master_, POLLIN, 0};
    const int ready = poll(&pfd, 1, kPollMillis);
    if (ready < 0 && errno == EINTR) continue;
    if (ready > 0 && (pfd.revents & POLLIN)) {
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n > 0) {
        std::lock_guard lock(mutex_);
        Feed(buffer, static_cast<std::size_t>(n));
        changed_.notify_all();
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
    }
    if (ready != 0) {
      // Hang-up or an error: nothing more will come; do not spin.
      usleep(kPollMillis * 1000);
    }
    std::lock_guard lock(mutex_);
    // Drain waits for this count to rise. The notification also makes WaitForQuiet look at the
    // clock again, since silence by itself would wake nobody.
    ++idle_polls_;
    changed_.notify_all();
  }
}

// Searches the new bytes joined to the end of the earlier ones, so a question split between two
// reads is found. For "ABCD" arriving as "AB" and "CD", the tail is "AB", the window "ABCD", and
// the match ends at 4, beyond the tail's 2 bytes, so it is answered once.
void PtySession::AnswerAsPeer(const char* bytes, std::size_t length) {
  if (peer_answers_.empty() || master_ < 0) return;
  const std::string window = peer_tail_ + std::string(bytes, length);
  std::size_t longest = 0;
  for (const auto& [question, answer] : peer_answers_) {
    longest = std::max(longest, question.size());
    for (std::size_t at = window.find(question); at != std::string::npos;
         at = window.find(question, at + 1)) {
      // Asked in what just came, not already answered from the tail.
      if (at + question.size() > peer_tail_.size()) WriteAll(master_, answer);
    }
  }
  // One byte less than the longest question is enough to complete any that is cut. A shorter
  // question can still fit whole into the tail, which is why the test above compares the match's
  // end with the tail's size.
  const std::size_t keep = std::min(window.size(), longest > 0 ? longest - 1 : 0);
  peer_tail_ = window.substr(window.size() - keep);
}

// The caller must hold mutex_. The peer answers go first, so they reach the program before the
// replies vterm_input_write triggers.
void PtySession::Feed(const char* bytes, std::size_t length) {
  AnswerAsPeer(bytes, length);
  vterm_input_write(emulator_->vt, bytes, length);
  vterm_screen_flush_damage(emulator_->screen);
  bytes_received_ += length;
  output_.append(bytes, length);
  last_byte_ = Clock::now();
}

// Returns when everything is written, going on after partial writes, and throws on an error other
// than an interruption.
void PtySession::WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fatal("write");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// The bytes pass through the pty's line settings as typed keys do, so "\x03" raises SIGINT if the
// program has left signal keys on.
void PtySession::SendKeys(std::string_view bytes) { WriteAll(master_, bytes); }

void PtySession::WriteStdin(std::string_view bytes) {
  if (stdin_pipe_ < 0) throw std::logic_error("stdin is not a pipe");
  WriteAll(stdin_pipe_, bytes);
}

// Closing the write end gives the program end of file. The -1 makes a second call, and the
// destructor, leave the number alone.
void PtySession::CloseStdin() {
  if (stdin_pipe_ >= 0) close(stdin_pipe_);
  stdin_pipe_ = -1;
}

bool PtySession::WaitFor(const std::function<bool(const PtySession&)>& done, std::string_view what,
                         Millis timeout) {
  std::unique_lock lock(mutex_);
  // The condition is tested once before any waiting and again after each notification, with mutex_
  // held on the calling thread. Waiting releases one level of the lock, so do not call this with
  // mutex_ already held, or the reader stays locked out.
  if (changed_.wait_for(lock, timeout, [&] { return done(*this); })) {
    return true;
  }
  PrintTimeout(what);
  return false;
}

// Looks at one row at a time on the current screen: text that wraps onto the next row or has
// scrolled off is not found.
bool PtySession::WaitForText(std::string_view text, Millis timeout) {
  return WaitFor(
      [text](const PtySession& s) {
        for (const auto& row : s.Rows()) {
          if (row.find(text) != std::string::npos) return true;
        }
        return false;
      },
      "text \"" + std::string(text) + "\"", timeout);
}

bool PtySession::WaitForRow(int row, std::string_view text, Millis timeout) {
  std::string wanted(text);
  TrimRight(wanted);
  // Capturing `wanted` by reference is fine, as the wait ends before this function returns. A row
  // outside the screen reads as empty.
  return WaitFor([row, &wanted](const PtySession& s) { return s.Row(row) == wanted; },
                 "row " + std::to_string(row) + " = \"" + wanted + "\"", timeout);
}

bool PtySession::WaitForQuiet(Millis quiet, Millis timeout) {
  // Counted from now at the earliest: the program gets `quiet` to react to
  // whatever was just sent.
  const auto start = Clock::now();
  return WaitFor(
      [quiet, start](const PtySession& s) {
        // With a quiet of 200 ms and the last byte a second ago, this still waits 200 ms from the
        // call. The timeout has to be longer than `quiet` for the wait to succeed.
        return Clock::now() - std::max(s.last_byte_, start) >= quiet;
      },
      "quiet for " + std::to_string(quiet.count()) + " ms", timeout);
}

bool PtySession::Drain(Millis timeout) {
  std::unique_lock lock(mutex_);
  // A read that finds nothing after the program ended means every byte it
  // wrote has been fed to the emulator.
  const std::uint64_t seen = idle_polls_;
  // Waiting lets go of the mutex, which the reader needs to feed the rest and count an idle poll.
  return changed_.wait_for(lock, timeout, [&] { return idle_polls_ > seen; });
}

std::optional<ExitStatus> PtySession::WaitForExit(Millis timeout) {
  // A child can be reaped once, so later calls return the stored status.
  if (status_) return status_;
  const auto start = Clock::now();
  status_ = WaitChild(pid_, timeout);
  if (!status_) {
    PrintTimeout("the program to end");
    return std::nullopt;
  }
  const auto left = timeout - std::chrono::duration_cast<Millis>(Clock::now() - start);
  // Draining gets at least a second even if the exit used up the time: with 5000 ms and an end
  // after 4900, 100 are left but 1000 are allowed.
  Drain(std::max(left, Millis(1000)));
  return status_;
}

std::optional<ExitStatus> PtySession::Status() {
  if (!status_) {
    int wait_status = 0;
    // waitpid gives 0 while the program runs, so status_ stays empty and a later call asks again.
    if (waitpid(pid_, &wait_status, WNOHANG) == pid_) {
      status_ = Decode(wait_status);
      Drain(Millis(1000));
    }
  }
  return status_;
}

std::string PtySession::Row(int row) const {
  std::lock_guard lock(mutex_);
  std::string text;
  if (row < 0 || row >= rows_) return text;
  for (int col = 0; col < columns_; ++col) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(emulator_->screen, VTermPos{row, col}, &cell);
    text += CellText(cell);
  }
  TrimRight(text);
  return text;
}

std::vector<std::string> PtySession::Rows() const {
  // Held over the whole loop, so all rows come from the same moment; Row locks again, which the
  // recursive mutex permits.
  std::lock_guard lock(mutex_);
  std::vector<std::string> rows;
  for (int row = 0; row < rows_; ++row) rows.push_back(Row(row));
  return rows;
}

CellInfo PtySession::Cell(int row, int col) const {
  std::lock_guard lock(mutex_);
  CellInfo info;
  if (row < 0 || row >= rows_ || col < 0 || col >= columns_) return info;
  VTermScreenCell cell{};
  vterm_screen_get_cell(emulator_->screen, VTermPos{row, col}, &cell);
  info.text = CellText(cell);
  info.fg = ColourIndex(cell.fg, true);
  info.bg = ColourIndex(cell.bg, false);
  auto rgb = [](const VTermColor& colour) {
    // Packs red 0x12, green 0x34 and blue 0x56 as 0x123456. It is applied to RGB colours alone,
    // because an indexed colour has no such parts.
    return static_cast<std::uint32_t>(colour.rgb.red << 16 | colour.rgb.green << 8 |
                                      colour.rgb.blue);
  };
  if (info.fg == kRgbColour) info.fg_rgb = rgb(cell.fg);
  if (info.bg == kRgbColour) info.bg_rgb = rgb(cell.bg);
  info.bold = cell.attrs.bold != 0;
  return info;
}

CursorPosition PtySession::CursorPos() const {
  std::lock_guard lock(mutex_);
  VTermPos pos{};
  vterm_state_get_cursorpos(emulator_->state, &pos);
  return {pos.row, pos.col};
}

bool PtySession::CursorVisible() const {
  std::lock_guard lock(mutex_);
  return emulator_->cursor_visible;
}

// Asks for the pen that the next character would get, not for the colours of cells on the screen.
bool PtySession::PenIsDefault() const {
  std::lock_guard lock(mutex_);
  VTermValue value{};
  for (VTermAttr attr : {VTERM_ATTR_BOLD, VTERM_ATTR_ITALIC, VTERM_ATTR_BLINK, VTERM_ATTR_REVERSE,
                         VTERM_ATTR_STRIKE}) {
    vterm_state_get_penattr(emulator_->state, attr, &value);
    if (value.boolean) return false;
  }
  // Underline is a number, not a flag, since it has several styles; 0 means none.
  vterm_state_get_penattr(emulator_->state, VTERM_ATTR_UNDERLINE, &value);
  if (value.number != 0) return false;
  vterm_state_get_penattr(emulator_->state, VTERM_ATTR_FOREGROUND, &value);
  if (ColourIndex(value.color, true) != kDefaultColour) return false;
  vterm_state_get_penattr(emulator_->state, VTERM_ATTR_BACKGROUND, &value);
  return ColourIndex(value.color, false) == kDefaultColour;
}

std::vector<std::string> PtySession::Scrollback() const {
  std::lock_guard lock(mutex_);
  return emulator_->scrollback;
}

std::string PtySession::Screen() const {
  // Keeps the rows, the cursor and the byte count in one message consistent with each other.
  std::lock_guard lock(mutex_);
  std::ostringstream out;
  out << "screen " << columns_ << "x" << rows_ << ":\n";
  for (int row = 0; row < rows_; ++row) {
    char number[16];
    std::snprintf(number, sizeof number, "%2d", row);
    out << number << " |" << Row(row) << "\n";
  }
  const CursorPosition cursor = CursorPos();
  out << "cursor at row " << cursor.row << ", column " << cursor.col
      << (emulator_->cursor_visible ? " (visible)" : " (hidden)") << "; " << bytes_received_
      << " bytes received";
  if (status_) out << "; " << status_->ToString();
  out << "\n";
  return out.str();
}

void PtySession::PrintTimeout(std::string_view what) const {
  std::cerr << "timed out waiting for " << what << "\n" << Screen();
}

std::size_t PtySession::BytesReceived() const {
  std::lock_guard lock(mutex_);
  return bytes_received_;
}

std::string PtySession::Output() const {
  std::lock_guard lock(mutex_);
  return output_;
}

// The screen and peer_tail_ are left as they are, so a question cut in two by the reset is still
// answered.
void PtySession::ResetBytesReceived() {
  std::lock_guard lock(mutex_);
  bytes_received_ = 0;
  output_.clear();
}

void PtySession::Kill(int signal) {
  // Signals the process itself, not its group, and does nothing once the status is known, as the
  // pid may have been reused.
  if (pid_ > 0 && !status_) kill(pid_, signal);
}

void PtySession::Resize(int columns, int rows) {
  std::lock_guard lock(mutex_);
  columns_ = columns;
  rows_ = rows;
  // The emulator changes before the program hears of it, so the redraw that SIGWINCH sets off
  // meets the new size. The lock keeps Feed out in between.
  vterm_set_size(emulator_->vt, rows, columns);
  vterm_screen_flush_damage(emulator_->screen);
  // The pixel sizes are left at 0, whatever the session was started with.
  struct winsize size {};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  // The kernel sends SIGWINCH to the pty's foreground process group.
  if (ioctl(master_, TIOCSWINSZ, &size) != 0) Fatal("TIOCSWINSZ");
}

termios PtySession::TermiosNow() const {
  termios now{};
  // Works after the program's end because slave_ is still open.
  if (tcgetattr(slave_, &now) != 0) Fatal("tcgetattr");
  return now;
}

std::string TermiosDifference(const termios& before, const termios& after) {
  std::ostringstream out;
  auto flags = [&](const char* name, tcflag_t a, tcflag_t b) {
    if (a != b) {
      // The exclusive or shows which bits changed: 0x8a3b to 0x8a31 gives bits 0xa. std::hex stays
      // in force, so std::dec is needed for the decimal numbers of c_cc.
      out << name << " 0x" << std::hex << a << " -> 0x" << b << " (bits 0x" << (a ^ b) << ")"
          << std::dec << "; ";
    }
  };
  flags("c_iflag", before.c_iflag, after.c_iflag);
  flags("c_oflag", before.c_oflag, after.c_oflag);
  flags("c_cflag", before.c_cflag, after.c_cflag);
  flags("c_lflag", before.c_lflag, after.c_lflag);
  for (int i = 0; i < NCCS; ++i) {
    if (before.c_cc[i] != after.c_cc[i]) {
      out << "c_cc[" << i << "] " << int{before.c_cc[i]} << " -> " << int{after.c_cc[i]} << "; ";
    }
  }
  return out.str();
}

DetachedRun RunWithoutTerminal(const std::string& working_dir, const std::string& program,
                               const std::vector<std::string>& args, Millis timeout) {
  char out_name[] = "/tmp/qp-detached-out-XXXXXX";
  char err_name[] = "/tmp/qp-detached-err-XXXXXX";
  // Files take any amount of output without a reader, so the child cannot block on a full pipe
  // while the parent just waits for it.
  const int out_fd = mkostemp(out_name, O_CLOEXEC);
  const int err_fd = mkostemp(err_name, O_CLOEXEC);
  if (out_fd < 0 || err_fd < 0) Fatal("mkostemp");
  const std::string path = program.empty() ? ProgramPath() : program;
  std::vector<std::string> argv_strings{path};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv = PointersOf(argv_strings);
  std::vector<std::string> env_strings = BuildEnvironment({});
  std::vector<char*> envp = PointersOf(env_strings);

  const pid_t pid = fork();
  if (pid < 0) Fatal("fork");
  if (pid == 0) {
    ResetSignals();
    setsid();  // no controlling terminal: /dev/tty cannot be opened
    const int in = open("/dev/null", O_RDONLY);
    if (in < 0 || dup2(in, 0) < 0 || dup2(out_fd, 1) < 0 || dup2(err_fd, 2) < 0) {
      _exit(126);
    }
    if (!working_dir.empty() && chdir(working_dir.c_str()) != 0) _exit(126);
    execve(path.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  DetachedRun run;
  run.status = WaitChild(pid, timeout);
  // Killed and reaped before the files are read; status stays nullopt, and what was written until
  // then is still returned.
  if (!run.status) {
    kill(pid, SIGKILL);
    int ignored = 0;
    waitpid(pid, &ignored, 0);
  }
  auto slurp = [](int fd) {
    std::string text;
    char buffer[4096];
    // The child's descriptors share their file offset with these, so it stands at the end of the
    // output and must go back to the start.
    lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
      text.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return text;
  };
  run.out = slurp(out_fd);
  run.err = slurp(err_fd);
  unlink(out_name);
  unlink(err_name);
  return run;
}

}  // namespace qp::e2e
