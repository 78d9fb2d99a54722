// The VGA picture shown in a terminal: kitty graphics, sixel, or character
// cells, whichever the terminal can do best.
#pragma once

#include <memory>

#include "console/renderer.h"
#include "viewer/vga.h"

namespace qp {

class TerminalChannel;
class TextConsole;

// `charset`: what the terminal shows text with (cell pictures need UTF-8
// for their half blocks, as the text screen's frames do).
std::unique_ptr<VgaDisplay> MakeTerminalDisplay(TerminalChannel& terminal, TextConsole& console,
                                                Charset charset);

}  // namespace qp
