// The Windows console as the program's host terminal: its text screen and
// display channel.
//
// The console is opened as CONIN$ and CONOUT$, so standard input and output
// stay free for the files the program reads and writes. Output goes through
// the same renderer as anywhere else, written with WriteConsoleW in
// virtual-terminal mode; keys come from ReadConsoleInputW as key events
// (the console's own VT input loses arrows and function keys on some
// consoles). Ctrl-C and Ctrl-Break reach the program through a console
// control handler, never as a kill. From Open to Restore the console runs
// in the program's modes; every way out (a normal end,
// a runtime error, Ctrl-Break, a closed window, a crash) puts back the ones
// it found, the colours reset and the cursor shown. Only one Console exists
// per process: the control handler shares its state.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/keys.h"
#include "console/renderer.h"
#include "console/terminal_facts.h"
#include "platform/input_waits.h"
#include "platform/port.h"
#include "platform/windows/cell_writer.h"
#include "platform/windows/console_keys.h"
#include "runtime/deadline.h"

namespace qp {

class Console : public HostTerminal {
 public:
  // Opens the console and enters the program's modes. On failure returns
  // null and puts the reason into `why` (no console, or one too old for
  // virtual-terminal output).
  static std::unique_ptr<Console> Open(std::string& why);

  ~Console() override;
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  void Start(Screen& screen, KeyQueue& keys) override;
  bool IsStandardInput() const override;
  WindowSize Size() override;
  // The console's device attributes are asked the first time: whether it
  // draws sixel images (Windows Terminal 1.22 and later) matters only to
  // the viewer.
  const TerminalFacts& Facts() override;

 private:
  Console() : HostTerminal(Charset::kUnicode) {}

  // Waits for console input or a Ctrl-Break: a terminal's replies arrive
  // as typed text, and are dropped unless a query waits for them.
  void WaitForInput(int wait_ms, bool replies_wanted) override;
  void WriteAll(std::string_view utf8) override;
  void PutBack() override;
  bool TakeInterrupt() override;
  void KeepPictureRemoval(std::string_view removal) override;

  // Answers whether the console said its buffer changed size.
  bool TakeEvents();
  // Fits the frames and the picture to the window when it changed size
  // (`resized`: the console said so).
  void RefitIf(bool resized);

  std::unique_ptr<CellWriter> cell_writer_;  // where the VT flag is not honoured
  ConsoleKeyReader key_reader_;
  Stopwatch last_key_;  // since the last key event: a held Esc waits for the next
  // Both consoles of Windows 10 and later draw 24-bit colour; nothing is
  // asked of them.
  TerminalFacts facts_{TerminalEnvironment{"", false, false, "truecolor", ""}};
  bool facts_asked_ = false;
  KeyQueue* keys_ = nullptr;  // the program's, from Start: keys typed while asking
  WindowSize seen_size_;      // the window's, when last fitted
  std::wstring wide_;         // a frame as the console takes it
};

}  // namespace qp
