#include "runtime/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "console/cp437.h"

namespace qp {

namespace {

// Large enough that a stream costs few system calls, small enough that
// memory stays constant and low whatever the file size.
constexpr std::size_t kBufferSize = 64 * 1024;
// The DOS text-file buffer: text reached the disk in blocks of this size.
constexpr std::size_t kTextBlock = 128;
static_assert(kBufferSize % kTextBlock == 0,
              "a full buffer must hold whole text blocks");

// No descriptor of ours is inherited by a child process.
constexpr int kOpenFlags = O_CLOEXEC;

char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

bool EntryExists(int dir_fd, const std::string& path) {
  struct stat st;
  return fstatat(dir_fd, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// The first entry of `folder` ("" is dir_fd itself) equal to `name`
// ignoring ASCII case, in the order the folder lists them.
std::optional<std::string> FindEntryIgnoringCase(int dir_fd, const std::string& folder,
                                                 std::string_view name) {
  int fd = openat(dir_fd, folder.empty() ? "." : folder.c_str(),
                  O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return std::nullopt;
  }
  std::optional<std::string> match;
  while (struct dirent* entry = readdir(dir)) {
    if (EqualIgnoringAsciiCase(entry->d_name, name)) {
      match = entry->d_name;
      break;
    }
  }
  closedir(dir);
  return match;
}

// Writes all n bytes; 0 when done, else the DOS error number. `done` tells
// how many reached the file.
int WriteAll(int fd, const std::uint8_t* data, std::size_t n, std::size_t& done) {
  done = 0;
  while (done < n) {
    ssize_t written = write(fd, data + done, n - done);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return DosErrorFromErrno(errno, FileOp::kWrite);
    // A write that takes nothing and reports no error: the disk is full.
    if (written == 0) return kDiskWriteError;
    done += static_cast<std::size_t>(written);
  }
  return 0;
}

// Why an opened file cannot be used (0: it can).
int RefusalOf(int fd, bool needs_write_access) {
  struct stat st;
  if (fstat(fd, &st) != 0) return DosErrorFromErrno(errno, FileOp::kOpen);
  if (S_ISDIR(st.st_mode)) return kAccessDenied;
  // The read-only attribute: root's open for writing succeeds regardless,
  // so the permission bits decide, as the attribute did for everyone.
  if (needs_write_access && (st.st_mode & 0222) == 0) return kAccessDenied;
  return 0;
}

// Whether another descriptor of ours has the regular file `file` open: the
// source a result is about to overwrite. DOS could not name one file twice;
// here a link can, and truncating it would destroy the source unread.
bool OpenElsewhere(int fd, const struct stat& file) {
  auto same = [&](int other) {
    struct stat st;
    return other != fd && fstat(other, &st) == 0 && S_ISREG(st.st_mode) &&
           st.st_dev == file.st_dev && st.st_ino == file.st_ino;
  };
  if (DIR* fds = opendir("/proc/self/fd")) {
    bool found = false;
    while (const dirent* entry = readdir(fds)) {
      if (entry->d_name[0] == '.') continue;
      const int other = std::atoi(entry->d_name);
      if (other != dirfd(fds) && same(other)) found = true;
    }
    closedir(fds);
    return found;
  }
  // No /proc, or no descriptor left to read it with: ask them one by one.
  for (int other = 0; other < 1024; ++other) {
    if (same(other)) return true;
  }
  return false;
}

// Brackets one read from standard input with the terminal's line mode.
class LineModeScope {
 public:
  explicit LineModeScope(StdinLineMode* mode) : mode_(mode) {
    if (mode_) mode_->BeginRead();
  }
  ~LineModeScope() {
    if (mode_) mode_->EndRead();
  }
  LineModeScope(const LineModeScope&) = delete;
  LineModeScope& operator=(const LineModeScope&) = delete;

 private:
  StdinLineMode* mode_;
};

}  // namespace

std::string ResolveDosPath(int dir_fd, const std::string& path) {
  std::string resolved;  // the part done so far, separators included
  std::size_t pos = 0;
  for (;;) {
    const std::size_t slash = path.find('/', pos);
    const std::size_t end = slash == std::string::npos ? path.size() : slash;
    const std::string_view component(path.data() + pos, end - pos);
    if (!component.empty() && component != "." && component != "..") {
      std::string candidate = resolved + std::string(component);
      if (!EntryExists(dir_fd, candidate)) {
        std::optional<std::string> match = FindEntryIgnoringCase(dir_fd, resolved, component);
        // Nothing matches: the rest cannot exist either, so it stays as
        // given (a file to create keeps the name it was given).
        if (!match) return resolved + path.substr(pos);
        candidate = resolved + *match;
      }
      resolved = std::move(candidate);
    } else {
      resolved.append(component);
    }
    if (slash == std::string::npos) return resolved;
    resolved.push_back('/');
    pos = slash + 1;
  }
}

// ---- InputFile ------------------------------------------------------------

InputFile::InputFile() = default;

InputFile::InputFile(InputFile&& other) noexcept { *this = std::move(other); }

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    if (owns_fd_ && fd_ >= 0) close(fd_);
    open_ = std::exchange(other.open_, false);
    fd_ = std::exchange(other.fd_, -1);
    owns_fd_ = std::exchange(other.owns_fd_, false);
    memory_ = std::exchange(other.memory_, false);
    ended_ = std::exchange(other.ended_, false);
    line_mode_ = std::exchange(other.line_mode_, nullptr);
    buffer_ = std::move(other.buffer_);
    other.buffer_.clear();
    pos_ = std::exchange(other.pos_, 0);
    end_ = std::exchange(other.end_, 0);
  }
  return *this;
}

InputFile::~InputFile() {
  if (owns_fd_ && fd_ >= 0) close(fd_);
}

InputFile InputFile::FromBytes(std::string bytes) {
  InputFile file;
  file.open_ = true;
  file.memory_ = true;
  file.buffer_.assign(bytes.begin(), bytes.end());
  file.end_ = file.buffer_.size();
  return file;
}

bool InputFile::Refill(Where where) {
  if (!open_) throw Failure(kFileNotOpen, where);
  // Bytes in memory were all in the buffer from the start.
  if (memory_ || ended_) return false;
  pos_ = end_ = 0;
  ssize_t n;
  int err = 0;
  do {
    LineModeScope scope(line_mode_);
    n = read(fd_, buffer_.data(), buffer_.size());
    if (n < 0) err = errno;  // before EndRead can change it
  } while (n < 0 && err == EINTR);
  if (n < 0) throw Failure(DosErrorFromErrno(err, FileOp::kRead), where);
  if (n == 0) {
    ended_ = true;
    return false;
  }
  end_ = static_cast<std::size_t>(n);
  return true;
}

std::basic_string_view<std::uint8_t> InputFile::Available(Where where) {
  if (pos_ >= end_ && !Refill(where)) return {};
  return {buffer_.data() + pos_, end_ - pos_};
}

void InputFile::Close(Where where) {
  if (!open_) throw Failure(kFileNotOpen, where);
  const int fd = owns_fd_ ? fd_ : -1;
  owns_fd_ = false;
  *this = InputFile();
  // Linux frees the descriptor even when close() is interrupted.
  if (fd >= 0 && close(fd) != 0 && errno != EINTR) {
    throw Failure(DosErrorFromErrno(errno, FileOp::kClose), where);
  }
}

// ---- OutputFile -----------------------------------------------------------

OutputFile::OutputFile() = default;

OutputFile::OutputFile(OutputFile&& other) noexcept { *this = std::move(other); }

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    Abandon();
    open_ = std::exchange(other.open_, false);
    fd_ = std::exchange(other.fd_, -1);
    kind_ = other.kind_;
    buffer_ = std::move(other.buffer_);
    other.buffer_.clear();
    used_ = std::exchange(other.used_, 0);
  }
  return *this;
}

