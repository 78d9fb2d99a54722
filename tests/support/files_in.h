// The file services of one test: the file stack over the POSIX file calls
// of a scratch folder (and a standard input of the test's choosing).
#pragma once

#include <memory>

#include "platform/host_files.h"
#include "platform/posix/file_system.h"
#include "runtime/files.h"

namespace qp::test {

// The file system of a scratch folder, for either front end.
inline std::unique_ptr<HostFiles> FileSystemIn(int dir_fd, int stdin_fd = 0) {
  return std::make_unique<HostFiles>(std::make_unique<PosixFileCalls>(dir_fd, stdin_fd));
}

inline Files FilesIn(int dir_fd, int stdin_fd = 0) { return Files(FileSystemIn(dir_fd, stdin_fd)); }

}  // namespace qp::test
