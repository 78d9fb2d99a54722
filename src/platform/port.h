// What a system provides, all of it: the terminal or console (HostTerminal's
// "What a system provides", with Start, IsStandardInput, Size and Facts),
// the file calls (PortFile, FileCalls), start and end, signals and breaks
// (BreakWatch, and one table of the ways out), and the clock. A new system
// is one folder beside this header (posix/, windows/) implementing what it
// declares; the rest of the program is the same on every system, and what
// the systems would otherwise each write alike is built once on top of
// these calls (host_terminal.cpp; host_files.h: the file stack of both
// front ends, with its two policies).
//
// Only the entry, main.cpp, takes the host from here; nothing else in the
// program knows which system it runs on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/keys.h"
#include "console/renderer.h"
#include "console/terminal_channel.h"
#include "console/text_console.h"
#include "platform/input_waits.h"
#include "runtime/file_system.h"

namespace qp {

// ---- The terminal or console ------------------------------------------------

// The terminal the program runs in, from open to Restore: the text
// console's backend and the viewer's channel. Every way out (a normal end, a
// runtime error, Ctrl-Break, a terminating or crash signal) puts back the
// exact settings it had, the colours reset and the cursor shown.
//
// The waits, the frames and the picture are the same on every system
// (host_terminal.cpp); each system provides the calls under "What a system
// provides" below, and its way to start and to describe the terminal.
class HostTerminal : public ConsoleBackend, public TerminalChannel {
 public:
  // Finds where the terminal's cursor is and makes the screen start there,
  // within the window's top 25 rows (scrolling the shell's lines up when the
  // cursor is lower).
  // Keys typed meanwhile go to `keys`.
  virtual void Start(Screen& screen, KeyQueue& keys) = 0;

  // Shows the last presented screen, then puts the terminal back as it was.
  // Safe to call more than once; never throws.
  void Restore();

  // Whether standard input is this same terminal: its reads are then the
  // keyboard's typed lines.
  virtual bool IsStandardInput() const = 0;

  // What the terminal shows our text with, as the locale decided.
  Charset charset() const { return charset_; }

  // ConsoleBackend
  void Present(const Screen& screen) override;
  void ReadInput(int timeout_ms, KeyQueue& keys) override;
  bool TakeBreak() override;
  void Sleep(int ms, KeyQueue& keys) override;

  // TerminalChannel (Size and Facts are the system's)
  void WriteRaw(std::string_view bytes) override;
  std::vector<std::string> Query(std::string_view query,
                                 const std::function<bool(const std::vector<std::string>&)>& done,
                                 int timeout_ms, KeyQueue& keys) override;
  void InvalidateScreen() override;
  void SetPicture(std::function<void()> redraw, std::string_view removal) override;

 protected:
  explicit HostTerminal(Charset charset) : renderer_(charset), charset_(charset) {}

  // ---- What a system provides ----
  // Waits up to wait_ms (-1: no limit) for what the terminal sends, then
  // decodes what arrived into inputs_ (replies only when `replies_wanted`).
  // Calls Gone() when the terminal is gone.
  virtual void WaitForInput(int wait_ms, bool replies_wanted) = 0;
  // All of `bytes` to the terminal; Gone() when it is gone.
  virtual void WriteAll(std::string_view bytes) = 0;
  // Puts the modes found at start back, with the sequence that leaves the
  // program's (and what takes a picture still up down first) unless the
  // terminal is gone. Called once.
  virtual void PutBack() = 0;
  // A Ctrl-Break that reached the process beside the keyboard's bytes (a
  // signal, the console's control handler) since the last look.
  virtual bool TakeInterrupt() = 0;
  // What takes the picture now up down (empty: none), kept where a way out
  // the program does not see (a signal, a closed window) finds it.
  virtual void KeepPictureRemoval(std::string_view removal) = 0;
  // What happened beside the input (a resize, a return from a stop, told by
  // a signal); true when the screen must be drawn again.
  virtual bool TakeOutsideEvents() { return false; }
  // After a query's replies: what is left in the decoder is the user's.
  virtual void EndReplies(KeyQueue&) {}

