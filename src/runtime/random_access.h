// Bytes at any place of a file, for archives of which only a few parts are
// wanted (a PAK's header, its directory at the end, one entry).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/failure.h"
#include "runtime/files.h"

namespace qp {

class RandomAccess {
 public:
  virtual ~RandomAccess() = default;
  virtual std::uint64_t Size(Where where = Where::current()) = 0;
  // Exactly n bytes from `offset`; error 100 when the file ends before.
  virtual std::string ReadAt(std::uint64_t offset, std::size_t n,
                             Where where = Where::current()) = 0;
};

// Over bytes in memory: standard input read whole, and tests.
class BytesAccess : public RandomAccess {
 public:
  explicit BytesAccess(std::string bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t Size(Where = Where::current()) override { return bytes_.size(); }
  std::string ReadAt(std::uint64_t offset, std::size_t n, Where where = Where::current()) override;

 private:
  std::string bytes_;
};

// Over bytes appended to an unnamed temporary file (std::tmpfile, removed
// by the system however the process ends): a PAK that comes through a pipe
// is read again at any place without being held in memory.
class SpooledAccess : public RandomAccess {
 public:
  // Refused (error 5) when the system gives no temporary file.
  explicit SpooledAccess(Where where = Where::current());
  ~SpooledAccess() override;
  SpooledAccess(const SpooledAccess&) = delete;
  SpooledAccess& operator=(const SpooledAccess&) = delete;

  // Error 101 when the temporary's disk is full.
  void Append(std::string_view bytes, Where where = Where::current());
  std::uint64_t Size(Where = Where::current()) override { return size_; }
  std::string ReadAt(std::uint64_t offset, std::size_t n, Where where = Where::current()) override;

 private:
  std::FILE* file_;
  std::uint64_t size_ = 0;
};

// Over a file that `open` opens, read only, from its start. The file
// services only read forward, so a step back opens the file again: memory
// stays one buffer whatever the archive's size, and a PAK costs at most a
// few passes over it.
class FileAccess : public RandomAccess {
 public:
  // `size`, when known, saves a pass to find it.
  explicit FileAccess(std::function<InputFile()> open,
                      std::optional<std::uint64_t> size = std::nullopt)
      : open_(std::move(open)), size_(size) {}
  // A file by name through the menu's file services, as a text file is
  // opened: read only, so a PAK on a read-only medium is read too.
  FileAccess(Files& files, std::string name);
  std::uint64_t Size(Where where = Where::current()) override;
  std::string ReadAt(std::uint64_t offset, std::size_t n, Where where = Where::current()) override;

 private:
  void Rewind(Where where);
  // Moves forward to `offset`; false when the file ends first.
  bool SkipTo(std::uint64_t offset, Where where);

  std::function<InputFile()> open_;
  InputFile file_;
  std::uint64_t position_ = 0;
  std::optional<std::uint64_t> size_;
};

}  // namespace qp
