// POSIX errno values as the DOS error numbers the program reports.
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>

#include "runtime/files.h"

namespace qp {

namespace {

// The folder part of a path ("" when the name has none), trailing slashes
// of the name itself ignored so "a/b/" asks about "a".
std::string FolderOf(const std::string& path) {
  std::string::size_type end = path.find_last_not_of('/');
  if (end == std::string::npos) return {};  // "/" or "": no folder to miss
  std::string::size_type slash = path.rfind('/', end);
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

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
      return kPathNotFound;
    // A name longer than the system takes has no DOS counterpart; "path not
    // found" is the nearest, and a clear runtime error rather than a crash.
    case ENAMETOOLONG:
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

}  // namespace qp
