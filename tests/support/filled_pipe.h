// A pipe already holding some bytes, its writing end closed: standard input
// redirected from a file the program cannot seek or name. The reading end is
// closed with the object, so a test can check the code under test left it
// open.
#pragma once

#include <string_view>

namespace qp::test {

class FilledPipe {
 public:
  // Fails the test (and read_fd() is -1) when the pipe cannot be made or
  // cannot take the bytes at once.
  explicit FilledPipe(std::string_view bytes);
  ~FilledPipe();
  FilledPipe(const FilledPipe&) = delete;
  FilledPipe& operator=(const FilledPipe&) = delete;

  int read_fd() const { return read_fd_; }

 private:
  int read_fd_ = -1;
};

}  // namespace qp::test
