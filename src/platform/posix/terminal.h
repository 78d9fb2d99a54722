// The controlling terminal on POSIX as the program's host terminal: its
// console and display channel.
//
// The terminal is opened as /dev/tty, so standard input and output stay free
// for the files the program reads and writes. It runs in raw mode from Open
// to Restore; every way out (a normal end, a runtime error, Ctrl-Break, a
// terminating or crash signal) puts back the exact settings it had, the
// colours reset and the cursor shown. Only one Terminal exists per process:
// the signal handlers share its state.
#pragma once

#include <termios.h>

#include <memory>
#include <string>
#include <vector>

#include "console/keys.h"
#include "console/renderer.h"
#include "console/terminal_facts.h"
#include "platform/input_waits.h"
#include "platform/port.h"
#include "runtime/deadline.h"

namespace qp {

class Terminal : public HostTerminal {
 public:
  // Opens /dev/tty, enters raw mode and installs the signal handlers. On
  // failure returns null and puts the reason into `why`.
  static std::unique_ptr<Terminal> Open(std::string& why);

  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // HostTerminal
  void Start(Screen& screen, KeyQueue& keys) override;
  void Restore() override;
  bool IsStandardInput() const override;
  Charset charset() const override { return charset_; }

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
  const TerminalFacts& Facts() override { return facts_; }

 private:
  std::function<void()> picture_;  // set while the viewer's picture is up
  std::string picture_removal_;    // what takes that picture down
  TerminalFacts facts_;

  Terminal(int fd, const termios& saved, Charset charset);

  void EnterMode(const termios& mode);
  void RestoreModes();

  // Waits up to wait_ms (-1: no limit) for input or a signal, then takes
  // what arrived: keys to `keys`, replies to `replies` (dropped if null).
  void Pump(int wait_ms, KeyQueue& keys, std::vector<std::string>* replies);
  // After a resize or a return from a stop: the picture or the text screen again.
  void Redraw();
  InputPump PumpInto(KeyQueue& keys);
  // Signals noted by the handlers; true when the screen must be redrawn.
  bool TakeSignalEvents();
  void WriteAll(std::string_view bytes);
  [[noreturn]] void Gone();
  void CheckGone() const;

  int fd_;
  Charset charset_;
  termios saved_;  // the settings found at start, put back at the end
  termios raw_;    // the program's own
  Renderer renderer_;
  KeyDecoder decoder_;
  Stopwatch last_byte_;  // since the last byte read, for a lone ESC
  const Screen* last_screen_ = nullptr;
  std::string output_;  // the bytes of one Present
  std::vector<Input> inputs_;
  bool break_ = false;
  bool gone_ = false;
  bool restored_ = false;
};

}  // namespace qp
