// The file system on Windows, where DOS's conventions are the system's own:
// error numbers 2 to 5 are the same codes, names are found ignoring case by
// the system itself, and the read-only attribute is DOS's.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/file_system.h"

namespace qp {

// Which service refused: the same system error means different DOS numbers.
enum class FileOp { kOpen, kRead, kWrite, kClose };

// GetLastError's codes as DOS numbers: 2, 3, 4 and 5 as they are (a sharing
// or lock violation is 5, as DOS refused a file in use); a full disk 101 on
// a write; write-protected 150, not ready 152, a read fault 161 and any
// other device fault 162.
int DosErrorFromWindows(unsigned long error, FileOp op);

// A handle as a file of the system (owned: closed at the end), answering
// breaks as `typed` says (an empty check: never).
std::unique_ptr<SystemFile> FileOfHandle(void* handle, bool owned, const BreakCheck& typed);

// Which regular file on a disk a handle is: false for anything else.
bool IdentityOfHandle(void* handle, FileIdentity& identity);

class WindowsFileSystem : public FileSystem {
 public:
  std::unique_ptr<SystemFile> Open(const std::string& name, Access access, int& error) override;
  std::unique_ptr<SystemFile> Create(const std::string& name,
                                     const std::vector<FileIdentity>& in_use, int& error) override;
  std::unique_ptr<SystemFile> StandardInput() override;
  // Each open and read asks before it starts, and every 50 ms while it
  // waits on a pipe or a device; a line typed on the console that Ctrl-C
  // ended is a break too. A write never asks.
  void WatchForBreak(BreakCheck typed) override { typed_ = std::move(typed); }

 private:
  BreakCheck typed_;  // outlives every file, which refers to it
};

}  // namespace qp
