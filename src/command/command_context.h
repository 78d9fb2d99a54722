// What a subcommand reaches the system through: its inputs and results by
// name, the terminal for the one subcommand that shows something, and the
// record of what a failure is about, for the one line that reports it.
//
// Results are whole or absent: CreateResult writes beside the target and
// FinishResult puts the result in place; a result never finished (a failure
// unwinding past it) leaves the target as it was.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "runtime/failure.h"
#include "runtime/file_system.h"
#include "runtime/files.h"
#include "runtime/random_access.h"

namespace qp {

struct Machine;

// The terminal, for a subcommand that draws: runs `show` on a machine over
// the process's terminal and puts the terminal back as it was on every way
// out (a failure in `show` is passed on after that). False, with the reason
// in `why`, when there is no terminal to open.
using TerminalRunner =
    std::function<bool(const std::function<void(Machine&)>& show, std::string& why)>;

// The status of a run that needed a terminal and found none, as the menu
// ends then: no DOS error.
inline constexpr int kNoTerminalStatus = 1;
// The status of a check that found what it looks for, as cmp ends on a
// difference: info --check finding a fault, diff finding a difference.
// (No failure has it: DOS error 1 is not one the program ends with.)
inline constexpr int kCheckFailedStatus = 1;

struct CommandHost {
  FileSystem& files;               // opened with kCommandLineFiles
  std::ostream& out;               // --help, --version
  std::ostream& err;               // the failure line, progress
  TerminalRunner run_on_terminal;  // null: never a terminal
  // The clock progress is timed by; null: the steady clock.
  std::function<std::chrono::steady_clock::time_point()> now;
  // Whether a lone argument naming a file shows it, as a file dropped on
  // the program (Windows, started from Explorer) is to be opened; and
  // whether this run is that.
  bool opens_dropped_files = false;
  bool viewing_dropped_file = false;
};

// A one-line indicator of how far the input has been read, on standard
// error when it is a terminal and the run has lasted half a second.
class Progress {
 public:
  using Clock = std::chrono::steady_clock;
  Progress(std::ostream& err, bool enabled, std::function<Clock::time_point()> now);
  // Counted in `unit`: bytes of the input, or files of a run over many.
  void Start(std::string name, std::optional<std::uint64_t> total, std::string unit = "bytes");
  void Advance(std::uint64_t bytes);
  // Removes the line, if one was shown.
  void Clear();

 private:
  void Show();

  std::ostream& err_;
  bool enabled_;
  std::function<Clock::time_point()> now_;
  std::string name_;
  std::optional<std::uint64_t> total_;
  std::string unit_;
  std::uint64_t done_ = 0;
  Clock::time_point start_;
  Clock::time_point last_shown_;
  std::size_t shown_width_ = 0;
};

class CommandContext {
 public:
  explicit CommandContext(CommandHost& host);

  // `name` as the user gave it ("-": standard input). Failures reading it
  // are reported as being about it.
  InputFile OpenInput(const std::string& name);
  // `name` for reading at any place (a PAK). A regular file is read in the
  // parts asked for, opened again to go back; standard input, a pipe or a
  // device is read whole first, as it cannot be read twice.
  std::unique_ptr<RandomAccess> OpenRandomAccess(const std::string& name);
  // `name` read whole, refused once it holds more than `cap` bytes: as
  // `too_much` says of it, before more than that is in memory.
  std::string ReadWhole(const std::string& name, std::uint64_t cap, const std::string& too_much);
  // A result that takes `name`'s place when finished ("-": standard
  // output). Refused with error 5 before anything is written when it is the
  // same file as one of `inputs`, under whatever name or link.
  OutputFile CreateResult(const std::string& name, std::initializer_list<std::string_view> inputs);
  // The input closed and the result put in place, in the menu's order.
  void Finish(InputFile& input, OutputFile& result);

  // Raises `code` as a failure about `subject`, said in `reason` (empty:
  // the usual words for the code).
  [[noreturn]] void Fail(int code, std::string subject, std::string reason = {},
                         Where where = Where::current());
  // Ends the run with `status` and the line "quakepal: REASON": for what no
  // DOS error describes (no terminal to show a picture in).
  [[noreturn]] void FailUnnumbered(int status, std::string reason, Where where = Where::current());
  // The exit status of a run that succeeded: 0, or what a check found
  // (kCheckFailedStatus), said on standard output alone.
  void set_status(int status) { status_ = status; }
  int status() const { return status_; }

  // Where reading the input has got to, for a refusal that names the byte.
  std::uint64_t BytesRead() const { return bytes_read_; }
  // Called by the input of this context on every read.
  void NoteRead(std::size_t n) { bytes_read_ += n; }

  CommandHost& host() { return host_; }
  Progress& progress() { return progress_; }

 private:
  CommandHost& host_;
  Progress progress_;
  int status_ = 0;
  std::uint64_t bytes_read_ = 0;
};

// Runs `work`: a failure in it that does not say what it is about (a
// number read from a file) is about `subject` (the file).
template <class Work>
auto About(const std::string& subject, Work&& work) -> decltype(work()) {
  try {
    return work();
  } catch (const Failure& failure) {
    throw failure.About(subject);
  }
}

// Up to `limit` bytes of `input` and one more if it has them, so that the
// caller knows it was cut there; room for `expected` of them made at once.
std::string ReadUpTo(InputFile& input, std::size_t limit, std::size_t expected = 0);

// How a name appears in messages: "-" as the stream it stands for.
std::string DisplayName(std::string_view name, StandardStream stream);

}  // namespace qp
