// What the terminal can draw: kitty graphics, sixel (with how many colour
// registers, and the largest image it takes), or neither, and the size of
// its cells. The start-up answers (console/terminal_facts.h) say who the
// terminal is; a graphics question goes only to a terminal known to
// understand it, since others show it as text or take it for a title. The
// questions go out together, followed by a primary device attributes
// request (DA1), which every terminal answers, so one a terminal ignores
// costs no timeout and all of them one round trip.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/escapes.h"
#include "console/terminal_channel.h"
#include "console/text_console.h"

namespace qp {

class TerminalChannel;

enum class Presenter { kKitty, kSixel, kCells };

struct TerminalCaps {
  Presenter presenter = Presenter::kCells;
  // The cell in pixels: the terminal's answer, else its text area over its
  // cells when the window size lacked pixels; 0 when nobody said.
  int cell_width_px = 0;
  int cell_height_px = 0;
  // Said by the cell-size answer, so exact at every window size: a window
  // size in pixels also counts the border and a free resize's slack.
  bool cell_exact = false;
  // The largest sixel image the terminal shows (0: it did not say); one
  // larger shows nothing at all in xterm.
  int sixel_max_width_px = 0;
  int sixel_max_height_px = 0;
  bool direct_colour = false;  // 24-bit SGR colours reach the window (cells)
  bool xterm_256 = false;      // else the 256 xterm colours do, as they are
  // The terminal's 256 palette entries as it answered them, when the cells
  // are drawn in them (set to the picture's colours, then put back); else
  // empty.
  std::vector<std::string> own_palette;
};

// The sequences sent.
inline constexpr std::string_view kKittyQuery = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
inline constexpr std::string_view kColourRegistersQuery = "\x1b[?1;1;0S";
inline constexpr std::string_view kAsk256Registers = "\x1b[?1;3;256S";
// XTSMGRAPHICS about the sixel geometry: the current and the largest one
// (xterm reads only a question of three numbers).
inline constexpr std::string_view kSixelGeometryQuery = "\x1b[?2;1;0S\x1b[?2;4;0S";
// The cell's size in pixels, and the text area's (CSI 16 t, CSI 14 t).
inline constexpr std::string_view kCellSizeQuery = "\x1b[16t\x1b[14t";

// Each of the 256 palette entries asked (OSC 4, ended by BEL: urxvt ends
// its answer to an ST-ended question with a lone ESC).
std::string PaletteQuery();

// Reply parsers (a reply is one whole sequence as the terminal sent it).
// Kitty's answer to our query id 31: true for OK.
std::optional<bool> ParseKittyReply(std::string_view reply);
// XTSMGRAPHICS about colours "CSI ? 1 ; status ; value S": the value when
// the status is 0 (success).
std::optional<int> ParseColourRegisters(std::string_view reply);
// A size in pixels.
struct PixelSize {
  int width = 0, height = 0;
};
// "CSI 6 ; height ; width t": the cell size in pixels.
std::optional<PixelSize> ParseCellSize(std::string_view reply);
// XTSMGRAPHICS about the sixel geometry "CSI ? 2 ; status ; width ; height
// S": the size when the status is 0 (success).
std::optional<PixelSize> ParseSixelGeometry(std::string_view reply);
// "CSI 4 ; height ; width t", the text area in pixels: the size of one of
// the window's cells.
std::optional<PixelSize> ParseTextAreaSize(std::string_view reply, const WindowSize& window);

// "OSC 4 ; index ; colour": the entry and its colour as said (the form
// that sets it again).
struct PaletteEntry {
  int index = 0;
  std::string colour;
};
std::optional<PaletteEntry> ParsePaletteEntry(std::string_view reply);

// Asks within about budget_ms in total; typed keys go to `keys`.
TerminalCaps AskTerminalCaps(TerminalChannel& terminal, KeyQueue& keys, int budget_ms);

}  // namespace qp
