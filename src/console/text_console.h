// The text console the program writes to and reads keys from: the 80x25
// screen model, a key queue, and a backend that shows the screen and brings
// the keys (the real terminal, or a scripted one in tests).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "console/colour.h"
#include "console/keys.h"
#include "console/screen.h"

namespace qp {

using KeyQueue = std::deque<std::uint8_t>;

class ConsoleBackend {
 public:
  virtual ~ConsoleBackend() = default;
  // Brings the display up to date with the screen (only what changed).
  // Called before every wait and at exit. Throws a Failure when the display
  // is gone.
  virtual void Present(const Screen& screen) = 0;
  // Reads what the keyboard has sent within timeout_ms (0: only what is
  // already there; -1: until at least one key, or a Ctrl-Break) and appends
  // the keys.
  virtual void ReadInput(int timeout_ms, KeyQueue& keys) = 0;
  // Whether Ctrl-Break was pressed (Ctrl-C typed, or SIGINT) since the last
  // call; clears the flag.
  virtual bool TakeBreak() = 0;
  // Returns after `ms`; keys typed meanwhile are appended, not lost.
  virtual void Sleep(int ms, KeyQueue& keys) = 0;
};

class TextConsole {
 public:
  explicit TextConsole(ConsoleBackend& backend);

  void ClearScreen();
  void SetTextColour(DosColour colour);
  // CP437 text at the cursor; 13 and 10 move the cursor.
  void WriteText(std::string_view text);
  void WriteLineEnd();
  std::uint8_t ReadKey();
  bool KeyPressed();
  // A typed line with echo: printable keys (32..255 but 127) are added, at
  // most 126; Backspace (8 or 127) removes the last, Esc removes all, Enter
  // ends the line and moves to column 1 of the next row.
  std::string ReadLine();
  void Delay(int ms);

  // Whether Ctrl-Break was typed, for work that reads no key (file calls):
  // keys typed meanwhile are queued, and the break stays noted until a key
  // read, a screen write or ShowBreak reports it. Never throws.
  bool BreakTyped();

  // Ctrl-Break noticed elsewhere (a file call it ended): waiting keys
  // dropped, "^C" and a line end written and shown. Once only.
  void ShowBreak();

  // Shows everything written so far (at exit; before handing the terminal
  // to someone else; a progress line before the work it announces).
  void Flush();

  // Runs before every screen write. The program's files are buffered where
  // the original wrote as it went: this is where they catch up, so a write
  // failing there is reported before the screen moves on.
  void set_before_screen_write(std::function<void()> hook) { before_write_ = std::move(hook); }

  // The key queue, for terminal queries that must keep typed-ahead keys.
  KeyQueue& keys() { return keys_; }

  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }
  std::uint8_t colour() const { return colour_; }

 private:
  // Ctrl-Break: ShowBreak, then throws Failure::Break().
  void CheckBreak();
  // A screen write: the files catch up first, then a Ctrl-Break typed since
  // the last key read is noticed.
  void BeforeScreenWrite();
  void CheckBreakBeforeWrite();
  // Line editing: the cell before the cursor blanked, the cursor on it.
  void EraseBack();

  ConsoleBackend& backend_;
  Screen screen_;
  KeyQueue keys_;
  std::uint8_t colour_ = kDefaultColour;
  bool breaking_ = false;
  bool break_noted_ = false;  // BreakTyped saw it; not yet reported
  std::function<void()> before_write_;
};

}  // namespace qp
