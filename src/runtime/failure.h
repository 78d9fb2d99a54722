// The one failure type of the program.
//
// DOS programs ended on the first failed file or console operation with a
// "Runtime error NNN at SSSS:OOOO." line; we keep that policy. Any statement
// that fails throws a Failure carrying the DOS error number and the place it
// was thrown from; only the main block catches it, writes the report and
// exits with the number. Ctrl-Break travels the same way (status 255, no
// report, "^C" instead).
#pragma once

#include <cstdint>
#include <exception>
#include <span>
#include <string>

namespace qp {

// DOS and runtime error numbers the program can end with.
enum DosError : int {
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kNotEnoughMemory = 8,    // the system gives no more (a limit such as ulimit -v)
  kInvalidData = 13,       // a file is not in the format it is read as
  kNotSupported = 50,      // asked of a build that lacks it (no PNG support)
  kDiskReadPastEnd = 100,  // a lump ends before a byte that must be read
  kDiskWriteError = 101,   // the disk cannot take a write in full
  kFileNotOpen = 103,
  kInvalidNumber = 106,
  kWriteProtected = 150,
  kDriveNotReady = 152,
  kReadFault = 161,
  kGeneralFailure = 162,
  kBreakStatus = 255,  // exit status after Ctrl-Break
};

// The statement a failure comes from. std::source_location would do, but
// clang 14 with this standard library lacks it (the fuzz build uses clang);
// the builtins it rests on are there in both compilers.
class Where {
 public:
  static constexpr Where current(const char* file = __builtin_FILE(),
                                 unsigned line = __builtin_LINE()) noexcept {
    return Where(file, line);
  }
  constexpr const char* file_name() const noexcept { return file_; }
  constexpr unsigned line() const noexcept { return line_; }
  // One statement is one place (the same file name may be two copies of
  // the text; then two equal places merely count as two).
  friend constexpr bool operator==(const Where& a, const Where& b) noexcept {
    return a.line_ == b.line_ && a.file_ == b.file_;
  }

 private:
  constexpr Where(const char* file, unsigned line) : file_(file), line_(line) {}
  const char* file_;
  unsigned line_;
};

// Where a failure was raised: the "SSSS:OOOO" of the report. The first half
// is a number for the source unit, the second the line in it (below 1000h),
// with the menu operation it happened in above the line (0 outside one): so
// every failing statement of every operation has its own location, even in
// code the operations share, and the same from build to build.
struct Location {
  std::uint16_t unit = 0;
  std::uint16_t line = 0;
};

// Unit number of a source file (by its base name); stable across builds.
// Two sources of one build must never share one, or two failing statements
// could share a location (the tests check it against the sources).
std::uint16_t UnitNumber(const char* file_name);

// The units whose numbers are fixed rather than drawn from the name.
struct KnownUnit {
  const char* base_name;
  std::uint16_t number;
};
std::span<const KnownUnit> KnownUnits();
Location LocationOf(const Where& where);

class Failure : public std::exception {
 public:
  // kBreakStatus is Ctrl-Break (a file call it ended), not an error number.
  explicit Failure(int code, Where where = Where::current());
  // With what went wrong in plain words, for a report that names the file:
  // "line 4: expected three numbers 0..255". Empty: the number says it all.
  Failure(int code, std::string message, Where where = Where::current());

  // Ctrl-Break: ends the program with status 255 and "^C" instead of a report.
  static Failure Break();

  // The same failure, its location naming menu operation `number` (1..15).
  Failure InOperation(int number) const;

  // The same failure, about `subject` (the file, the PAK entry or the
  // option it concerns, as the command line names it) unless it already
  // says what it is about: the nearest knows best.
  Failure About(std::string subject) const;
  // The same failure, told without a DOS number: for what no DOS error
  // describes (no terminal to show a picture in); the code is the status.
  Failure Unnumbered() const;

  int code() const { return code_; }
  Location location() const { return location_; }
  bool is_break() const { return is_break_; }
  const std::string& message() const { return message_; }
  const std::string& subject() const { return subject_; }
  bool numbered() const { return numbered_; }
  const char* what() const noexcept override;

 private:
  Failure() = default;
  int code_ = 0;
  Location location_{};
  bool is_break_ = false;
  bool numbered_ = true;
  std::string message_;
  std::string subject_;
  mutable std::string what_;
};

// "Runtime error 002 at 0003:0041." (no line end; the caller writes it).
std::string RuntimeErrorReport(const Failure& failure);

}  // namespace qp
