// The palette file formats by name: which one a file is, and reading and
// writing any of them.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "palette/formats/palette_file.h"
#include "palette/formats/swatch.h"

namespace qp {

enum class PaletteFormat { kLump, kTable, kAct, kJasc, kRiff, kGimp, kHex, kPng, kPcx };

struct FormatFacts {
  PaletteFormat format;
  std::string_view name;       // for --from and --to
  std::string_view extension;  // the usual one, lower case, with its dot
  std::string_view title;      // for lists and help
};
std::span<const FormatFacts> AllFormats();
const FormatFacts& FactsOf(PaletteFormat format);

// A format by its name or its extension ("gpl", ".gpl", "GPL").
std::optional<PaletteFormat> FormatNamed(std::string_view name);
// By the signature at the start of the file: PNG, RIFF, JASC-PAL, GIMP.
// The other formats have none (a PCX's first bytes are a lump's too).
std::optional<PaletteFormat> FormatBySignature(std::string_view bytes);
// By the file name's extension, in any case; ".pal" is JASC-PAL.
std::optional<PaletteFormat> FormatByExtension(std::string_view file_name);

// Signature first, else extension; refused when neither tells.
PaletteFormat DetectFormat(std::string_view file_name, std::string_view bytes,
                           Where where = Where::current());

struct WriteOptions {
  int scale = kDefaultSwatchScale;  // pixels a colour square is wide (PNG, PCX)
  std::string name = "Quake";       // the palette's name where a format has one (GIMP)
};

// How a picture (PNG, PCX) gives a palette: an indexed one by the palette
// it holds; with kSquares by its 16 x 16 squares, in their order, each the
// colour it shows (a swatch an editor indexed again, its palette reordered
// or merged). A picture without a palette of its own is read by its
// squares either way.
enum class PictureRead { kOwnPalette, kSquares };

ReadPalette ReadPaletteAs(PaletteFormat format, std::string_view bytes,
                          PictureRead picture = PictureRead::kOwnPalette);
std::string WritePaletteAs(PaletteFormat format, const Palette& palette,
                           const WriteOptions& options = {});

}  // namespace qp
