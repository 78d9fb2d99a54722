// The file services of one test: the POSIX file system of a scratch folder
// (and a standard input of the test's choosing).
#pragma once

#include <memory>

#include "platform/posix/file_system.h"
#include "runtime/files.h"

namespace qp::test {

inline Files FilesIn(int dir_fd, int stdin_fd = 0) {
  return Files(std::make_unique<PosixFileSystem>(dir_fd, stdin_fd));
}

}  // namespace qp::test
