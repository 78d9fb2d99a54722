// One reader and one writer per palette file format, on whole files in
// memory. Readers are strict (see palette_file.h); writers write the form
// the owning tools write.
#pragma once

#include <string>
#include <string_view>

#include "palette/formats/formats.h"
#include "palette/formats/palette_file.h"
#include "palette/formats/swatch.h"

namespace qp {

// The game's lump: 256 x (R, G, B). A shorter lump of whole colours is
// filled; a longer one, or one ending inside a colour, is refused.
ReadPalette ReadLump(std::string_view bytes);
std::string WriteLump(const Palette& palette);

// The palette table the menu writes, read line by line as the command line
// reads it (palette/table_lines.h).
ReadPalette ReadTable(std::string_view bytes);
std::string WriteTable(const Palette& palette);

// Photoshop colour table: 768 bytes, or 772 with a big-endian colour count
// and transparent index after them. Written in the 768-byte form.
ReadPalette ReadAct(std::string_view bytes);
std::string WriteAct(const Palette& palette);

// JASC-PAL text: "JASC-PAL", "0100", the count, then "R G B" lines, CR LF.
ReadPalette ReadJasc(std::string_view bytes);
std::string WriteJasc(const Palette& palette);

// The Windows RIFF palette: a "PAL " form with a "data" chunk of
// { R, G, B, flags } entries.
ReadPalette ReadRiff(std::string_view bytes);
std::string WriteRiff(const Palette& palette);

// GIMP palette: "GIMP Palette", optional "Name:" and "Columns:", comments
// starting with '#', then "R G B" and an optional name per line.
ReadPalette ReadGimp(std::string_view bytes);
std::string WriteGimp(const Palette& palette, std::string_view name);

// One RRGGBB a line, with or without '#'.
ReadPalette ReadHex(std::string_view bytes);
std::string WriteHex(const Palette& palette);

// PNG: written as a 16 x 16 swatch of scale x scale squares, indexed, the
// palette in PLTE. An indexed PNG is read by its PLTE, or with kSquares by
// its squares through PLTE (an editor may have reordered it); any other
// PNG by its squares, when it is a grid of 16 x 16 squares of one colour
// each. Without PNG support in the build both refuse with error 50.
bool PngSupported();
ReadPalette ReadPng(std::string_view bytes, PictureRead picture = PictureRead::kOwnPalette);
std::string WritePng(const Palette& palette, int scale);

// PCX: the 256-colour palette at the end of an 8-bit single-plane PCX, or
// with kSquares the colours of its squares through it (as for PNG).
// Written as the same swatch as the PNG, run-length encoded.
ReadPalette ReadPcx(std::string_view bytes, PictureRead picture = PictureRead::kOwnPalette);
std::string WritePcx(const Palette& palette, int scale);

// Swatch scales a writer accepts: each colour a square of 1..64 pixels.
constexpr int kMinSwatchScale = 1;
constexpr int kMaxSwatchScale = 64;

}  // namespace qp
