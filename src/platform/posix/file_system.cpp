#include "platform/posix/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host_files.h"
#include "platform/posix/signals.h"
#include "runtime/ascii.h"
#include "runtime/failure.h"
#include "runtime/quoting.h"

namespace qp {

namespace {

bool IsFolder(int dir_fd, const std::string& path) {
  struct stat st;
  return fstatat(dir_fd, path.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int DosErrorFromErrno(int err, FileOp op) {
  switch (err) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    // A name longer than the system takes has no DOS counterpart; "path not
    // found" is the nearest, and a clear runtime error rather than a crash.
    case ENAMETOOLONG:
    // Links that lead round in a circle never reach a file: the path cannot
    // be found.
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
      return kAccessDenied;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return op == FileOp::kWrite ? kDiskWriteError : kGeneralFailure;
    case EROFS:
      return kWriteProtected;
    case ENXIO:
    case ENODEV:
      return kDriveNotReady;
    case EIO:
      return op == FileOp::kRead ? kReadFault : kGeneralFailure;
    default:
      return kGeneralFailure;
  }
}

int DosErrorForOpen(int err, int dir_fd, const std::string& path) {
  if (err == ENOENT) {
    const std::string folder = FolderOf(path);
    if (!folder.empty() && !IsFolder(dir_fd, folder)) return kPathNotFound;
  }
  return DosErrorFromErrno(err, FileOp::kOpen);
}

namespace {

// ---- Names ----------------------------------------------------------------

bool EntryExists(int dir_fd, const std::string& path) {
  struct stat st;
  return fstatat(dir_fd, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// The first entry of `folder` ("" is dir_fd itself) equal to `name`
// ignoring ASCII case, in the order the folder lists them.
std::optional<std::string> FindEntryIgnoringCase(int dir_fd, const std::string& folder,
                                                 std::string_view name) {
  int fd =
      openat(dir_fd, folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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

// ---- Descriptors ----------------------------------------------------------

// Whether a call on this descriptor can wait for someone else (a FIFO, a
// device, a socket); a file on disk never does.
bool MayWait(int fd) {
  struct stat st;
  return fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode));
}

// A system call made under the Ctrl-Break rule. A call that starts new work
// (an open, a read) looks for a break first, so an operation that never
// waits for a key (a source without end) notices it, as DOS noticed it at
// file calls; a write does not, since it may be putting on disk what a
// failure leaves. A call that may wait is interrupted by the watch and, on
// a break, given up. Otherwise an interrupted call is made again. `broken`
// is set when the call was given up (or not made) for a break.
enum class Start { kLookFirst, kAtOnce };

template <typename Call>
auto UnlessBroken(const BreakCheck& typed, Start start, bool may_wait, bool& broken, Call call)
    -> decltype(call()) {
  broken = false;
  if (start == Start::kLookFirst && typed && typed()) {
    broken = true;
    return -1;
  }
  BreakWatch watch(may_wait && typed);
  for (;;) {
    const auto result = call();
    if (result >= 0 || errno != EINTR) return result;
    if (typed && typed()) {
      broken = true;
      return -1;
    }
  }
}

// No descriptor of ours is inherited by a child process.
constexpr int kOpenFlags = O_CLOEXEC;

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

// Whether truncating the file would take anything away. An empty one is
// left alone: ext4 takes a truncated file for one being replaced and makes
// its close wait until the whole result is on the disk.
bool HasBytes(int fd) {
  struct stat st;
  return fstat(fd, &st) != 0 || st.st_size > 0;
}

FileIdentity IdentityOf(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// Opens an existing file for writing, or creates it; `created` tells which.
// Only an existing file may need refusing, and it must not be truncated
// before it is known that it may be. Opening an existing FIFO or device may
// wait; a Ctrl-Break ends the wait (`broken`).
int OpenOrCreateForWriting(int dir_fd, const std::string& path, const BreakCheck& typed,
                           bool& created, bool& broken) {
  constexpr int kWrite = O_WRONLY | kOpenFlags;
  created = true;
  int fd = UnlessBroken(typed, Start::kLookFirst, false, broken, [&] {
    return openat(dir_fd, path.c_str(), kWrite | O_CREAT | O_EXCL, 0666);
  });
  if (broken || fd >= 0 || errno != EEXIST) return fd;
  created = false;
  fd = UnlessBroken(typed, Start::kLookFirst, true, broken,
                    [&] { return openat(dir_fd, path.c_str(), kWrite); });
  // A link to a file that does not exist yet: the file is made where it
  // points.
  if (!broken && fd < 0 && errno == ENOENT) {
    fd = UnlessBroken(typed, Start::kLookFirst, true, broken,
                      [&] { return openat(dir_fd, path.c_str(), kWrite | O_CREAT, 0666); });
  }
  return fd;
}

class DescriptorFile : public PortFile {
 public:
  // owned: closed at the end (standard input is only borrowed).
  DescriptorFile(int fd, bool owned, const BreakCheck& typed)
      : fd_(fd), owned_(owned), typed_(typed), may_wait_(MayWait(fd)) {}
  ~DescriptorFile() override {
    if (owned_ && fd_ >= 0) close(fd_);
  }
  DescriptorFile(const DescriptorFile&) = delete;
  DescriptorFile& operator=(const DescriptorFile&) = delete;

  int Read(std::uint8_t* into, std::size_t n, std::size_t& got) override {
    got = 0;
    bool broken = false;
    const ssize_t read_now = UnlessBroken(typed_, Start::kLookFirst, may_wait_, broken,
                                          [&] { return read(fd_, into, n); });
    if (broken) return kBreakStatus;
    if (read_now < 0) return DosErrorFromErrno(errno, FileOp::kRead);
    got = static_cast<std::size_t>(read_now);
    return 0;
  }

  int WriteSome(const std::uint8_t* data, std::size_t n, std::size_t& written) override {
    written = 0;
    bool broken = false;
    const ssize_t wrote = UnlessBroken(typed_, Start::kAtOnce, may_wait_, broken,
                                       [&] { return write(fd_, data, n); });
    if (broken) return kBreakStatus;
    if (wrote < 0) return DosErrorFromErrno(errno, FileOp::kWrite);
    written = static_cast<std::size_t>(wrote);
    return 0;
  }

  bool RegularFile(FileIdentity& identity) const override {
    struct stat st;
    if (fd_ < 0 || fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    identity = IdentityOf(st);
    return true;
  }

  int Truncate() override {
    if (HasBytes(fd_) && ftruncate(fd_, 0) != 0) return DosErrorFromErrno(errno, FileOp::kWrite);
    return 0;
  }

  int Sync() override {
    if (fsync(fd_) != 0) return DosErrorFromErrno(errno, FileOp::kWrite);
    return 0;
  }

  int Rewind() override {
    if (lseek(fd_, 0, SEEK_SET) != 0) return DosErrorFromErrno(errno, FileOp::kRead);
    return 0;
  }

  int fd() const { return fd_; }

  int Close() override {
    const int fd = std::exchange(fd_, -1);
    if (!owned_ || fd < 0) return 0;
    // Linux frees the descriptor even when close() is interrupted.
    if (close(fd) != 0 && errno != EINTR) return DosErrorFromErrno(errno, FileOp::kClose);
    return 0;
  }

 private:
  int fd_;
  bool owned_;
  const BreakCheck& typed_;
  bool may_wait_;
};

// What the files of the command line answer breaks with: nothing ends
// their calls but the signals themselves.
const BreakCheck kNoBreak;

// A result held until complete. The signal table stands meanwhile, so
// that a file-size limit it runs into is an error (101), not the end.
class SpoolFile : public DescriptorFile {
 public:
  explicit SpoolFile(int fd) : DescriptorFile(fd, true, kNoBreak) { InstallSignalHandlers(); }
  ~SpoolFile() override { RemoveSignalHandlers(); }
  SpoolFile(const SpoolFile&) = delete;
  SpoolFile& operator=(const SpoolFile&) = delete;
};

// A result's new file; `unnamed` while it has no name (O_TMPFILE).
class TemporaryFile : public DescriptorFile {
 public:
  TemporaryFile(int fd, bool unnamed) : DescriptorFile(fd, true, kNoBreak), unnamed_(unnamed) {}
  bool unnamed() const { return unnamed_; }

 private:
  bool unnamed_;
};

FileFacts FactsOf(const struct stat& st) {
  FileFacts facts;
  facts.exists = true;
  facts.folder = S_ISDIR(st.st_mode);
  facts.device = !facts.folder && !S_ISREG(st.st_mode);
  if (!S_ISREG(st.st_mode)) return facts;
  facts.identity = IdentityOf(st);
  facts.size = static_cast<std::uint64_t>(st.st_size);
  facts.links = static_cast<std::uint64_t>(st.st_nlink);
  return facts;
}

// The longest path a result's name may lead to.
constexpr std::size_t kPathCapacity = 4096;

// ---- Results ------------------------------------------------------------------

// "the folder 'out': Permission denied": the place that refused, and why.
std::string FolderRefusal(std::string folder, int err) {
  if (folder.empty()) folder = ".";
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return "the folder " + QuotedAlways(folder) + ": " + std::strerror(err);
}

// The path of an open descriptor as the kernel resolved it.
std::optional<std::string> PathOfDescriptor(int fd) {
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  std::string path(kPathCapacity, '\0');
  const ssize_t length = readlink(link.c_str(), path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return std::nullopt;
  path.resize(static_cast<std::size_t>(length));
  if (path.front() != '/') return std::nullopt;
  return path;
}

// Every extended attribute of the file at `from`, the access lists
// (system.posix_acl_*) among them, on `to`; false when one cannot be
// carried. Copied as the attributes they are, so no ACL library is needed.
bool CopyExtendedAttributes(const std::string& from, int to) {
  ssize_t size = listxattr(from.c_str(), nullptr, 0);
  if (size < 0) return errno == ENOTSUP;
  std::vector<char> names(static_cast<std::size_t>(size));
  if (size > 0 && (size = listxattr(from.c_str(), names.data(), names.size())) < 0) return false;
  std::vector<char> value;
  for (std::size_t at = 0; at < static_cast<std::size_t>(size);) {
    const char* name = names.data() + at;
    at += std::strlen(name) + 1;
    const ssize_t length = getxattr(from.c_str(), name, nullptr, 0);
    if (length < 0) return false;
    value.resize(static_cast<std::size_t>(length));
    const ssize_t got = getxattr(from.c_str(), name, value.data(), value.size());
    if (got < 0 || fsetxattr(to, name, value.data(), static_cast<std::size_t>(got), 0) != 0) {
      return false;
    }
  }
  return true;
}

// The new file as the old one was: owner and group, mode (setuid and
// setgid only where a write by us would have kept them, as cp's write
// keeps them: for root), extended attributes and access lists, in that
// order (a chown clears setuid; a chmod sets the access list's mask).
bool KeepAttributes(int fd, const struct stat& old, int dir_fd, const std::string& like) {
  if (fchown(fd, old.st_uid, old.st_gid) != 0) {
    struct stat now;
    if (fstat(fd, &now) != 0 || now.st_uid != old.st_uid || now.st_gid != old.st_gid) return false;
  }
  mode_t mode = old.st_mode & 07777;
  if (geteuid() != 0) mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
  if (fchmod(fd, mode) != 0) return false;
  const int probe = openat(dir_fd, like.c_str(), O_PATH | kOpenFlags);
  if (probe < 0) return false;
  const bool copied = CopyExtendedAttributes("/proc/self/fd/" + std::to_string(probe), fd);
  close(probe);
  return copied;
}

// The finished unnamed file given the name `name`.
bool LinkUnnamed(int fd, int dir_fd, const std::string& name) {
  if (linkat(fd, "", dir_fd, name.c_str(), AT_EMPTY_PATH) == 0) return true;
  if (errno == EEXIST) return false;
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return linkat(AT_FDCWD, self.c_str(), dir_fd, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// A new result is linked in under its own name; an old one is replaced by
// linking the new file as `temporary` and renaming it over `target` at
// once, every signal held meanwhile so that none can leave the name.
int LinkInPlace(int fd, int dir_fd, const std::string& temporary, const std::string& target) {
  SignalsBlocked blocked;
  if (LinkUnnamed(fd, dir_fd, target)) return 0;
  if (errno != EEXIST) return DosErrorFromErrno(errno, FileOp::kClose);
  if (!LinkUnnamed(fd, dir_fd, temporary)) return DosErrorFromErrno(errno, FileOp::kClose);
  if (renameat(dir_fd, temporary.c_str(), dir_fd, target.c_str()) != 0) {
    const int err = errno;
    unlinkat(dir_fd, temporary.c_str(), 0);
    return DosErrorFromErrno(err, FileOp::kClose);
  }
  return 0;
}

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

std::unique_ptr<PortFile> PosixFileCalls::Open(const std::string& name, FileSystem::Access access,
                                               const BreakCheck& typed, int& error) {
  const bool lump = access == FileSystem::Access::kReadWrite;
  bool broken = false;
  // An open can wait too (a FIFO waits for its other end).
  const int fd = UnlessBroken(typed, Start::kLookFirst, true, broken, [&] {
    return openat(dir_fd_, name.c_str(), (lump ? O_RDWR : O_RDONLY) | kOpenFlags);
  });
  if (broken) {
    error = kBreakStatus;
    return nullptr;
  }
  if (fd < 0) {
    error = DosErrorForOpen(errno, dir_fd_, name);
    return nullptr;
  }
  auto file = std::make_unique<DescriptorFile>(fd, true, typed);
  error = RefusalOf(fd, lump);
  if (error != 0) return nullptr;
  return file;
}

std::unique_ptr<PortFile> PosixFileCalls::OpenForWriting(const std::string& name,
                                                         const BreakCheck& typed, bool& created,
                                                         int& error) {
  bool broken = false;
  const int fd = OpenOrCreateForWriting(dir_fd_, name, typed, created, broken);
  if (broken) {
    error = kBreakStatus;
    return nullptr;
  }
  if (fd < 0) {
    error = DosErrorForOpen(errno, dir_fd_, name);
    return nullptr;
  }
  auto file = std::make_unique<DescriptorFile>(fd, true, typed);
  error = created ? 0 : RefusalOf(fd, true);
  if (error != 0) return nullptr;
  return file;
}

std::unique_ptr<PortFile> PosixFileCalls::OpenDevice(const std::string& name, int& error) {
  const int fd = openat(dir_fd_, name.c_str(), O_WRONLY | kOpenFlags);
  if (fd < 0) {
    error = DosErrorForOpen(errno, dir_fd_, name);
    return nullptr;
  }
  return std::make_unique<DescriptorFile>(fd, true, kNoBreak);
}

std::unique_ptr<PortFile> PosixFileCalls::CreateTemporary(const std::string& name,
                                                          const std::string& like, bool& taken,
                                                          bool& kept, int& error,
                                                          std::string& why) {
  taken = false;
  kept = true;
  const std::string folder = FolderOf(name);
  int fd = openat(dir_fd_, folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | kOpenFlags,
                  0666);
  const bool unnamed = fd >= 0;
  // A file system without unnamed files says so in one of these ways.
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    fd = openat(dir_fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | kOpenFlags, 0666);
    taken = fd < 0 && errno == EEXIST;
  }
  if (fd < 0) {
    const int err = errno;
    error = err == ENOENT ? kPathNotFound : DosErrorForOpen(err, dir_fd_, name);
    why = FolderRefusal(folder, err);
    return nullptr;
  }
  struct stat replaced;
  if (!like.empty() && fstatat(dir_fd_, like.c_str(), &replaced, 0) == 0) {
    kept = KeepAttributes(fd, replaced, dir_fd_, like);
  }
  return std::make_unique<TemporaryFile>(fd, unnamed);
}

int PosixFileCalls::Place(std::unique_ptr<PortFile> file, const std::string& from,
                          const std::string& to) {
  auto* temporary = dynamic_cast<TemporaryFile*>(file.get());
  int error = 0;
  if (temporary != nullptr && temporary->unnamed()) {
    error = LinkInPlace(temporary->fd(), dir_fd_, from, to);
  } else if (renameat(dir_fd_, from.c_str(), dir_fd_, to.c_str()) != 0) {
    error = DosErrorFromErrno(errno, FileOp::kClose);
  }
  const int closed = file->Close();
  return error != 0 ? error : closed;
}

std::unique_ptr<PortFile> PosixFileCalls::CreateSpool(int& error) {
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string folder = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
  int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | kOpenFlags, 0600);
  if (fd < 0) {
    std::string name = folder + "/.quakepal-XXXXXX";
    fd = mkostemp(name.data(), kOpenFlags);
    if (fd >= 0) unlink(name.c_str());
  }
  if (fd < 0) {
    error = DosErrorFromErrno(errno, FileOp::kOpen);
    return nullptr;
  }
  return std::make_unique<SpoolFile>(fd);
}

void PosixFileCalls::Remove(const std::string& name) { unlinkat(dir_fd_, name.c_str(), 0); }

std::unique_ptr<PortFile> PosixFileCalls::Stream(StandardStream stream, const BreakCheck& typed) {
  return std::make_unique<DescriptorFile>(StreamFd(stream), false, typed);
}

FileFacts PosixFileCalls::StreamFacts(StandardStream stream) {
  struct stat st;
  return fstat(StreamFd(stream), &st) == 0 ? FactsOf(st) : FileFacts{};
}

bool PosixFileCalls::IsTerminal(StandardStream stream) { return isatty(StreamFd(stream)) == 1; }

FileFacts PosixFileCalls::Facts(const std::string& name) {
  struct stat st;
  if (fstatat(dir_fd_, name.c_str(), &st, 0) != 0) return {};
  FileFacts facts = FactsOf(st);
  // A file marked read-only: its write bits off (even for root, as the
  // menu treats a read-only lump), or not ours to write.
  // A read-only file system is the folder's refusal, said when a file is
  // made there (150).
  facts.read_only = S_ISREG(st.st_mode) &&
                    ((st.st_mode & 0222) == 0 ||
                     (faccessat(dir_fd_, name.c_str(), W_OK, AT_EACCESS) != 0 && errno != EROFS));
  return facts;
}

std::vector<FolderEntry> PosixFileCalls::ListFolder(const std::string& name, int& error) {
  std::vector<FolderEntry> entries;
  const int fd = openat(dir_fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error = DosErrorForOpen(errno, dir_fd_, name);
    return entries;
  }
  DIR* folder = fdopendir(fd);
  if (folder == nullptr) {
    error = DosErrorForOpen(errno, dir_fd_, name);
    close(fd);
    return entries;
  }
  while (const dirent* entry = readdir(folder)) {
    const std::string entry_name = entry->d_name;
    if (entry_name == "." || entry_name == "..") continue;
    struct stat st;
    const bool folder_itself =
        fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    entries.push_back({entry_name, folder_itself});
  }
  closedir(folder);
  return entries;
}

int PosixFileCalls::MakeFolder(const std::string& name) {
  return mkdirat(dir_fd_, name.c_str(), 0777) == 0 ? 0 : DosErrorForOpen(errno, dir_fd_, name);
}

std::string PosixFileCalls::FindIgnoringCase(const std::string& name) {
  return ResolveDosPath(dir_fd_, name);
}

std::string PosixFileCalls::ResultTarget(const std::string& name, int& error, std::string& why) {
  struct stat st;
  if (fstatat(dir_fd_, name.c_str(), &st, 0) == 0) {
    // Where the kernel found the file, as an open of the name would.
    const int probe = openat(dir_fd_, name.c_str(), O_PATH | kOpenFlags);
    std::optional<std::string> path = probe >= 0 ? PathOfDescriptor(probe) : std::nullopt;
    if (probe >= 0) close(probe);
    return path ? *path : name;
  }
  const int err = errno;
  struct stat link;
  if (err == ENOENT && fstatat(dir_fd_, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0) {
    error = kFileNotFound;
    why = "not writing through a dangling symbolic link";
  } else if (err != ENOENT) {
    error = DosErrorForOpen(err, dir_fd_, name);
    why = std::strerror(err);
  }
  return name;
}

int PosixFileCalls::RemoveOnEnd(const std::string& name) { return qp::RemoveOnEnd(dir_fd_, name); }

void PosixFileCalls::ForgetOnEnd(int token) { qp::ForgetOnEnd(token); }

const std::string_view kFolderSeparators = "/";

std::unique_ptr<FileCalls> OpenFileCalls() { return std::make_unique<PosixFileCalls>(); }

std::uint64_t ProcessNumber() { return static_cast<std::uint64_t>(getpid()); }

// The standard streams are the program's own as they are.
TextStreams::TextStreams() = default;
// What the command line wrote is handed to the system before it ends.
TextStreams::~TextStreams() {
  std::cout.flush();
  std::cerr.flush();
}

}  // namespace qp
