// What a system provides, all of it: the terminal or console, the file
// calls, signals and breaks, and the clock. A new system is one folder
// beside this header (posix/, windows/) implementing what it declares; the
// rest of the program is the same on every system, and what the systems
// would otherwise each write alike is built once on top of these calls
// (host_files.h: the file stack of both front ends, with its two policies).
//
// Only the entry, main.cpp, takes the host from here; nothing else in the
// program knows which system it runs on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "console/renderer.h"
#include "console/terminal_channel.h"
#include "console/text_console.h"
#include "runtime/file_system.h"

namespace qp {

// ---- The terminal or console ------------------------------------------------

// The terminal the program runs in, from open to Restore: the text
// console's backend and the viewer's channel. Every way out (a normal end, a
// runtime error, Ctrl-Break, a terminating or crash signal) puts back the
// exact settings it had, the colours reset and the cursor shown.
class HostTerminal : public ConsoleBackend, public TerminalChannel {
 public:
  // Finds where the terminal's cursor is and makes the screen start there,
  // within the window's top 25 rows (scrolling the shell's lines up when the
  // cursor is lower).
  // Keys typed meanwhile go to `keys`.
  virtual void Start(Screen& screen, KeyQueue& keys) = 0;

  // Shows the last presented screen, then puts the terminal back as it was.
  // Safe to call more than once; never throws.
  virtual void Restore() = 0;

  // Whether standard input is this same terminal: its reads are then the
  // keyboard's typed lines.
  virtual bool IsStandardInput() const = 0;

  // What the terminal shows our text with, as the locale decided.
  virtual Charset charset() const = 0;
};

// The process's terminal, in the program's mode. Only one exists at a time.
// On failure returns null and puts the reason into `why`.
std::unique_ptr<HostTerminal> OpenHostTerminal(std::string& why);

// ---- The file calls ---------------------------------------------------------

// A file the system opened, with what the file stack asks of it beyond
// reading and writing.
class PortFile : public SystemFile {
 public:
  // Cut to nothing (a file that holds nothing is left alone). 0, or the DOS
  // error.
  virtual int Truncate() = 0;
  // Everything written is on the disk. 0, or the DOS error.
  virtual int Sync() = 0;
};

// The system's file calls on the names of one folder, each name used as it
// comes (the file stack looks names up first). Every refusal is the DOS
// error number the program reports; a call that Ctrl-Break ended, or that
// found one waiting, answers kBreakStatus. A call that starts new work (an
// open, a read) asks `typed` first; one that may wait for someone else (a
// FIFO, a device) asks it again while it waits. A write never asks before
// it starts: it may be putting on disk what a failure leaves.
class FileCalls {
 public:
  virtual ~FileCalls() = default;

  // An existing file that is not a folder; a lump (kReadWrite) refused with
  // 5 when it is marked read-only. Null and `error` set on a refusal.
  virtual std::unique_ptr<PortFile> Open(const std::string& name, FileSystem::Access access,
                                         const BreakCheck& typed, int& error) = 0;
  // An existing file opened for writing, untouched, or a new one (`created`);
  // an existing file marked read-only, or a folder, refused with 5.
  virtual std::unique_ptr<PortFile> OpenForWriting(const std::string& name, const BreakCheck& typed,
                                                   bool& created, int& error) = 0;
  // An existing device or pipe, opened for writing.
  virtual std::unique_ptr<PortFile> OpenDevice(const std::string& name, int& error) = 0;
  // A new file under a name nobody has (`taken` when the name is in use),
  // which a signal may remove while it is written. When `like` names a
  // file, the new one takes its permissions (and, where allowed, its owner),
  // as editing that file in place would have kept them.
  virtual std::unique_ptr<PortFile> CreateTemporary(const std::string& name,
                                                    const std::string& like, bool& taken,
                                                    int& error) = 0;
  // `from` renamed over `to` in one step. 0, or the DOS error.
  virtual int Replace(const std::string& from, const std::string& to) = 0;
  virtual void Remove(const std::string& name) = 0;

  // The standard stream, borrowed: closing it leaves it open.
  virtual std::unique_ptr<PortFile> Stream(StandardStream stream, const BreakCheck& typed) = 0;
  virtual FileFacts StreamFacts(StandardStream stream) = 0;
  virtual bool IsTerminal(StandardStream stream) = 0;
  // What `name` leads to now, through links.
  virtual FileFacts Facts(const std::string& name) = 0;

  // How DOS found `name`: each part by its exact name, else by the first
  // entry of its folder equal to it ignoring ASCII case. Unchanged where
  // nothing matches, so creation uses the name as given.
  virtual std::string FindIgnoringCase(const std::string& name) = 0;
  // The file a result replaces: through symbolic links to the file they
  // name, so a link keeps pointing at the new result.
  virtual std::string FollowLinks(const std::string& name) = 0;

  // While a result is unfinished, the file a signal that ends the process
  // (or a closed console window) removes on its way out. The answer is
  // handed back to ForgetOnEnd once the file is placed or removed.
  virtual int RemoveOnEnd(const std::string& name) = 0;
  virtual void ForgetOnEnd(int token) = 0;
};

// The characters that end a folder in a name.
extern const std::string_view kFolderSeparators;

// The current folder's file calls, an empty check standing for no breaks.
std::unique_ptr<FileCalls> OpenFileCalls();

// The current folder's files, for either front end (host_files.h).
std::unique_ptr<FileSystem> OpenHostFileSystem();

// The standard streams made ready for the command line's text, and put
// back as they were when the object goes (Windows: the console's code page
// is UTF-8 meanwhile).
class TextStreams {
 public:
  TextStreams();
  ~TextStreams();
  TextStreams(const TextStreams&) = delete;
  TextStreams& operator=(const TextStreams&) = delete;
};

// ---- Signals and breaks -----------------------------------------------------

// How often a file call that waits (a FIFO nobody opens, a device that
// never answers) is interrupted to look at the keyboard for a Ctrl-Break.
inline constexpr int kBreakWatchIntervalMs = 50;

// ---- The clock --------------------------------------------------------------

// std::chrono::steady_clock, which every system has (runtime/deadline.h);
// and the process's number, which makes names of the moment its own.
std::uint64_t ProcessNumber();

}  // namespace qp
