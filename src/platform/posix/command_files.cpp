#include "platform/posix/command_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <utility>

#include "platform/posix/file_system.h"
#include "runtime/failure.h"

namespace qp {

namespace {

// ---- Temporaries a signal must not leave behind ----------------------------

// The handler below only reads these slots and calls unlinkat, raise and
// sigaction; a slot is filled or emptied with every handled signal blocked.
constexpr int kPendingSlots = 4;
constexpr std::size_t kPathCapacity = 4096;
struct PendingSlot {
  volatile std::sig_atomic_t used = 0;
  int dir_fd = AT_FDCWD;
  char path[kPathCapacity] = {};
};
PendingSlot g_pending[kPendingSlots];
bool g_handlers_installed = false;

// Ways the process ends by a signal while a result is being written: the
// user's Ctrl-C, a kill, a hang-up, a reader of our output gone away.
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT};

void OnEndingSignal(int sig) {
  for (PendingSlot& slot : g_pending) {
    if (slot.used) unlinkat(slot.dir_fd, slot.path, 0);
  }
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
  raise(sig);  // blocked while we run: the default action follows our return
}

class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t all;
    sigemptyset(&all);
    for (int sig : kCleanupSignals) sigaddset(&all, sig);
    pthread_sigmask(SIG_BLOCK, &all, &saved_);
  }
  ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t saved_;
};

void InstallCleanupHandlers() {
  if (g_handlers_installed) return;
  g_handlers_installed = true;
  for (int sig : kCleanupSignals) {
    struct sigaction previous {};
    sigaction(sig, nullptr, &previous);
    // A signal the caller chose to ignore stays ignored (nohup, a shell's
    // background job).
    if (previous.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    sigfillset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
  }
}

// -1 when every slot is taken or the path is too long: the file is then
// only removed on the ordinary ways out.
int RegisterPending(int dir_fd, const std::string& path) {
  if (path.size() >= kPathCapacity) return -1;
  SignalsBlocked blocked;
  InstallCleanupHandlers();
  for (int i = 0; i < kPendingSlots; ++i) {
    PendingSlot& slot = g_pending[i];
    if (slot.used) continue;
    slot.dir_fd = dir_fd;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    slot.used = 1;
    return i;
  }
  return -1;
}

void UnregisterPending(int slot) {
  if (slot < 0) return;
  SignalsBlocked blocked;
  g_pending[slot].used = 0;
}

// ---- Names ----------------------------------------------------------------

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return path.substr(0, slash + 1);  // the slash kept: "" or "dir/" or "/"
}