OutputFile::~OutputFile() { Abandon(); }

void OutputFile::Abandon() noexcept {
  if (fd_ < 0) return;
  if (open_) {
    // What a failure leaves: a lump every byte it was given, a text file
    // only its completed blocks.
    const std::size_t keep = kind_ == OutputKind::kLump ? used_ : used_ - used_ % kTextBlock;
    std::size_t done = 0;
    WriteAll(fd_, buffer_.data(), keep, done);
  }
  close(fd_);
  fd_ = -1;
  open_ = false;
  used_ = 0;
}

void OutputFile::Write(std::string_view bytes, Where where) {
  Write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), where);
}

void OutputFile::Write(const std::uint8_t* bytes, std::size_t n, Where where) {
  while (n > 0) {
    if (used_ == buffer_.size()) Flush(where);
    const std::size_t take = std::min(n, buffer_.size() - used_);
    std::memcpy(buffer_.data() + used_, bytes, take);
    used_ += take;
    bytes += take;
    n -= take;
  }
}

void OutputFile::Flush(Where where) {
  if (!open_) throw Failure(kFileNotOpen, where);
  std::size_t done = 0;
  const int error = WriteAll(fd_, buffer_.data(), used_, done);
  // Whatever reached the file leaves the buffer, so a later attempt (the
  // destructor's) does not write it twice.
  std::memmove(buffer_.data(), buffer_.data() + done, used_ - done);
  used_ -= done;
  if (error != 0) throw Failure(error, where);
}

