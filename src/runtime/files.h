// File services with DOS semantics, over the system's files (file_system.h).
//
// What the program relies on, as DOS gave it:
//  * names resolve case-insensitively within their folder (exact match first);
//  * a lump is opened with read and write access, so a file without write
//    permission counts as read-only and is refused with error 5, even for root;
//  * output files are created anew or truncated, except one without write
//    permission (error 5, even for root) and one of the files being read
//    (error 5, a file in use: truncating it would destroy it unread);
//  * every refused call becomes a Failure with the DOS error number;
//  * an empty name stands for the process's standard input.
//
// Reads and writes go through buffers (never a system call per byte). When a
// failure unwinds the stack, an open lump writer still puts every byte it was
// given on disk; a text writer only its completed 128-byte blocks, as the DOS
// text-file buffer did.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/failure.h"
#include "runtime/file_system.h"

namespace qp {

// What the files open through one Files share with it (files.cpp).
class OpenFileSet;

// Standard input when it is the program's own keyboard: a file of its own
// (the console's typed lines), opened for each read of an empty name.
using TypedInputSource = std::function<std::unique_ptr<SystemFile>()>;

// Memory for the file buffers that starts a memory page. The system copies
// a file's pages into a buffer and out of it, and on AMD processors (an
// EPYC, measured) it copies at a fifth of its speed where the buffer starts
// 16 bytes past a page's start, which is where the heap puts a large block.
template <class T>
struct PageAligned {
  using value_type = T;
  static constexpr std::align_val_t kPage{4096};
  PageAligned() = default;
  template <class U>
  PageAligned(const PageAligned<U>&) noexcept {}
  T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kPage)); }
  void deallocate(T* p, std::size_t) noexcept { ::operator delete(p, kPage); }
  template <class U>
  bool operator==(const PageAligned<U>&) const noexcept {
    return true;
  }
};
using FileBuffer = std::vector<std::uint8_t, PageAligned<std::uint8_t>>;

// The size of each read of a file and of each write of a result: large
// enough that a stream costs few system calls, small enough that memory
// stays constant and low whatever the file size, and that a buffer stays in
// the processor's cache between its read and its write (1 MiB would not).
// Reads are the larger: a table is six times the lump it stands for, and
// read in 256 KiB rather than 128 it went back into one 2 % sooner, side by
// side, and the byte maps no slower, for 0.1 to 0.3 MiB more at the peak
// (3.9 MiB at most). Writes of 256 KiB too took the menu's peak to 4 MiB.
inline constexpr std::size_t kInputBufferSize = 256 * 1024;
inline constexpr std::size_t kOutputBufferSize = 128 * 1024;

// A byte source: a file, standard input, or bytes in memory (tests, fuzzing).
class InputFile {
 public:
  InputFile();  // not open: every read fails with 103
  InputFile(InputFile&&) noexcept;
  InputFile& operator=(InputFile&&) noexcept;
  ~InputFile();

  // Bytes in memory; their failures (an end too soon) are about `subject`.
  static InputFile FromBytes(std::string bytes, std::string subject = {});
  // A file the caller opened itself, buffered like the ones Files opens;
  // its failures are about `subject` (Failure::About).
  static InputFile Over(std::unique_ptr<SystemFile> file, std::string subject = {});

  bool is_open() const { return open_; }
  // Bytes of the last read not consumed yet.
  std::size_t buffered() const { return end_ - pos_; }

  // -1 when no byte is left.
  int Peek(Where where = Where::current()) {
    if (pos_ < end_) return buffer_[pos_];
    return Refill(where) ? buffer_[pos_] : -1;
  }
  int Get(Where where = Where::current()) {
    if (pos_ < end_) return buffer_[pos_++];
    return Refill(where) ? buffer_[pos_++] : -1;
  }
  bool AtEnd(Where where = Where::current()) { return Peek(where) < 0; }

  // One byte of a lump; error 100 when the file has ended.
  std::uint8_t ReadByte(Where where = Where::current()) {
    if (pos_ < end_) return buffer_[pos_++];
    if (!Refill(where)) throw Failure(kDiskReadPastEnd, where).About(subject_);
    return buffer_[pos_++];
  }

  // Bulk access for loops that transform whole blocks: the bytes buffered
  // now (refilling when empty); empty at the end. Consume() takes n of them.
  std::basic_string_view<std::uint8_t> Available(Where where = Where::current());
  void Consume(std::size_t n) { pos_ += n; }

  void Close(Where where = Where::current());

 private:
  friend class Files;
  bool Refill(Where where);  // false at the end; throws on a read error or 103
  void Release() noexcept;   // the file closed, no longer counted as open

  bool open_ = false;
  std::unique_ptr<SystemFile> file_;       // null for bytes in memory
  std::shared_ptr<OpenFileSet> open_set_;  // where file_ is counted as open
  bool ended_ = false;                     // once at the end, stays there (the keyboard's Ctrl-D)
  std::string subject_;                    // what its failures are about
  FileBuffer buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
};

