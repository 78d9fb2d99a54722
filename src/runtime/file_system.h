// What the file services need from the system: files opened by name, read,
// written and closed, and the process's standard input. Every refusal comes
// back as the DOS error number the program reports; the streams in files.h
// add buffering and DOS semantics on top and throw.
//
// A call that Ctrl-Break ended (or that found one waiting) answers
// kBreakStatus.
//
// Names arrive as UTF-8. How a name finds its file (DOS found names ignoring
// case) is the system's affair, and so is telling that a file about to be
// created is one of those the program is reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qp {

// Whether Ctrl-Break was typed (and is still to be reported).
using BreakCheck = std::function<bool()>;

// Which regular file an open file is, whatever name or link led to it.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t node = 0;
  bool operator==(const FileIdentity&) const = default;
};

// One open file of the system. Destroying it closes it (errors ignored: the
// failure that got us there is the one reported).
class SystemFile {
 public:
  virtual ~SystemFile() = default;
  // Up to n bytes into `into`; `got` is 0 at the end. 0, or the DOS error.
  virtual int Read(std::uint8_t* into, std::size_t n, std::size_t& got) = 0;
  // All n bytes; `done` tells how many reached the file, also on an error.
  // 0, or the DOS error (101 when the disk is full).
  virtual int Write(const std::uint8_t* data, std::size_t n, std::size_t& done) = 0;
  // Closes the file, which is closed whatever the answer. 0, or the DOS error.
  virtual int Close() = 0;
  // Which regular file this is; false for anything else (a device, a pipe),
  // which a new file of the same name could not empty.
  virtual bool RegularFile(FileIdentity& identity) const = 0;
};

class FileSystem {
 public:
  enum class Access {
    kReadWrite,  // a lump: opened for writing too, as DOS did, so a read-only
                 // file is refused with 5 (even for root)
    kReadOnly,   // a text file
  };

  virtual ~FileSystem() = default;
  // An existing file that is not a folder. Null and `error` set on a refusal.
  virtual std::unique_ptr<SystemFile> Open(const std::string& name, Access access, int& error) = 0;
  // A file created, or truncated to nothing. A file without write
  // permission is refused with 5, even for root, as DOS refused a file with
  // the read-only attribute; so is one of `in_use` (the files being read,
  // which truncating would destroy unread), as DOS refused a file in use.
  // Either refusal leaves the file untouched. Null and `error` set on a
  // refusal.
  virtual std::unique_ptr<SystemFile> Create(const std::string& name,
                                             const std::vector<FileIdentity>& in_use,
                                             int& error) = 0;
  // The process's standard input, borrowed: closing it leaves it open.
  virtual std::unique_ptr<SystemFile> StandardInput() = 0;

  // How the files learn of a Ctrl-Break typed while they work: asked before
  // each call, and while a call waits on a FIFO or a device. Set before the
  // first file is opened; without it no call is ended by a break.
  virtual void WatchForBreak(BreakCheck typed) = 0;
};

}  // namespace qp
