// What the program under test shows that every end-to-end test needs: the
// start-up lines, the main menu row for row, and the checks that a session
// ended with the terminal as it was found.
#pragma once

#include <string>
#include <vector>

#include "e2e/harness/pty_session.h"

namespace qp {
class ScratchDir;
}

namespace qp::e2e {

extern const std::string kTitle;    // "Kravos FINA quakepalette converter"
extern const std::string kWarning;  // the probe's line without PALETTE.LMP

// Terminal rows kMenuTop..kMenuBottom (0-based): the menu panel, after the
// two empty rows the menu starts with.
constexpr int kMenuTop = 2;
constexpr int kMenuBottom = kMenuTop + 11;
extern const std::vector<std::string> kMenuRows;  // UTF-8, as shown
// Where the menu leaves the cursor: after the bottom row's line end.
constexpr CursorPosition kMenuCursor{kMenuBottom + 1, 0};

// Emulator colour indices of the DOS colours the program uses.
constexpr int kAnsiLightGrey = 7;  // DOS 7
constexpr int kAnsiYellow = 11;    // DOS 14, SGR 93
constexpr int kAnsiWhite = 15;     // DOS 15, SGR 97

// The program run in `dir` (80x25, UTF-8, queries answered).
PtyOptions InFolder(const ScratchDir& dir);

// Until the whole menu is drawn and the cursor sits below it.
bool WaitForMenu(PtySession& s);

// The characters of a UTF-8 text, one string each (to compare cells).
std::vector<std::string> Characters(const std::string& utf8);

// Expects the settings, a visible cursor and the default pen the program
// found at start (gtest expectations).
void ExpectTerminalRestored(const PtySession& s);

}  // namespace qp::e2e