enum class OutputKind {
  kLump,  // every byte reaches the file, even when a failure ends the program
  kText,  // written in 128-byte blocks; an incomplete block is lost on failure
};

class OutputFile {
 public:
  OutputFile();
  OutputFile(OutputFile&&) noexcept;
  OutputFile& operator=(OutputFile&&) noexcept;
  // A file the caller created itself, buffered like the ones Files creates;
  // its failures are about `subject` (Failure::About).
  static OutputFile Over(std::unique_ptr<SystemFile> file, OutputKind kind,
                         std::string subject = {});
  // Not closed by the program (a failure is on its way up): what the file
  // would hold by now goes to it, a lump every byte, a text file its
  // completed 128-byte blocks. That write failing is a failure that came
  // first; Files::FirstFailure hands it on.
  ~OutputFile();

  bool is_open() const { return open_; }

  void WriteByte(std::uint8_t byte, Where where = Where::current()) {
    if (used_ == buffer_.size()) Flush(where);
    Note(where);
    buffer_[used_++] = byte;
  }
  void Write(std::string_view bytes, Where where = Where::current());
  void Write(const std::uint8_t* bytes, std::size_t n, Where where = Where::current());

  // For loops that make their bytes in whole blocks: the free end of the
  // buffer (written out first when there is none), to make them in place
  // rather than copy them in. Commit(n) then adds the first n of them, as
  // a Write of them at `where` would have.
  std::span<std::uint8_t> Room(Where where = Where::current()) {
    if (used_ == buffer_.size()) Flush(where);
    Note(where);
    return {buffer_.data() + used_, buffer_.size() - used_};
  }
  void Commit(std::size_t n) { used_ += n; }

  // Close flushes everything (a text file's last, partial block included).
  void Close(Where where = Where::current());

 private:
  friend class Files;
  friend class OpenFileSet;

  // Where a stretch of the buffer, up to the next one, was written from.
  struct Run {
    std::size_t start;
    Where where;
  };

  void Note(Where where) {
    if (runs_.empty() || runs_.back().where != where) NewRun(where);
  }
  // Statements that take turns byte by byte (a table's components read one
  // at a time) make a stretch a byte: past a bound, what is due goes to the
  // file first, so the bookkeeping stays small whatever the pattern.
  void NewRun(Where where);
  // How much of the buffer the file would already hold, had every write
  // gone straight to it: a lump all of it, a text file its whole blocks.
  std::size_t Due() const;
  // The first n bytes of the buffer to the file. On a refusal the buffer is
  // dropped and the failure is the statement's that would have seen it: the
  // one that wrote the failing byte (for a text file the one that completed
  // its block; for the last, partial block the closing one).
  void WriteOut(std::size_t n, const Where* closing);
  void Flush(Where where);  // the whole buffer, when it is full
  void Settle() { WriteOut(Due(), nullptr); }
  void Abandon() noexcept;  // what the destructor does, leaving it not open
  void Unregister() noexcept;

  bool open_ = false;
  std::unique_ptr<SystemFile> file_;
  OutputKind kind_ = OutputKind::kLump;
  std::string subject_;  // what its failures are about
  FileBuffer buffer_;
  std::size_t used_ = 0;
  std::vector<Run> runs_;
  std::shared_ptr<OpenFileSet> open_set_;  // where this file is counted as open
};

// The file services of one program run, relative to one folder.
class Files {
 public:
  explicit Files(std::unique_ptr<FileSystem> system);

  void set_typed_input(TypedInputSource typed) { typed_input_ = std::move(typed); }

  // Names arrive as the program holds them: CP437 bytes, converted to UTF-8.
  InputFile OpenLump(std::string_view name, Where where = Where::current());
  InputFile OpenText(std::string_view name, Where where = Where::current());
  OutputFile CreateLump(std::string_view name, Where where = Where::current());
  OutputFile CreateText(std::string_view name, Where where = Where::current());

  // The start-up probe: whether OpenLump would succeed. Never throws.
  bool CanOpenLump(std::string_view name);

  // The files are buffered, the original wrote as it went: before anything
  // else shows (a screen write), what the open results would already hold
  // goes to them, and a write that fails here fails at its own statement.
  void Settle();
  // The failure to report for `caught`: an earlier write of a result that
  // failed only as `caught` unwound it came first.
  Failure FirstFailure(const Failure& caught);

 private:
  InputFile OpenInput(std::string_view name, FileSystem::Access access, Where where);
  OutputFile CreateOutput(std::string_view name, OutputKind kind, Where where);

  std::unique_ptr<FileSystem> system_;
  TypedInputSource typed_input_;
  std::shared_ptr<OpenFileSet> open_set_;
};

}  // namespace qp
