// The program's spine: the main block, the start-up probe of the palette,
// the main menu that calls the operations, and the farewell screen.
#pragma once

#include <array>

namespace qp {

struct Machine;

// The operations of menu keys '1' to '6', in order. Tests pass their own to
// watch the dispatch; the program always runs with kMenuOperations.
using MenuOperation = void (*)(Machine&);
using MenuOperations = std::array<MenuOperation, 6>;
extern const MenuOperations kMenuOperations;

// Title line, probe, menu until Esc, farewell. Returns the exit status: 0
// after Esc, the error number after a failure (its report written at the
// cursor), 255 after Ctrl-Break.
int ProgramMain(Machine& machine, const MenuOperations& operations = kMenuOperations);

// Warns, and waits for a key, when PALETTE.LMP cannot be opened as a lump.
void CheckPaletteFile(Machine& machine);

// Draws the menu and runs the operation for each key until Esc.
void MainMenu(Machine& machine, const MenuOperations& operations = kMenuOperations);

// The closing lines; the screen stays as they leave it.
void FarewellScreen(Machine& machine);

}  // namespace qp
