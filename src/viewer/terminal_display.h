// The VGA picture shown in a terminal: kitty graphics, sixel, or character
// cells, whichever the terminal can do best.
#pragma once

#include <memory>

#include "viewer/vga.h"

namespace qp {

class TerminalChannel;
class TextConsole;

std::unique_ptr<VgaDisplay> MakeTerminalDisplay(TerminalChannel& terminal,
                                                TextConsole& console);

}  // namespace qp
