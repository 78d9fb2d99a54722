// Console key events as DOS keys.
//
// Windows hands the console's keys over as key events (virtual key, scan
// code, UTF-16 character, shift state), one key each: nothing to decode and
// no Esc timeout. A key with a character gives its CP437 code; a key
// without one gives 0 and its DOS scan code; Alt with a letter or digit
// gives 0 and the scan code of its key, as the PC keyboard did. A
// character typed as Alt and keypad digits comes with the Alt key's
// release; the keypad keys pressed under Alt are no keys of their own.
//
// A terminal's replies (device attributes, a cursor report) arrive as
// typed text too, ESC [ and the rest: the reader tells them from keys.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "console/keys.h"

namespace qp {

// Appends what one key event means: nothing for a release, a lone shift
// key or a character CP437 lacks; Ctrl-C (character 3, which arrives as a
// key only when the system leaves it to us) is a Ctrl-Break. The event's
// repeat count repeats the key.
void KeysFromEvent(const KEY_EVENT_RECORD& event, std::vector<Input>& out);

// Key events as the program's input: keys, a Ctrl-Break, and replies
// (Input::Kind::kReply, whole), whether or not a query waits for them. An
// Esc is held until the next key shows whether it began a reply: the
// console delivers a reply's characters at once, so a lone Esc is the key
// once nothing followed within KeyDecoder::kEscapeTimeoutMs (Timeout).
class ConsoleKeyReader {
 public:
  void Take(const KEY_EVENT_RECORD& event, std::vector<Input>& out);
  // Nothing came for the escape timeout: a held Esc is the key, an
  // unfinished reply is dropped.
  void Timeout(std::vector<Input>& out);
  bool pending() const { return esc_held_ || decoder_.pending(); }

 private:
  KeyDecoder decoder_;  // the reply under way
  bool esc_held_ = false;
};

// A key event's character as the bytes a terminal would have sent it in;
// empty for a key without one. Esc arrives without its character on some
// consoles.
std::string TypedBytes(const KEY_EVENT_RECORD& event);

}  // namespace qp
