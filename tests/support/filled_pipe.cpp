#include "support/filled_pipe.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

namespace qp::test {

FilledPipe::FilledPipe(std::string_view bytes) {
  int fds[2];
  if (pipe(fds) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return;
  }
  // Small enough for the pipe's buffer: one write, and nobody reads yet.
  const ssize_t written = write(fds[1], bytes.data(), bytes.size());
  close(fds[1]);
  if (written != static_cast<ssize_t>(bytes.size())) {
    ADD_FAILURE() << "write to pipe: " << written << " of " << bytes.size() << " bytes";
    close(fds[0]);
    return;
  }
  read_fd_ = fds[0];
}

FilledPipe::~FilledPipe() {
  if (read_fd_ >= 0) close(read_fd_);
}

}  // namespace qp::test
