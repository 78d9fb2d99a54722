/*
 * Makes a fresh folder under /tmp for a test and removes it with its contents when the object
 * goes. The constructor keeps a descriptor open on the folder, and relative names are resolved
 * against it, so the working directory does not matter. Failed creates, reads and writes go to
 * ADD_FAILURE, which marks the test failed but lets it run on; Exists and FileSize answer through
 * their return value instead.
 */
#include "support/scratch_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

namespace qp {

namespace {

// The *at() calls refuse an empty path, so an empty name becomes ".", the scratch folder itself.
std::string Relative(std::string_view name) {
  return name.empty() ? std::string(".") : std::string(name);
}

// Removal is best effort: a failure to clean up must not fail the test.
int RemoveEntry(const char* path, const struct stat*, int type, struct FTW*) {
  // FTW_DP marks a folder whose contents were already visited, so rmdir can find it empty.
  // Returning 0 keeps the walk going.
  if (type == FTW_DP) {
    rmdir(path);
  } else {
    unlink(path);
  }
  return 0;
}

}  // namespace

ScratchDir::ScratchDir() {
  // A writable array, because mkdtemp replaces the X's in place.
  char templ[] = "/tmp/qp-scratch-XXXXXX";
  if (mkdtemp(templ) == nullptr) {
    ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
    return;
  }
  path_ = templ;
  fd_ = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) ADD_FAILURE() << "open " << path_ << ": " << std::strerror(errno);
}

ScratchDir::~ScratchDir() {
  if (fd_ >= 0) close(fd_);
  if (path_.empty()) return;
  // FTW_DEPTH: contents before their folder; FTW_PHYS: never follow a link
  // out of the folder (tests link to /dev/full and the like).
  nftw(path_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string ScratchDir::PathOf(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

void ScratchDir::WriteFile(std::string_view name, std::string_view bytes, mode_t mode) const {
  const std::string rel = Relative(name);
  // Unlinking first replaces a symlink instead of writing through it to its target. A failure is
  // ignored, since usually there is no old file.
  unlinkat(fd_, rel.c_str(), 0);
  int fd = openat(fd_, rel.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) {
    ADD_FAILURE() << "create " << rel << ": " << std::strerror(errno);
    return;
  }
  std::size_t done = 0;
  // write() may take only part: if 4 of 10 bytes go, the next call sends 6 from offset 4.
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ADD_FAILURE() << "write " << rel << ": " << std::strerror(errno);
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  close(fd);
  // The umask may have taken bits away; the test asked for exactly these.
  fchmodat(fd_, rel.c_str(), mode, 0);
}

std::string ScratchDir::ReadFile(std::string_view name) const {
  const std::string rel = Relative(name);
  int fd = openat(fd_, rel.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    ADD_FAILURE() << "open " << rel << ": " << std::strerror(errno);
    return {};
  }
  std::string bytes;
  char chunk[65536];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ADD_FAILURE() << "read " << rel << ": " << std::strerror(errno);
      break;
    }
    if (n == 0) break;
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  close(fd);
  return bytes;
}

bool ScratchDir::Exists(std::string_view name) const {
  struct stat st;
  // The link itself is examined, so a dangling one exists here, while FileSize follows it and
  // returns -1.
  return fstatat(fd_, Relative(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

long long ScratchDir::FileSize(std::string_view name) const {
  struct stat st;
  if (fstatat(fd_, Relative(name).c_str(), &st, 0) != 0) return -1;
  return static_cast<long long>(st.st_size);
}

void ScratchDir::MakeDir(std::string_view name, mode_t mode) const {
  const std::string rel = Relative(name);
  if (mkdirat(fd_, rel.c_str(), mode) != 0) {
    ADD_FAILURE() << "mkdir " << rel << ": " << std::strerror(errno);
  }
}

void ScratchDir::Symlink(std::string_view target, std::string_view name) const {
  const std::string rel = Relative(name);
  // The target is stored as given and need not exist.
  if (symlinkat(std::string(target).c_str(), fd_, rel.c_str()) != 0) {
    ADD_FAILURE() << "symlink " << rel << ": " << std::strerror(errno);
  }
}

void ScratchDir::Chmod(std::string_view name, mode_t mode) const {
  const std::string rel = Relative(name);
  if (fchmodat(fd_, rel.c_str(), mode, 0) != 0) {
    ADD_FAILURE() << "chmod " << rel << ": " << std::strerror(errno);
  }
}

std::vector<std::string> ScratchDir::List(std::string_view folder) const {
  std::vector<std::string> names;
  int fd = openat(fd_, Relative(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    ADD_FAILURE() << "open folder " << Relative(folder) << ": " << std::strerror(errno);
    return names;
  }
  // On success the stream owns fd and closedir() closes it; only a failure leaves it to close
  // here.
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return names;
  }
  while (struct dirent* entry = readdir(dir)) {
    std::string entry_name = entry->d_name;
    if (entry_name != "." && entry_name != "..") names.push_back(entry_name);
  }
  closedir(dir);
  // readdir() promises no order, so sorting gives tests a stable list.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace qp
