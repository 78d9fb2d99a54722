// What the program's entry gets from the system it runs on: the terminal it
// talks to and the file system of the current folder. Each system has its
// folder beside this header (posix/, ...) that implements it; nothing else
// in the program knows which one it is.
#pragma once

#include <memory>
#include <string>

#include "console/renderer.h"
#include "console/terminal_channel.h"
#include "console/text_console.h"
#include "runtime/command_files.h"
#include "runtime/file_system.h"
#include "runtime/files.h"

namespace qp {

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

// The current folder's file system, an empty name standing for standard
// input.
std::unique_ptr<FileSystem> OpenHostFileSystem();

// The current folder's files as the command line uses them
// (runtime/command_files.h).
std::unique_ptr<CommandFiles> OpenHostCommandFiles();

}  // namespace qp