  // ---- Shared with the systems ----
  // Waits up to wait_ms for input, then hands out what arrived: keys to
  // `keys`, replies to `replies` (dropped if null), a Ctrl-Break noted.
  void Pump(int wait_ms, KeyQueue& keys, std::vector<std::string>* replies);
  // The renderer at the window's size, which it answers.
  WindowSize FitToWindow();
  // The screen starts at the terminal's cursor, at `row`, `col` (1-based)
  // of a window of `window_rows` (platform/screen_start.h).
  void BeginScreenAt(int row, int col, int window_rows, Screen& screen);
  // The window changed size: the renderer follows, and draws it all again.
  void Resized();
  // The picture or the text screen again.
  void Redraw();
  // PutBack, once.
  void PutBackOnce();
  [[noreturn]] void Gone();
  void CheckGone() const;
  bool gone() const { return gone_; }
  bool restored() const { return restored_; }
  bool picture_up() const { return static_cast<bool>(picture_); }

  Renderer renderer_;
  std::vector<Input> inputs_;  // decoded, not yet handed out
  bool break_ = false;

 private:
  InputPump PumpInto(KeyQueue& keys);

  Charset charset_;
  const Screen* last_screen_ = nullptr;
  std::function<void()> picture_;  // set while the viewer's picture is up
  std::string frame_;              // the bytes of one Present
  bool gone_ = false;
  bool restored_ = false;
};

// The process's terminal, in the program's mode. Only one exists at a time.
// On failure returns null and puts the reason into `why`.
std::unique_ptr<HostTerminal> OpenHostTerminal(std::string& why);

// ---- The file calls ---------------------------------------------------------

// A file the system opened, with what the file stack asks of it beyond
// reading and writing.
class PortFile : public SystemFile {
 public:
  // All n bytes, a piece at a time (host_files.cpp): a write that takes
  // nothing and reports no error means the disk is full.
  int Write(const std::uint8_t* data, std::size_t n, std::size_t& done) final;
  // As much of n bytes as the system takes in one call (`written`, also on
  // an error). 0, or the DOS error.
  virtual int WriteSome(const std::uint8_t* data, std::size_t n, std::size_t& written) = 0;
  // Cut to nothing (a file that holds nothing is left alone). 0, or the DOS
  // error.
  virtual int Truncate() = 0;
  // Everything written is on the disk. 0, or the DOS error.
  virtual int Sync() = 0;
  // Back to the first byte, to read again what was written (a spool). 0, or
  // the DOS error.
  virtual int Rewind() = 0;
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
  // A new file that takes the name `name`, which nobody has (`taken` when
  // it is in use), at the latest when Place puts it in place: where the
  // system has files without a name it has none before, so nothing is left
  // whatever ends the process; else a signal may remove it while it is
  // written. When `like` names a file, the new one takes its owner, mode,
  // access lists and extended attributes, as editing that file in place
  // would have kept them; `kept` is false when it could not take them all
  // (an owner we may not give): the caller then writes into `like` itself.
  // `why`: the system's words for a refusal, naming the folder.
  virtual std::unique_ptr<PortFile> CreateTemporary(const std::string& name,
                                                    const std::string& like, bool& taken,
                                                    bool& kept, int& error, std::string& why) = 0;
  // The finished temporary `file` (made as `from`) takes `to`'s place in
  // one step, and is closed. 0, or the DOS error.
  virtual int Place(std::unique_ptr<PortFile> file, const std::string& from,
                    const std::string& to) = 0;
  // A file without a name, for bytes written and read back (Rewind), gone
  // when closed. Null and `error` set on a refusal.
  virtual std::unique_ptr<PortFile> CreateSpool(int& error) = 0;
  virtual void Remove(const std::string& name) = 0;

