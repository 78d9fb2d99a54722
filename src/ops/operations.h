// The menu's operations on palette files. Each is a plain procedure: it draws
// its panel below the menu, does its work, waits for a key and returns; all
// it holds lives for the call. A failure ends the program (qp::Failure).
#pragma once

namespace qp {

struct Platform;

void DumpPaletteToText(Platform& platform);  // menu 1
void TextToPalette(Platform& platform);      // menu 2
void AddGamma(Platform& platform);           // menu 3
void MultiplyGamma(Platform& platform);      // menu 4
// A palette lump shown as 256 colour stripes on the 320x200 screen.
void ViewPalette(Platform& platform);    // menu 5
void InvertPalette(Platform& platform);  // menu 6

}  // namespace qp