// The file a result replaces: through symbolic links to the file they name,
// so a link keeps pointing at the new result instead of being replaced by it.
std::string FollowLinks(int dir_fd, std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (fstatat(dir_fd, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) {
      return path;
    }
    std::string target(kPathCapacity, '\0');
    const ssize_t length = readlinkat(dir_fd, path.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return path;
    target.resize(static_cast<std::size_t>(length));
    if (target.front() != '/') target.insert(0, FolderOf(path));
    path = std::move(target);
  }
  return path;
}

std::string TemporaryNameFor(const std::string& target, unsigned attempt) {
  static constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  unsigned long long seed = static_cast<unsigned long long>(now.tv_nsec) ^
                            (static_cast<unsigned long long>(getpid()) << 20) ^
                            (static_cast<unsigned long long>(attempt) * 0x9e3779b97f4a7c15ull);
  std::string suffix;
  for (int i = 0; i < 8; ++i) {
    suffix += kDigits[seed % 36];
    seed /= 36;
  }
  const std::size_t slash = target.rfind('/');
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  // Hidden, and beside the target so the rename never crosses file systems.
  return FolderOf(target) + "." + base + "." + suffix + ".tmp";
}

// ---- Files ------------------------------------------------------------------

// A result in its temporary file until Close() puts it in place.
class ReplacingResult : public SystemFile {
 public:
  ReplacingResult(int dir_fd, int fd, std::string temporary, std::string target)
      : dir_fd_(dir_fd),
        fd_(fd),
        writer_(FileOfDescriptor(fd, false)),
        temporary_(std::move(temporary)),
        target_(std::move(target)),
        slot_(RegisterPending(dir_fd_, temporary_)) {}
  ~ReplacingResult() override {
    if (fd_ >= 0) close(fd_);
    if (!placed_) unlinkat(dir_fd_, temporary_.c_str(), 0);
    UnregisterPending(slot_);
  }
  ReplacingResult(const ReplacingResult&) = delete;
  ReplacingResult& operator=(const ReplacingResult&) = delete;

  // A result is only written.
  int Read(std::uint8_t*, std::size_t, std::size_t& got) override {
    got = 0;
    return kFileNotOpen;
  }
  int Write(const std::uint8_t* data, std::size_t n, std::size_t& done) override {
    if (fd_ < 0) {
      done = 0;
      return kFileNotOpen;
    }
    return writer_->Write(data, n, done);
  }
  // The temporary, while it is one.
  bool RegularFile(FileIdentity& identity) const override {
    return fd_ >= 0 && writer_->RegularFile(identity);
  }
  int Close() override {
    const int fd = std::exchange(fd_, -1);
    if (fd < 0) return kFileNotOpen;
    // On the disk before it takes the target's place: a crash right after
    // the rename must not leave an empty or partial result under the name.
    const bool synced = fsync(fd) == 0;
    const int sync_errno = errno;
    const bool closed = close(fd) == 0 || errno == EINTR;
    if (!synced) return DosErrorFromErrno(sync_errno, FileOp::kWrite);
    if (!closed) return DosErrorFromErrno(errno, FileOp::kClose);
    if (renameat(dir_fd_, temporary_.c_str(), dir_fd_, target_.c_str()) != 0) {
      return DosErrorFromErrno(errno, FileOp::kClose);
    }
    // The folder is not synced: after a crash the name holds the old
    // result or the new one, each whole, which is all that is promised.
    placed_ = true;
    return 0;
  }

 private:
  int dir_fd_;
  int fd_;
  std::unique_ptr<SystemFile> writer_;  // fd_, borrowed
  std::string temporary_;
  std::string target_;
  int slot_;
  bool placed_ = false;
};

// The temporary takes the mode (and, where allowed, the owner) of the file
// it replaces, as editing that file in place would have kept them.
void CopyAttributes(int fd, const struct stat& replaced) {
  fchmod(fd, replaced.st_mode & 07777);
  [[maybe_unused]] const int ignored = fchown(fd, replaced.st_uid, replaced.st_gid);
}

}  // namespace

std::unique_ptr<SystemFile> PosixCommandFiles::OpenInput(const std::string& name, int& error) {
  if (name == kStandardStreamName) return inputs_.StandardInput();
  return inputs_.Open(name, FileSystem::Access::kReadOnly, error);
}

std::unique_ptr<SystemFile> PosixCommandFiles::CreateResult(const std::string& name, int& error) {
  if (name == kStandardStreamName) {
    return FileOfDescriptor(StreamFd(StandardStream::kOutput), false);
  }
  const std::string target = FollowLinks(dir_fd_, name);
  struct stat st;
  const bool exists = fstatat(dir_fd_, target.c_str(), &st, 0) == 0;
  // A folder, or a file marked read-only (its write bits off, even for
  // root, as the menu treats a read-only lump), is not a result to replace.
  if (exists &&
      (S_ISDIR(st.st_mode) ||
       (S_ISREG(st.st_mode) &&
        ((st.st_mode & 0222) == 0 || faccessat(dir_fd_, target.c_str(), W_OK, AT_EACCESS) != 0)))) {
    error = kAccessDenied;
    return nullptr;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    const int fd = openat(dir_fd_, target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
      error = DosErrorForOpen(errno, dir_fd_, target);
      return nullptr;
    }
    return FileOfDescriptor(fd, true);
  }
  for (unsigned attempt = 0;; ++attempt) {
    std::string temporary = TemporaryNameFor(target, attempt);
    const int fd =
        openat(dir_fd_, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST && attempt < 100) continue;
    if (fd < 0) {
      error = DosErrorForOpen(errno, dir_fd_, temporary);
      return nullptr;
    }
    if (exists) CopyAttributes(fd, st);
    return std::make_unique<ReplacingResult>(dir_fd_, fd, std::move(temporary), target);
  }
}

FileFacts PosixCommandFiles::Facts(const std::string& name, StandardStream stream) {
  struct stat st;
  const bool known = name == kStandardStreamName ? fstat(StreamFd(stream), &st) == 0
                                                 : fstatat(dir_fd_, name.c_str(), &st, 0) == 0;
  FileFacts facts;
  if (!known || !S_ISREG(st.st_mode)) return facts;
  facts.identity =
      FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  facts.size = static_cast<std::uint64_t>(st.st_size);
  return facts;
}

bool PosixCommandFiles::IsTerminal(StandardStream stream) { return isatty(StreamFd(stream)) == 1; }

}  // namespace qp
