// Console key events as DOS keys.
//
// Windows hands the console's keys over as key events (virtual key, scan
// code, UTF-16 character, shift state), one key each: nothing to decode and
// no Esc timeout. A key with a character gives its CP437 code; a key
// without one gives 0 and its DOS scan code; Alt with a letter or digit
// gives 0 and the scan code of its key, as the PC keyboard did.
#pragma once

#include <windows.h>

#include <vector>

#include "console/keys.h"

namespace qp {

// Appends what one key event means: nothing for a release, a lone shift
// key or a character CP437 lacks; Ctrl-C (character 3, which arrives as a
// key only when the system leaves it to us) is a Ctrl-Break. The event's
// repeat count repeats the key.
void KeysFromEvent(const KEY_EVENT_RECORD& event, std::vector<Input>& out);

}  // namespace qp