  // The standard stream, borrowed: closing it leaves it open.
  virtual std::unique_ptr<PortFile> Stream(StandardStream stream, const BreakCheck& typed) = 0;
  virtual FileFacts StreamFacts(StandardStream stream) = 0;
  virtual bool IsTerminal(StandardStream stream) = 0;
  // What `name` leads to now, through links.
  virtual FileFacts Facts(const std::string& name) = 0;
  // As FileSystem's (runtime/file_system.h), in the system's order: the
  // file stack sorts them.
  virtual std::vector<FolderEntry> ListFolder(const std::string& name, int& error) = 0;
  virtual int MakeFolder(const std::string& name) = 0;

  // How DOS found `name`: each part by its exact name, else by the first
  // entry of its folder equal to it ignoring ASCII case. Unchanged where
  // nothing matches, so creation uses the name as given.
  virtual std::string FindIgnoringCase(const std::string& name) = 0;
  // The file a result named `name` replaces, or the name a new one takes:
  // links followed by the system's own rules, as any program's open
  // follows them, so a link keeps pointing at the new result. A link to
  // nothing is refused with 2 (cp does not write through it), a loop of
  // links with 3; `why` says it in the system's words.
  virtual std::string ResultTarget(const std::string& name, int& error, std::string& why) = 0;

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

// The standard streams made ready for the command line's text (UTF-8), and
// put back as they were when the object goes. Windows: text for a console
// goes to it as UTF-16, its code page left as the user set it.
class TextStreams {
 public:
  TextStreams();
  ~TextStreams();
  TextStreams(const TextStreams&) = delete;
  TextStreams& operator=(const TextStreams&) = delete;
};

// ---- Start and end ----------------------------------------------------------

// For the command line, whose pictures take megabytes: memory freed is
// kept for the next allocations instead of handed back to the system, and
// taken in large pages where the system has them. Each fresh page costs a
// fault, and a command on one large picture spent a fifth of its time in
// them.
void TuneHeapForPictures();

// The program's arguments after its name, in UTF-8. Windows: as the system
// keeps them, in UTF-16, whatever the code page.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Whether the program's window closes the moment it ends, before anyone
// can read it: Windows opens a console for a program started from Explorer
// (a double click, a file dropped on it). HoldWindowOpen then waits for a
// key, saying so on the window; it never throws.
bool WindowClosesAtEnd();
void HoldWindowOpen();

// ---- Signals and breaks -----------------------------------------------------

// Each system keeps one table of the ways its processes end unseen (POSIX:
// every signal whose default ends the process; Windows: the console's
// control events, a crash, abort()), in its signals.cpp, for both front
// ends. What a front end needs done on the way out reaches it through the
// calls above: the terminal's PutBack, TakeInterrupt and
// KeepPictureRemoval; a result's RemoveOnEnd.

// Ctrl-Break during a file call that waits: on a FIFO nobody opens or
// writes, a device or a share that never answers, a reader that stopped
// reading. The terminal is not read while such a call waits, so Ctrl-C
// would go unseen; while a watch stands, a timer interrupts the call every
// kIntervalMs (it fails with EINTR, or is cancelled), and the caller looks
// at the keyboard before it calls again.
class BreakWatch {
 public:
  // active: the call about to be made on this thread may wait; otherwise
  // this does nothing.
  explicit BreakWatch(bool active);
  // Returns once no interruption can come any more, the system's last error
  // as it was: what follows is safe from it.
  ~BreakWatch();
  BreakWatch(const BreakWatch&) = delete;
  BreakWatch& operator=(const BreakWatch&) = delete;

  static constexpr int kIntervalMs = 50;

 private:
  void* timer_ = nullptr;                    // the system's timer, while the watch stands
  [[maybe_unused]] void* thread_ = nullptr;  // the thread it interrupts, where it needs one
};

// ---- The clock --------------------------------------------------------------

// std::chrono::steady_clock, which every system has (runtime/deadline.h);
// and the process's number, which makes names of the moment its own.
std::uint64_t ProcessNumber();

}  // namespace qp
