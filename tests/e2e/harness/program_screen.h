// What the program under test shows that every end-to-end test needs: the
// start-up lines, the main menu row for row, and the checks that a session
// ended with the terminal as it was found.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

#include "e2e/harness/pty_session.h"
#include "support/scratch_dir.h"

namespace qp::e2e {

extern const std::string kTitle;    // "Kravos FINA quakepalette converter"
extern const std::string kWarning;  // the probe's line without PALETTE.LMP
// The menu's last entry; a constant so that tables built at start-up may
// use it, whatever the order the files' constants are made in.
inline constexpr char kMenuLast[] = "ESC  Avschlutta";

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

// A palette whose bytes differ from their neighbours (and, for 768 bytes,
// from their complements), so a shifted, dropped or unprocessed byte shows.
std::string Lump(std::size_t size = 768);

// The table the dump writes for `lump`: "  0:  12 200   7" and a line end
// per colour.
std::string Dumped(const std::string& lump, const std::string& line_end = "\r\n");

// A folder with a PALETTE.LMP, so the program goes straight to the menu.
struct PaletteFolder {
  explicit PaletteFolder(const std::string& lump = Lump()) { dir.WriteFile("PALETTE.LMP", lump); }
  ScratchDir dir;
};

// The program run in `dir` (80x25, UTF-8, queries answered).
PtyOptions InFolder(const ScratchDir& dir);

// A child setup: core dumps of the crash signals would only slow the tests.
void NoCoreDumps();

// Until the whole menu is drawn and the cursor sits below it.
bool WaitForMenu(PtySession& s);

// From the start to the prompt for a name: menu 2 (a table) or 5 (a lump),
// then the choice of another file (gtest assertions).
void ReachNamePrompt(PtySession& s, const std::string& menu_key);

// The characters of a UTF-8 text, one string each (to compare cells).
std::vector<std::string> Characters(const std::string& utf8);

// The first `columns` characters of a UTF-8 row as a narrower window reads
// it back: without trailing blanks.
std::string FirstColumns(const std::string& utf8, std::size_t columns);

// The one child of `parent` (a shell's job), once it has one; -1 if none
// comes.
pid_t OnlyChildOf(pid_t parent);

// Expects the settings, a visible cursor and the default pen the program
// found at start (gtest expectations).
void ExpectTerminalRestored(const PtySession& s);

// Esc at the menu: the program ends with status 0 (gtest assertions).
void EscEndsWithStatus0(PtySession& s);

}  // namespace qp::e2e
