// The file calls on POSIX: descriptors opened relative to one folder, names
// looked up in its listings, errno values as DOS error numbers.
#pragma once

#include <fcntl.h>

#include <memory>
#include <string>

#include "platform/port.h"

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

class PosixFileCalls : public FileCalls {
 public:
  // dir_fd: the folder names resolve in (AT_FDCWD: the current directory);
  // the others are what the standard streams stand for.
  explicit PosixFileCalls(int dir_fd = AT_FDCWD, int stdin_fd = 0, int stdout_fd = 1,
                          int stderr_fd = 2)
      : dir_fd_(dir_fd), stream_fds_{stdin_fd, stdout_fd, stderr_fd} {}

  std::unique_ptr<PortFile> Open(const std::string& name, FileSystem::Access access,
                                 const BreakCheck& typed, int& error) override;
  std::unique_ptr<PortFile> OpenForWriting(const std::string& name, const BreakCheck& typed,
                                           bool& created, int& error) override;
  std::unique_ptr<PortFile> OpenDevice(const std::string& name, int& error) override;
  std::unique_ptr<PortFile> CreateTemporary(const std::string& name, const std::string& like,
                                            bool& taken, bool& kept, int& error,
                                            std::string& why) override;
  int Place(std::unique_ptr<PortFile> file, const std::string& from,
            const std::string& to) override;
  std::unique_ptr<PortFile> CreateSpool(int& error) override;
  void Remove(const std::string& name) override;

  std::unique_ptr<PortFile> Stream(StandardStream stream, const BreakCheck& typed) override;
  FileFacts StreamFacts(StandardStream stream) override;
  bool IsTerminal(StandardStream stream) override;
  FileFacts Facts(const std::string& name) override;
  std::vector<FolderEntry> ListFolder(const std::string& name, int& error) override;
  int MakeFolder(const std::string& name) override;

  std::string FindIgnoringCase(const std::string& name) override;
  std::string ResultTarget(const std::string& name, int& error, std::string& why) override;

  int RemoveOnEnd(const std::string& name) override;
  void ForgetOnEnd(int token) override;

 private:
  int StreamFd(StandardStream stream) const { return stream_fds_[static_cast<int>(stream)]; }

  int dir_fd_;
  int stream_fds_[3];
};

}  // namespace qp
