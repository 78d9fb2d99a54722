/* Fault injection for the end-to-end tests, loaded with LD_PRELOAD.
 *
 *   QP_SHIM_EIO_READ=NAME   read() on a file opened as NAME fails with EIO
 *   QP_SHIM_EIO_WRITE=NAME  write() on a file opened as NAME fails with EIO
 *   QP_SHIM_EIO_AFTER=N     optional: the first N bytes of each such file
 *                           pass (a call crossing N is cut short there),
 *                           later calls fail; default 0
 *
 * (copy_file_range() obeys both.)
 *
 * NAME matches the path given to open() exactly or as its last component(s)
 * ("NEWPAL.LMP" matches "NEWPAL.LMP" and "/tmp/x/NEWPAL.LMP"). Descriptors
 * are tracked from the open wrappers (and dup, dup2, dup3) to close(). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

enum { kMaxFds = 4096 };
enum { kReadFault = 1, kWriteFault = 2 };

static unsigned char faults[kMaxFds];
static unsigned long long passed[kMaxFds];

static int Matches(const char* path, const char* wanted) {
  if (path == NULL || wanted == NULL || *wanted == '\0') return 0;
  size_t path_len = strlen(path), wanted_len = strlen(wanted);
  if (path_len < wanted_len) return 0;
  if (strcmp(path + path_len - wanted_len, wanted) != 0) return 0;
  return path_len == wanted_len || path[path_len - wanted_len - 1] == '/';
}

static int Track(int fd, const char* path) {
  if (fd < 0 || fd >= kMaxFds) return fd;
  faults[fd] = 0;
  passed[fd] = 0;
  if (Matches(path, getenv("QP_SHIM_EIO_READ"))) faults[fd] |= kReadFault;
  if (Matches(path, getenv("QP_SHIM_EIO_WRITE"))) faults[fd] |= kWriteFault;
  return fd;
}

static unsigned long long Allowance(void) {
  const char* after = getenv("QP_SHIM_EIO_AFTER");
  return after ? strtoull(after, NULL, 10) : 0;
}

/* How many of `count` bytes may go through on fd; -1 when the call fails. */
static ssize_t Permitted(int fd, size_t count, int fault) {
  if (fd < 0 || fd >= kMaxFds || !(faults[fd] & fault)) return (ssize_t)count;
  unsigned long long allowance = Allowance();
  if (passed[fd] >= allowance || count == 0) {
    if (count == 0) return 0;
    errno = EIO;
    return -1;
  }
  unsigned long long left = allowance - passed[fd];
  return (ssize_t)(count < left ? count : left);
}

