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
#include "platform/port.h"
#include "platform/posix/signals.h"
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

  void Start(Screen& screen, KeyQueue& keys) override;
  bool IsStandardInput() const override;
  WindowSize Size() override;
  const TerminalFacts& Facts() override { return facts_; }

 private:
  Terminal(int fd, const termios& saved, Charset charset);

  void WaitForInput(int wait_ms, bool replies_wanted) override;
  void WriteAll(std::string_view bytes) override;
  void PutBack() override;
  bool TakeInterrupt() override { return TakeInterruptSignal(); }
  void KeepPictureRemoval(std::string_view removal) override;
  // Signals noted by the handlers: a resize, a return from a stop.
  bool TakeOutsideEvents() override;

  void EnterMode(const termios& mode);

  std::string picture_removal_;  // what takes the picture now up down
  TerminalFacts facts_;
  int fd_;
  termios saved_;  // the settings found at start, put back at the end
  termios raw_;    // the program's own
  KeyDecoder decoder_;
  Stopwatch last_byte_;  // since the last byte read, for a lone ESC
};

}  // namespace qp
