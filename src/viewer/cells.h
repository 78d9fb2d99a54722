// The frame in character cells, for terminals that draw no images: each
// cell a left half block (U+258C) with the left pixel as its foreground and
// the right one as its background, so a row of cells holds twice as many
// pixels across.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "palette/indexed_picture.h"
#include "viewer/picture_fit.h"
#include "viewer/vga.h"

namespace qp {

enum class CellColours {
  kTrueColour,      // 24-bit SGR colours
  kXterm256,        // the nearest of the 256 xterm colours
  kPaletteEntries,  // the picture's own indices, in entries set to its colours
};

// The terminal's palette entries set to the picture's colours (OSC 4), for
// kPaletteEntries; and set back to what the terminal said they were.
std::string SetPaletteEntries(const ColourTable& palette);
std::string PutBackPaletteEntries(const std::vector<std::string>& colours);

// The xterm colour (16..255: the 6x6x6 cube and the grey ramp; 0..15 differ
// from terminal to terminal) nearest to an 8-bit colour.
std::uint8_t NearestXterm256(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
// Whether each colour of the table is an xterm colour (16..255) itself, so
// that 256 colours show it as it is.
bool AllXterm256(const ColourTable& colours);

enum class CellGlyphs {
  kHalfBlocks,  // U+258C: two pixels across per cell (UTF-8 terminals)
  kBlanks,      // a blank in the background colour: one pixel per cell
};

// Draws the frame over the cells of `area`; ends with the colours reset.
std::string EncodeCellFrame(const IndexedPicture& picture, const Area& area, CellColours colours,
                            CellGlyphs glyphs = CellGlyphs::kHalfBlocks);
std::string EncodeCellFrame(const Vga& vga, const Area& area, CellColours colours,
                            CellGlyphs glyphs = CellGlyphs::kHalfBlocks);

// The source column shown by sample `sample` of `samples` across the window
// (a half cell, or a cell without half blocks), taken at its centre; and the
// source row shown by cell row `row` of `rows`, in a picture `width` x
// `height` (the card's unless said).
int SourceColumn(int sample, int samples, int width = Vga::kWidth);
int SourceRow(int row, int rows, int height = Vga::kHeight);

}  // namespace qp
