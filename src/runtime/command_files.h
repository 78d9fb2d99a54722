// What the command line needs of the system's files, beside what the menu
// needs (file_system.h). A script names its files itself: names are used as
// given (the menu finds names ignoring case, as DOS did), inputs are only
// read (an installed palette is read-only), and a result replaces its
// target whole or not at all (the menu keeps DOS's partial files).
//
// Every refusal comes back as the DOS error number the menu would report
// for the same cause.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/file_system.h"

namespace qp {

// The name that stands for standard input or standard output.
inline constexpr std::string_view kStandardStreamName = "-";

enum class StandardStream { kInput, kOutput, kError };

struct FileFacts {
  // Regular files only: a device or a pipe is never "the same file".
  std::optional<FileIdentity> identity;
  std::optional<std::uint64_t> size;  // regular files only
};

class CommandFiles {
 public:
  virtual ~CommandFiles() = default;

  // An existing file that is not a folder, opened for reading only; "-" is
  // standard input (borrowed). Null and `error` set on a refusal.
  virtual std::unique_ptr<SystemFile> OpenInput(const std::string& name, int& error) = 0;

  // A result. Its bytes go to a new temporary file beside `name`; Close()
  // flushes them to the disk and only then renames the file over `name`.
  // Destroyed before a successful Close(), it removes the temporary and
  // `name` is as it was; the temporary is also removed when a signal ends
  // the process. "-" is standard output (borrowed, written as it comes), and
  // a name that exists but is no regular file (a device, a pipe) is written
  // directly: there is nothing there to keep. Null and `error` set on a
  // refusal.
  virtual std::unique_ptr<SystemFile> CreateResult(const std::string& name, int& error) = 0;

  // What `name` ("-": the standard stream `stream`) leads to now; nothing
  // known when it does not exist.
  virtual FileFacts Facts(const std::string& name, StandardStream stream) = 0;

  virtual bool IsTerminal(StandardStream stream) = 0;
};

}  // namespace qp
