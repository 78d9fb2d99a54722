// The file system on POSIX: names resolved as DOS found them, descriptors
// opened relative to one folder, errno values as DOS error numbers.
#pragma once

#include <fcntl.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/file_system.h"

namespace qp {

// Which service refused: the same errno means different DOS numbers.
enum class FileOp { kOpen, kRead, kWrite, kClose };

// ENOENT 2, ENOTDIR/ENAMETOOLONG/ELOOP 3, EMFILE/ENFILE 4, EACCES/EPERM/EISDIR
// 5, ENOSPC/EFBIG/EDQUOT on a write 101, EROFS 150, ENXIO/ENODEV 152, EIO 161
// on a read and 162 otherwise.
int DosErrorFromErrno(int err, FileOp op);

// As above for an open of `path` (relative to dir_fd): ENOENT becomes 3 when a
// folder on the path is missing.
int DosErrorForOpen(int err, int dir_fd, const std::string& path);

// Resolves a UTF-8 path as DOS would find it: each component by exact name,
// else by the first directory entry equal to it ignoring ASCII case. Returns
// the path to use (unchanged where nothing matched, so creation uses the
// name as given).
std::string ResolveDosPath(int dir_fd, const std::string& path);

// A descriptor as a file of the program; `owned`: closed with it (a
// standard stream is only borrowed).
std::unique_ptr<SystemFile> FileOfDescriptor(int fd, bool owned);

// How a name finds its file: as DOS found it (the menu), or exactly as given
// (the command line, where a script names its files itself).
enum class NameLookup { kDos, kAsGiven };

class PosixFileSystem : public FileSystem {
 public:
  // dir_fd: the folder names resolve in (AT_FDCWD: the current directory).
  // stdin_fd: what StandardInput reads.
  explicit PosixFileSystem(int dir_fd = AT_FDCWD, int stdin_fd = 0,
                           NameLookup lookup = NameLookup::kDos)
      : dir_fd_(dir_fd), stdin_fd_(stdin_fd), lookup_(lookup) {}

  std::unique_ptr<SystemFile> Open(const std::string& name, Access access, int& error) override;
  std::unique_ptr<SystemFile> Create(const std::string& name,
                                     const std::vector<FileIdentity>& in_use, int& error) override;
  std::unique_ptr<SystemFile> StandardInput() override;
  void WatchForBreak(BreakCheck typed) override { break_typed_ = std::move(typed); }

 private:
  std::string PathOf(const std::string& name) const;

  int dir_fd_;
  int stdin_fd_;
  BreakCheck break_typed_;  // its files refer to it: set before any is opened
  NameLookup lookup_;
};

}  // namespace qp
