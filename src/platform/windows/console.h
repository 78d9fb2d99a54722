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

  // HostTerminal
  void Start(Screen& screen, KeyQueue& keys) override;
  void Restore() override;
  bool IsStandardInput() const override;
  Charset charset() const override { return Charset::kUnicode; }

  // ConsoleBackend
  void Present(const Screen& screen) override;
  void ReadInput(int timeout_ms, KeyQueue& keys) override;
  bool TakeBreak() override;
  void Sleep(int ms, KeyQueue& keys) override;

  // TerminalChannel
  void WriteRaw(std::string_view bytes) override;
  std::vector<std::string> Query(std::string_view query,
                                 const std::function<bool(const std::vector<std::string>&)>& done,
                                 int timeout_ms, KeyQueue& keys) override;
  WindowSize Size() override;
  void InvalidateScreen() override;
  void SetPicture(std::function<void()> redraw, std::string_view removal) override;
  // The console's device attributes are asked the first time: whether it
  // draws sixel images (Windows Terminal 1.22 and later) matters only to
  // the viewer.
  const TerminalFacts& Facts() override;

 private:
  Console() = default;

  // Waits up to wait_ms (-1: no limit) for console input or a Ctrl-Break,
  // then takes what arrived: keys to `keys`, replies to `replies` (only
  // while a query waits for them; dropped if null).
  void Pump(int wait_ms, KeyQueue& keys, std::vector<std::string>* replies);
  void TakeEvents(std::vector<std::string>* replies);
  InputPump PumpInto(KeyQueue& keys);
  // After a resize: the picture or the text screen again.
  void Resized();
  void WriteAll(std::string_view utf8);
  [[noreturn]] void Gone();
  void CheckGone() const;

  Renderer renderer_{Charset::kUnicode};
  std::unique_ptr<CellWriter> cell_writer_;  // where the VT flag is not honoured
  KeyDecoder replies_decoder_;               // a terminal's replies arrive as typed text
  std::function<void()> picture_;            // set while the viewer's picture is up
  // Both consoles of Windows 10 and later draw 24-bit colour; nothing is
  // asked of them.
  TerminalFacts facts_{TerminalEnvironment{"", false, false, "truecolor", ""}};
  bool facts_asked_ = false;
  KeyQueue* keys_ = nullptr;  // the program's, from Start: keys typed while asking
  const Screen* last_screen_ = nullptr;
  std::string frame_;  // the bytes of one Present
  std::wstring wide_;  // the same, as the console takes them
  std::vector<Input> inputs_;
  bool break_ = false;
  bool gone_ = false;
  bool restored_ = false;
};

}  // namespace qp
