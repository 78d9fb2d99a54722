/*
 * Serves reads at arbitrary offsets, from a string in memory or from a file that is only read
 * forward. FileAccess keeps its place in position_, which must advance with each Consume; ReadAt
 * and Size both move through SkipTo, which reopens the file to go back.
 */
#include "runtime/random_access.h"

#include <algorithm>
#include <limits>

namespace qp {

std::string BytesAccess::ReadAt(std::uint64_t offset, std::size_t n, Where where) {
  // Subtracting avoids an overflow in offset + n: for 10 bytes, offset 8 and n 3, 3 > 2 throws.
  if (offset > bytes_.size() || n > bytes_.size() - offset) throw Failure(kDiskReadPastEnd, where);
  return bytes_.substr(static_cast<std::size_t>(offset), n);
}

// The lambda holds `files` by reference, so it must outlive this object.
FileAccess::FileAccess(Files& files, std::string name)
    : open_([&files, name = std::move(name)] { return files.OpenText(name); }) {}

void FileAccess::Rewind(Where) {
  file_ = open_();
  position_ = 0;
}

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
    // The skip runs into the end of the file, which leaves position_ equal to its length.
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
