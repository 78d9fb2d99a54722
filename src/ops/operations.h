// The menu's operations on palette files. Each is a plain procedure: it draws
// its panel below the menu, does its work, waits for a key and returns; all
// it holds lives for the call. A failure ends the program (qp::Failure).
#pragma once

#include "palette/indexed_picture.h"
#include "palette/lump.h"

namespace qp {

struct Machine;

void DumpPaletteToText(Machine& machine);  // menu 1
void TextToPalette(Machine& machine);      // menu 2
void AddGamma(Machine& machine);           // menu 3
void MultiplyGamma(Machine& machine);      // menu 4
// A palette lump shown as 256 colour stripes on the 320x200 screen.
void ViewPalette(Machine& machine);    // menu 5
void InvertPalette(Machine& machine);  // menu 6

// Menu 5's picture of `table` until a key, then text mode again; the view
// subcommand shows it too.
void ShowStripesUntilKey(Machine& machine, const ColourTable& table);
// Any picture of palette indices the same way, through the same displays,
// in the card's place (viewer/vga.h): shown until a key, then text mode.
void ShowPictureUntilKey(Machine& machine, const IndexedPicture& picture);

}  // namespace qp