void OutputFile::Close(Where where) {
  Flush(where);
  const int fd = std::exchange(fd_, -1);
  open_ = false;
  buffer_ = {};
  if (close(fd) != 0 && errno != EINTR) {
    throw Failure(DosErrorFromErrno(errno, FileOp::kClose), where);
  }
}

// ---- Files ----------------------------------------------------------------

Files::Files(int dir_fd, int stdin_fd) : dir_fd_(dir_fd), stdin_fd_(stdin_fd) {}

InputFile Files::OpenInput(std::string_view name, Access access, Where where) {
  // A typed name is used whole: cut to 79 characters as the DOS file
  // service did, it could name another file than the one typed.
  const std::string utf8 = Cp437StringToUtf8(name);
  InputFile file;
  if (utf8.empty()) {
    file.fd_ = stdin_fd_;  // borrowed: standard input stays open after us
    file.line_mode_ = line_mode_;
  } else {
    const std::string path = ResolveDosPath(dir_fd_, utf8);
    // A lump is opened for writing too, as DOS did, although never written.
    const int mode = access == Access::kLump ? O_RDWR : O_RDONLY;
    const int fd = openat(dir_fd_, path.c_str(), mode | kOpenFlags);
    if (fd < 0) throw Failure(DosErrorForOpen(errno, dir_fd_, path), where);
    file.fd_ = fd;
    file.owns_fd_ = true;  // from here the destructor closes it on a refusal
    if (int refusal = RefusalOf(fd, access == Access::kLump)) throw Failure(refusal, where);
  }
  file.buffer_.resize(kBufferSize);
  file.open_ = true;
  return file;
}

OutputFile Files::CreateOutput(std::string_view name, OutputKind kind, Where where) {
  const std::string path = ResolveDosPath(dir_fd_, Cp437StringToUtf8(name));
  // Truncated only once it is known not to be a file we are reading.
  const int fd = openat(dir_fd_, path.c_str(), O_WRONLY | O_CREAT | kOpenFlags, 0666);
  if (fd < 0) throw Failure(DosErrorForOpen(errno, dir_fd_, path), where);
  struct stat st;
  if (fstat(fd, &st) != 0) {
    const int error = DosErrorFromErrno(errno, FileOp::kOpen);
    close(fd);
    throw Failure(error, where);
  }
  if (S_ISREG(st.st_mode)) {
    // The file is in use, as a sharing violation was access denied on DOS.
    int refusal = OpenElsewhere(fd, st) ? kAccessDenied : 0;
    if (refusal == 0 && ftruncate(fd, 0) != 0) refusal = DosErrorFromErrno(errno, FileOp::kWrite);
    if (refusal != 0) {
      close(fd);
      throw Failure(refusal, where);
    }
  }
  OutputFile file;
  file.fd_ = fd;
  file.kind_ = kind;
  file.buffer_.resize(kBufferSize);
  file.open_ = true;
  return file;
}

InputFile Files::OpenLump(std::string_view name, Where where) {
  return OpenInput(name, Access::kLump, where);
}

InputFile Files::OpenText(std::string_view name, Where where) {
  return OpenInput(name, Access::kText, where);
}

OutputFile Files::CreateLump(std::string_view name, Where where) {
  return CreateOutput(name, OutputKind::kLump, where);
}

OutputFile Files::CreateText(std::string_view name, Where where) {
  return CreateOutput(name, OutputKind::kText, where);
}

bool Files::CanOpenLump(std::string_view name) {
  try {
    InputFile probe = OpenLump(name);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace qp
