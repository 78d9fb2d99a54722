// A fresh folder under /tmp for one test, removed with everything in it when
// the test ends. Names given to the helpers are relative to the folder.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace qp {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // Absolute path of the folder, without a trailing slash.
  const std::string& path() const { return path_; }
  // An O_DIRECTORY descriptor of the folder, for the *at() calls and Files.
  int fd() const { return fd_; }
  // path() + "/" + name.
  std::string PathOf(std::string_view name) const;

  // Creates or replaces a file with exactly these bytes.
  void WriteFile(std::string_view name, std::string_view bytes, mode_t mode = 0644) const;
  // The whole file; fails the test (and returns "") when it cannot be read.
  std::string ReadFile(std::string_view name) const;
  bool Exists(std::string_view name) const;
  // Size in bytes, -1 when there is no such file.
  long long FileSize(std::string_view name) const;

  void MakeDir(std::string_view name, mode_t mode = 0755) const;
  void Symlink(std::string_view target, std::string_view name) const;
  void Chmod(std::string_view name, mode_t mode) const;
  // Entry names of the folder (or of a folder in it), sorted, without . and ..
  std::vector<std::string> List(std::string_view folder = "") const;

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace qp
