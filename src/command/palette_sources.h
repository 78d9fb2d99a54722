// Where the palette subcommands (convert, info, colormap, ...) take a
// palette from and in which format they write one: a file of any format,
// standard input, a PAK or a PAK's entry. Only the command line names files
// this way; the menu reads its fixed lumps.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "palette/formats/formats.h"
#include "palette/formats/pak.h"
#include "runtime/random_access.h"

namespace qp {

// A palette file is small: the largest swatch read, 4096 x 4096 pixels, is
// well under a megabyte as a PNG or a run-length PCX. A larger input is
// some other file named by mistake, refused before it is read into memory.
constexpr std::uint64_t kMaxPaletteFileSize = 4u << 20;

// What an input name stands for: a file, or an entry of a PAK
// ("pak0.pak:gfx/palette.lmp"). A PAK named without an entry is found by
// its content and gives its palette.
struct PaletteSource {
  std::string file;                  // "-" for standard input
  std::optional<std::string> entry;  // named after the PAK's name
};
PaletteSource SourceNamed(std::string_view name);

// The palette of the source, whose file `access` reads: a PAK's entry
// (named, or gfx/palette.lmp of a file that is a PAK) or the whole file, in
// the format `from`, or else the one its signature tells, or else a lump
// when it has 768 bytes (a raw palette whatever its name: a .pal of 768
// bytes is no JASC-PAL), or else the one its name tells, or else
// `otherwise` when given. A picture is read as `picture` says.
struct SourcePalette {
  ReadPalette read;
  PaletteFormat format;
  std::string name;  // the file, or "pak0.pak:gfx/palette.lmp", for messages
};
SourcePalette ReadSourcePalette(RandomAccess& access, const PaletteSource& source,
                                std::optional<PaletteFormat> from,
                                std::optional<PaletteFormat> otherwise = std::nullopt,
                                PictureRead picture = PictureRead::kOwnPalette,
                                Where where = Where::current());

// The format of a palette's bytes, by the same rules.
std::optional<PaletteFormat> FormatOfContent(std::string_view name, std::string_view bytes);

// The format `to`, or else the one the output's extension names. Standard
// output and names of no known extension need --to.
PaletteFormat OutputFormat(std::string_view out_name, std::optional<PaletteFormat> to,
                           Where where = Where::current());

}  // namespace qp
