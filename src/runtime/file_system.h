// What the file services need from the system: files opened by name, read,
// written and closed, the process's standard streams, and what a name leads
// to. Every refusal comes back as the DOS error number the program reports;
// the streams in files.h add buffering and DOS semantics on top and throw.
//
// A call that Ctrl-Break ended (or that found one waiting) answers
// kBreakStatus.
//
// Names arrive as UTF-8. Both front ends open their files here, each with
// its own policy, chosen at every open: the menu finds names ignoring case
// and writes its results in place, keeping DOS's partial files on a
// failure; the command line uses names as given ("-" for a standard
// stream) and replaces a result only once it is complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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

// The name that stands for standard input or standard output, for the
// command line.
inline constexpr std::string_view kStandardStreamName = "-";

enum class StandardStream { kInput, kOutput, kError };

// What a name leads to now.
struct FileFacts {
  bool exists = false;
  bool folder = false;
  bool device = false;      // there, and neither a folder nor a regular file
  bool read_only = false;   // a regular file that may not be written
  std::uint64_t links = 1;  // the names a regular file has
  // Open in another program that lets it be written but not replaced (an
  // editor's or a sync client's handle on Windows): written in place.
  bool held_open = false;
  // Regular files only: a device or a pipe is never "the same file".
  std::optional<FileIdentity> identity;
  std::optional<std::uint64_t> size;  // regular files only
};

// One name in a folder.
struct FolderEntry {
  std::string name;  // the entry's own name, no folder before it
  bool folder = false;
};

// How a name finds its file, and how a result is written.
struct FilePolicy {
  enum class Names {
    kDos,      // each part of the name by exact name, else ignoring ASCII case
    kAsGiven,  // exactly as given; "-" is the standard stream
  };
  enum class Results {
    kInPlace,        // created or truncated, written as it comes: what a
                     // failure leaves stays, as on DOS
    kReplacedWhole,  // written beside the target, put in its place only
                     // when complete; a failure leaves the target as it was
  };
  Names names;
  Results results;
};

inline constexpr FilePolicy kMenuFiles{FilePolicy::Names::kDos, FilePolicy::Results::kInPlace};
inline constexpr FilePolicy kCommandLineFiles{FilePolicy::Names::kAsGiven,
                                              FilePolicy::Results::kReplacedWhole};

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
    kReadOnly,   // a text file, or any input of the command line
  };

  virtual ~FileSystem() = default;
  // An existing file that is not a folder. Null and `error` set on a refusal.
  virtual std::unique_ptr<SystemFile> Open(const std::string& name, Access access,
                                           FilePolicy policy, int& error) = 0;
  // A result. In place: a file created, or truncated to nothing; a file
  // without write permission is refused with 5, even for root, as DOS
  // refused a file with the read-only attribute; so is one of `in_use` (the
  // files being read, which truncating would destroy unread), as DOS refused
  // a file in use. Either refusal leaves the file untouched.
  // Replaced whole: the bytes go to a new file beside the file `name` leads
  // to (the system's rules resolving links), without a name where the
  // system allows; Close() puts them on the disk and only then puts the
  // file in the old one's place, with the old one's owner, mode, access
  // lists and extended attributes. Where a new file cannot keep those, or
  // cannot be made in the folder, or the old file has other names too, the
  // whole result is written into the old file once complete, as cp writes
  // it. Destroyed before a successful Close(), it leaves `name` as it was
  // and no temporary behind, as does a signal that ends the process. "-"
  // is standard output, written once the result is complete. A folder or a
  // read-only file is refused with 5, a link to nothing with 2, a loop of
  // links with 3; a name that exists but is no regular file (a device, a
  // pipe) is written directly: there is nothing there to keep.
  // Null and `error` set on a refusal, with refusal() saying why.
  virtual std::unique_ptr<SystemFile> Create(const std::string& name,
                                             const std::vector<FileIdentity>& in_use,
                                             FilePolicy policy, int& error) = 0;
  // The process's standard input, borrowed: closing it leaves it open.
  virtual std::unique_ptr<SystemFile> StandardInput() = 0;

  // What `name` ("-": the standard stream `stream`) leads to now; nothing
  // known when it does not exist.
  virtual FileFacts Facts(const std::string& name, StandardStream stream) = 0;
  virtual bool IsTerminal(StandardStream stream) = 0;

  // For the command line's walks, names as given. The entries of folder
  // `name` ("." and ".." left out), sorted by name so that a walk is the
  // same on every run; a folder reached through a link is listed as no
  // folder (it is not walked into: links may make cycles). Empty with
  // `error` set when it cannot be read.
  virtual std::vector<FolderEntry> ListFolder(const std::string& name, int& error) = 0;
  // Folder `name` made unless it is there. 0, or the DOS error.
  virtual int MakeFolder(const std::string& name) = 0;

  // How the files learn of a Ctrl-Break typed while they work: asked before
  // each call, and while a call waits on a FIFO or a device. Set before the
  // first file is opened; without it no call is ended by a break.
  virtual void WatchForBreak(BreakCheck typed) = 0;

  // Why the last Create was refused, in the system's words and naming the
  // place that refused ("the folder 'out': Read-only file system"); empty
  // when the error number says it all.
  const std::string& refusal() const { return refusal_; }

 protected:
  std::string refusal_;
};

}  // namespace qp