static mode_t ModeArg(int flags, va_list args) {
  return (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(args, int) : 0;
}

typedef int (*OpenFn)(const char*, int, ...);
typedef int (*OpenAtFn)(int, const char*, int, ...);
typedef int (*Open2Fn)(const char*, int);
typedef int (*OpenAt2Fn)(int, const char*, int);
typedef ssize_t (*ReadFn)(int, void*, size_t);
typedef ssize_t (*WriteFn)(int, const void*, size_t);
typedef int (*CloseFn)(int);
typedef int (*DupFn)(int);
typedef int (*Dup2Fn)(int, int);
typedef int (*Dup3Fn)(int, int, int);
typedef ssize_t (*CopyFn)(int, off_t*, int, off_t*, size_t, unsigned);

/* The call this one stands in for. Assigned through a void* as POSIX
 * suggests, since C has no cast from object to function pointer. */
#define NEXT(name, type)   \
  static type next_##name; \
  if (!next_##name) *(void**)(&next_##name) = dlsym(RTLD_NEXT, #name)

int open(const char* path, int flags, ...) {
  NEXT(open, OpenFn);
  va_list args;
  va_start(args, flags);
  mode_t mode = ModeArg(flags, args);
  va_end(args);
  return Track(next_open(path, flags, mode), path);
}

int open64(const char* path, int flags, ...) {
  NEXT(open64, OpenFn);
  va_list args;
  va_start(args, flags);
  mode_t mode = ModeArg(flags, args);
  va_end(args);
  return Track(next_open64(path, flags, mode), path);
}

int openat(int dir_fd, const char* path, int flags, ...) {
  NEXT(openat, OpenAtFn);
  va_list args;
  va_start(args, flags);
  mode_t mode = ModeArg(flags, args);
  va_end(args);
  return Track(next_openat(dir_fd, path, flags, mode), path);
}

int openat64(int dir_fd, const char* path, int flags, ...) {
  NEXT(openat64, OpenAtFn);
  va_list args;
  va_start(args, flags);
  mode_t mode = ModeArg(flags, args);
  va_end(args);
  return Track(next_openat64(dir_fd, path, flags, mode), path);
}

/* The fortified entry points a program built with _FORTIFY_SOURCE calls. */
int __open_2(const char* path, int flags) {
  NEXT(__open_2, Open2Fn);
  return Track(next___open_2(path, flags), path);
}

int __open64_2(const char* path, int flags) {
  NEXT(__open64_2, Open2Fn);
  return Track(next___open64_2(path, flags), path);
}

int __openat_2(int dir_fd, const char* path, int flags) {
  NEXT(__openat_2, OpenAt2Fn);
  return Track(next___openat_2(dir_fd, path, flags), path);
}

int __openat64_2(int dir_fd, const char* path, int flags) {
  NEXT(__openat64_2, OpenAt2Fn);
  return Track(next___openat64_2(dir_fd, path, flags), path);
}

int creat(const char* path, mode_t mode) { return open(path, O_WRONLY | O_CREAT | O_TRUNC, mode); }

int creat64(const char* path, mode_t mode) {
  return open64(path, O_WRONLY | O_CREAT | O_TRUNC, mode);
}

ssize_t read(int fd, void* buffer, size_t count) {
  NEXT(read, ReadFn);
  ssize_t permitted = Permitted(fd, count, kReadFault);
  if (permitted < 0) return -1;
  ssize_t n = next_read(fd, buffer, (size_t)permitted);
  if (n > 0 && fd < kMaxFds) passed[fd] += (unsigned long long)n;
  return n;
}

ssize_t write(int fd, const void* buffer, size_t count) {
  NEXT(write, WriteFn);
  ssize_t permitted = Permitted(fd, count, kWriteFault);
  if (permitted < 0) return -1;
  ssize_t n = next_write(fd, buffer, (size_t)permitted);
  if (n > 0 && fd < kMaxFds) passed[fd] += (unsigned long long)n;
  return n;
}

/* A copy of a tracked descriptor fails as the original does (dd moves its
 * output file onto standard output this way). */
static int Inherit(int old_fd, int new_fd) {
  if (new_fd < 0 || new_fd >= kMaxFds) return new_fd;
  int tracked = old_fd >= 0 && old_fd < kMaxFds;
  faults[new_fd] = tracked ? faults[old_fd] : 0;
  passed[new_fd] = tracked ? passed[old_fd] : 0;
  return new_fd;
}

int dup(int fd) {
  NEXT(dup, DupFn);
  return Inherit(fd, next_dup(fd));
}

int dup2(int fd, int new_fd) {
  NEXT(dup2, Dup2Fn);
  return Inherit(fd, next_dup2(fd, new_fd));
}

int dup3(int fd, int new_fd, int flags) {
  NEXT(dup3, Dup3Fn);
  return Inherit(fd, next_dup3(fd, new_fd, flags));
}

/* Tools such as cat copy in the kernel, bypassing read() and write(). */
ssize_t copy_file_range(int in_fd, off_t* in_off, int out_fd, off_t* out_off, size_t count,
                        unsigned flags) {
  NEXT(copy_file_range, CopyFn);
  ssize_t permitted = Permitted(in_fd, count, kReadFault);
  if (permitted < 0) return -1;
  permitted = Permitted(out_fd, (size_t)permitted, kWriteFault);
  if (permitted < 0) return -1;
  ssize_t n = next_copy_file_range(in_fd, in_off, out_fd, out_off, (size_t)permitted, flags);
  if (n > 0 && in_fd >= 0 && in_fd < kMaxFds) passed[in_fd] += (unsigned long long)n;
  if (n > 0 && out_fd >= 0 && out_fd < kMaxFds) passed[out_fd] += (unsigned long long)n;
  return n;
}

int close(int fd) {
  NEXT(close, CloseFn);
  if (fd >= 0 && fd < kMaxFds) faults[fd] = 0;
  return next_close(fd);
}
