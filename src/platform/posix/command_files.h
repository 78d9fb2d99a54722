// The command line's files on POSIX: names as given, inputs read only,
// results written to a temporary file beside their target and renamed over
// it once whole and on the disk.
#pragma once

#include <fcntl.h>

#include <memory>
#include <string>

#include "platform/posix/file_system.h"
#include "runtime/command_files.h"

namespace qp {

class PosixCommandFiles : public CommandFiles {
 public:
  // dir_fd: the folder names resolve in (AT_FDCWD: the current directory);
  // the others are what "-" and the standard streams stand for.
  explicit PosixCommandFiles(int dir_fd = AT_FDCWD, int stdin_fd = 0, int stdout_fd = 1,
                             int stderr_fd = 2)
      : dir_fd_(dir_fd),
        stream_fds_{stdin_fd, stdout_fd, stderr_fd},
        inputs_(dir_fd, stdin_fd, NameLookup::kAsGiven) {}

  std::unique_ptr<SystemFile> OpenInput(const std::string& name, int& error) override;
  std::unique_ptr<SystemFile> CreateResult(const std::string& name, int& error) override;
  FileFacts Facts(const std::string& name, StandardStream stream) override;
  bool IsTerminal(StandardStream stream) override;

 private:
  int StreamFd(StandardStream stream) const { return stream_fds_[static_cast<int>(stream)]; }

  int dir_fd_;
  int stream_fds_[3];
  PosixFileSystem inputs_;  // the files it opens refer to it
};

}  // namespace qp
