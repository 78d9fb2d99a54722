/*
 * Reads byte ranges at a given offset from a string in memory, a temporary file that grows by
 * appending, or a named file read forward and reopened to go back. A range past the end throws
 * kDiskReadPastEnd instead of coming back short. size_ and position_ must move in step with the
 * bytes they count.
 */
#include "runtime/random_access.h"

#include <algorithm>
#include <limits>

namespace qp {

std::string BytesAccess::ReadAt(std::uint64_t offset, std::size_t n, Where where) {
  // Testing offset first keeps the subtraction from wrapping, as offset + n could. Of 10 bytes,
  // offset 8 with n 3 fails, while offset 10 with n 0 gives an empty string.
  if (offset > bytes_.size() || n > bytes_.size() - offset) throw Failure(kDiskReadPastEnd, where);
  return bytes_.substr(static_cast<std::size_t>(offset), n);
}

SpooledAccess::SpooledAccess(Where where) : file_(std::tmpfile()) {
  if (file_ == nullptr) throw Failure(kAccessDenied, "no temporary file to hold it in", where);
}

SpooledAccess::~SpooledAccess() { std::fclose(file_); }

void SpooledAccess::Append(std::string_view bytes, Where where) {
  // std::fseek takes a long, 32 bits on Windows: a PAK's offsets are too.
  if (size_ + bytes.size() > std::uint64_t{std::numeric_limits<std::int32_t>::max()}) {
    throw Failure(kInvalidData, "more bytes than a PAK can address", where);
  }
  // ReadAt moves the shared file position, and C streams need a seek between reading and writing.
  if (std::fseek(file_, 0, SEEK_END) != 0 ||
      std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    throw Failure(kDiskWriteError, "the temporary file that holds it cannot grow", where);
  }
  size_ += bytes.size();
}

std::string SpooledAccess::ReadAt(std::uint64_t offset, std::size_t n, Where where) {
  if (offset > size_ || n > size_ - offset) throw Failure(kDiskReadPastEnd, where);
  std::string out(n, '\0');
  // The cast to long fits because Append keeps size_ within 32 bits.
  if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0 ||
      std::fread(out.data(), 1, n, file_) != n) {
    throw Failure(kReadFault, "the temporary file that holds it cannot be read", where);
  }
  return out;
}

// Nothing is opened until the first read. The lambda keeps a reference, so files must outlive this
// object.
FileAccess::FileAccess(Files& files, std::string name)
    : open_([&files, name = std::move(name)] { return files.OpenText(name); }) {}

void FileAccess::Rewind(Where) {
  file_ = open_();
  position_ = 0;
}

// Returns false when the file ends before offset, leaving position_ at the file's length.
bool FileAccess::SkipTo(std::uint64_t offset, Where where) {
  if (!file_.is_open() || offset < position_) Rewind(where);
  while (position_ < offset) {
    const auto available = file_.Available(where);
    if (available.empty()) return false;
    const std::size_t step =
        static_cast<std::size_t>(std::min<std::uint64_t>(available.size(), offset - position_));
    file_.Consume(step);
    position_ += step;
  }
  return true;
}

std::uint64_t FileAccess::Size(Where where) {
  if (!size_) {
    // No file reaches this offset, so the skip runs to the end and position_ becomes the size. A
    // later ReadAt below it reopens the file.
    SkipTo(std::numeric_limits<std::uint64_t>::max(), where);
    size_ = position_;
  }
  return *size_;
}

std::string FileAccess::ReadAt(std::uint64_t offset, std::size_t n, Where where) {
  if (!SkipTo(offset, where)) throw Failure(kDiskReadPastEnd, where);
  std::string out;
  out.reserve(n);
  while (out.size() < n) {
    const auto available = file_.Available(where);
    if (available.empty()) throw Failure(kDiskReadPastEnd, where);
    const std::size_t step = std::min(available.size(), n - out.size());
    out.append(reinterpret_cast<const char*>(available.data()), step);
    file_.Consume(step);
    position_ += step;
  }
  return out;
}

}  // namespace qp
