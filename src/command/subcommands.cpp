/*
 * Holds the subcommands as constant tables: an entry of kSubcommands ties a name to its synopsis,
 * summary, fewest and most operands, options, the function that runs it and, for some, longer
 * notes. FindSubcommand picks an entry by name and Subcommands gives the whole table; Arguments
 * then answers what the user gave. A default in brackets is only help text: the value itself is
 * set where the option is read, as RemapOptionsOf does for remap, so the two must be changed
 * together.
 */
#include "command/subcommands.h"

#include <algorithm>
#include <array>

namespace qp {

namespace {

// How a palette is read, for every subcommand that reads one.
constexpr OptionSpec kFromOption = {"from", "FORMAT", "input format: {formats}"};
// The empty second field marks a switch, which takes no value.
constexpr OptionSpec kSquaresOption = {"squares", "",
                                       "a PNG or PCX by a swatch's squares, not its palette"};

// What the picture, WAD and audit subcommands share.
constexpr OptionSpec kPaletteFileOption = {
    "palette", "FILE", "the palette, any format convert reads, or a PAK (PALETTE.LMP)"};
// The bracketed name at the end is the default; the one before it explains oklab's rival, rgb.
constexpr OptionSpec kMetricOption = {"metric", "NAME",
                                      "nearest by rgb (squared RGB) or oklab (rgb)"};
// ReadDither spells these kinds again, both in its tests and in its error message; a new kind has
// to go into both places.
constexpr OptionSpec kDitherOption = {"dither", "KIND",
                                      "none, fs[=STRENGTH] or ordered[=STRENGTH] (none)"};
// Shared by remap, wad build, wad add, wad repalette and audit. The colormap and info tables word
// their own, as the count means something else there or has another default.
constexpr OptionSpec kFullbrightsOption = {"fullbrights", "N",
                                           "the last N colours are the fullbrights (32)"};
// The three rules must match the choices RemapOptionsOf passes to ChoiceOption, which refuses any
// other word.
constexpr OptionSpec kFullbrightPixelsOption = {
    "fullbright-pixels", "RULE", "which pixels get them: exact, none or any (exact)"};

// --palette is worded here rather than taken from kPaletteFileOption: it only lends colours to a
// COLORMAP's picture, and the palette converted is the operand IN.
constexpr OptionSpec kConvertOptions[] = {
    kFromOption,
    kSquaresOption,
    {"to", "FORMAT", "OUT's format, one of those (else by OUT's name)"},
    {"scale", "N", "a colour's square in PNG and PCX: N pixels (16; a COLORMAP entry's 4)"},
    {"name", "NAME", "the palette's name in a GIMP palette (the input's, else Quake)"},
    {"palette", "FILE", "the colours of a COLORMAP's picture (PALETTE.LMP)"},
};

// The input is a text table, not a palette file, so --from and --squares have no place here.
constexpr OptionSpec kBuildOptions[] = {
    {"fill", "", "a table of fewer than 256 colours filled with black"},
    {"stream", "", "any number of colours, streamed as the menu does"},
};

// Shared by dump, add, multiply and invert: an option added here is offered by all four, so all
// four functions have to heed it.
constexpr OptionSpec kMapOptions[] = {
    kFromOption,
    kSquaresOption,
    {"stream", "", "a lump of any length, byte by byte, as the menu does"},
};

// The two sizes differ by one byte: 16384 is the table alone, 16385 the table followed by its
// fullbright count.
constexpr OptionSpec kColormapOptions[] = {
    kFromOption,
    kSquaresOption,
    {"style", "STYLE", "the generator: community, id or overbright (community)"},
    {"fullbrights", "N", "the last N colours are never shaded (32)"},
    {"range", "X", "the overbright style's top row, from above 0 to 16 (2)"},
    {"size", "BYTES", "16385 with the fullbright count engines read, or 16384 (16385)"},
    {"metric", "METRIC", "nearest by rgb, or by oklab as the eye sees it (rgb)"},
    {"smooth", "", "no darker row shows a colour brighter than the row above"},
};

// --style, --fullbrights and --range describe the colormap to compare with, so they should keep
// the meaning they have in kColormapOptions. The fullbright default is worded apart because a
// COLORMAP's own count comes before 32.
constexpr OptionSpec kInfoOptions[] = {
    kFromOption,
    kSquaresOption,
    {"check", "", "status 1 when a fault is found, 0 when none"},
    {"strict", "", "with --check, a warning fails too"},
    {"json", "", "the findings as JSON (man quakepal: JSON OUTPUT)"},
    {"style", "STYLE", "the generator a COLORMAP is compared with (community)"},
    {"fullbrights", "N", "the last N colours are the fullbrights (COLORMAP's count, or 32)"},
    {"range", "X", "the overbright style's top row a COLORMAP is compared with (2)"},
};

// Neither --output nor --out-dir is marked as required, since exactly one of them must be given;
// RunRemap checks that itself. The 'o' is the short form, -o.
constexpr OptionSpec kRemapOptions[] = {
    kPaletteFileOption,
    {"output", "FILE", "the result of the one IN (its format by its name or --to)", 'o'},
    {"out-dir", "DIR", "the results of every IN (a folder: its pictures) in DIR, as named"},
    {"to", "FORMAT", "the results' format: png pcx lmp raw (png in --out-dir)"},
    kMetricOption,
    kDitherOption,
    kFullbrightsOption,
    kFullbrightPixelsOption,
    {"alpha-threshold", "A", "alpha below A makes index 255; 0: all opaque (128)"},
};

// The last two fields of --out-dir are the short letter, 0 for none, and whether the option must
// be given. Here it must, as there is no other place for the pictures to go.
constexpr OptionSpec kWadExtractOptions[] = {
    {"out-dir", "DIR", "where the pictures go, one file a lump (made if missing)", 0, true},
    {"to", "FORMAT", "their format: png pcx lmp raw (png)"},
    kPaletteFileOption,
};

// The options of remap, and what a WAD adds.
constexpr OptionSpec kWadBuildOptions[] = {
    kPaletteFileOption,
    {"pad", "", "grow a texture to multiples of 16 by its edge (else refused)"},
    {"qpic", "", "make B pictures for a gfx.wad, not textures"},
    kMetricOption,
    kDitherOption,
    kFullbrightsOption,
    kFullbrightPixelsOption,
    {"alpha-threshold", "A", "in { textures and pictures, alpha below A is the hole (128)"},
};

// --from names a palette file here, not a format as in kFromOption. --palette is spelled out
// because it must be given, while kPaletteFileOption falls back to PALETTE.LMP.
constexpr OptionSpec kWadRepaletteOptions[] = {
    {"from", "FILE", "the palette the WAD is in now", 0, true},
    {"palette", "FILE", "the palette it moves to", 0, true},
    kFullbrightsOption,
};

// --alpha-threshold is worded for { textures only, unlike remap's, which applies to every picture.
constexpr OptionSpec kAuditOptions[] = {
    kPaletteFileOption,
    kFullbrightsOption,
    {"alpha-threshold", "A", "in { textures, alpha below A is the hole (128)"},
    {"json", "", "the report as JSON"},
    {"all", "", "every picture, not only those with something to say"},
    {"jobs", "N", "files read at once (every core)"},
};

// The 8 and 64 restate kNearDistanceSquared of palette_report.h and must follow it. The bound is
// on the sum over three components: a difference of (4, 4, 5) gives 16 + 16 + 25 = 57 and is near,
// (8, 1, 0) gives 65 and is not.
constexpr std::string_view kInfoNotes =
    "A COLORMAP (16384 or 16385 bytes) is the colormap of the PALETTE before it.\n"
    "Findings are faults (a fullbright a colormap shades: dim in the dark),\n"
    "warnings (colour 0 not black; a fullbright within 8 of an ordinary colour,\n"
    "a squared RGB distance of at most 64, where converted textures may glow;\n"
    "colours a short file left black) and notes (duplicates, colours the 6-bit\n"
    "DAC shows alike, ordinary colours shaded onto a fullbright's index, a\n"
    "colormap unlike the one `colormap` makes with the same options).\n";

// Notes are broken into lines by hand, each ending in a line feed, the last one too.
constexpr std::string_view kBuildNotes =
    "A line of TABLE is an optional label (7:) and three numbers 0 to 255, blanks\n"
    "free between them; any other line is refused with its number (error 13).\n";

// --from and --squares are given once and so speak for both A and B.
constexpr OptionSpec kDiffOptions[] = {
    kFromOption,
    kSquaresOption,
    {"quiet", "", "print nothing: the exit status alone tells"},
};

// The distance here is the root, not the square that info uses: (0, 0, 0) and (3, 4, 0) are 5
// apart, from 9 + 16 = 25.
constexpr std::string_view kDiffNotes =
    "Each colour that differs is listed with both values and their distance\n"
    "(the square root of the squared RGB distance), then how many differ.\n"
    "Exit status 0 when the palettes are equal, 1 when they differ, as cmp.\n";

// --help shows each name and synopsis on one line and the summary indented
// below it: a summary takes at most 74 columns.
// Laid out by hand: a subcommand to three lines.
// clang-format off
constexpr std::array kSubcommands = {
    Subcommand{"dump", "[PALETTE [TABLE]]",
               "the palette as a table of numbers (defaults PALETTE.LMP, PALETTE.TXT)", 0, 2,
               kMapOptions, RunDump},
    Subcommand{"build", "[TABLE [LUMP]]",
               "a lump of 256 colours from a table (defaults NEWPAL.TXT, NEWPAL.LMP)", 0, 2,
               kBuildOptions, RunBuild, kBuildNotes},
    Subcommand{"add", "OFFSET [PALETTE [RESULT]]",
               "OFFSET added to every component (defaults PALETTE.LMP, NEWPAL.LMP)", 1, 3,
               kMapOptions, RunAdd},
    Subcommand{"multiply", "FACTOR [PALETTE [RESULT]]",
               "every component multiplied by FACTOR (defaults PALETTE.LMP, NEWPAL.LMP)", 1, 3,
               kMapOptions, RunMultiply},
    Subcommand{"invert", "[PALETTE [RESULT]]",
               "the negative of every colour (defaults PALETTE.LMP, NEWPAL.LMP)", 0, 2,
               kMapOptions, RunInvert},
    Subcommand{"view", "[LUMP] | PICTURE [PALETTE] | COLORMAP [PALETTE]",
               "the lump's 256 stripes, a picture or a colormap's rows, in this terminal", 0, 2,
               {}, RunView},
    Subcommand{"convert", "IN OUT",
               "a palette from one file format to another; IN may be a PAK or PAK:ENTRY", 2, 2,
               kConvertOptions, RunConvert},
    Subcommand{"colormap", "[PALETTE [COLORMAP]]",
               "the light table of a palette (defaults PALETTE.LMP, COLORMAP.LMP)", 0, 2,
               kColormapOptions, RunColormap},
    Subcommand{"diff", "A B",
               "the colours in which two palettes of any format differ (status 1 if any)", 2, 2,
               kDiffOptions, RunDiff, kDiffNotes},
    Subcommand{"info", "[PALETTE [COLORMAP]]...",
               "what to check in palettes and colormaps before shipping (PALETTE.LMP)",
               0, 1000, kInfoOptions, RunInfo, kInfoNotes},
    Subcommand{"remap", "IN...",
               "pictures (PNG TGA BMP PCX JPEG) into the palette: PNG, PCX, qpic or raw", 1,
               SIZE_MAX, kRemapOptions, RunRemap},
    Subcommand{"wad list", "FILE",
               "a WAD's lumps or a map's textures: name, type, size, picture size", 1, 1,
               {}, RunWadList},
    Subcommand{"wad extract", "FILE [NAME]...",
               "a WAD's or a map's pictures as files in --out-dir DIR (all, or NAMEs)", 1,
               SIZE_MAX, kWadExtractOptions, RunWadExtract},
    Subcommand{"wad build", "OUT.wad PICTURE|FOLDER...",
               "a texture WAD (or --qpic a gfx.wad) from pictures, named for their files", 2,
               SIZE_MAX, kWadBuildOptions, RunWadBuild},
    Subcommand{"wad add", "WAD OUT.wad PICTURE|FOLDER...",
               "WAD with lumps of the pictures replaced or added, as a new file OUT.wad", 3,
               SIZE_MAX, kWadBuildOptions, RunWadAdd},
    Subcommand{"wad repalette", "OLD.wad NEW.wad",
               "a WAD moved from --from's palette to --palette's, fullbrights kept apart", 2, 2,
               kWadRepaletteOptions, RunWadRepalette},
    Subcommand{"audit", "PATH...",
               "fullbrights, colours, sizes to check in pictures, WADs and maps", 1,
               SIZE_MAX, kAuditOptions, RunAudit},
};
// clang-format on

}  // namespace

// Goes through all the options without stopping at the first match, so the last one given wins:
// "--to png --to pcx" yields pcx. nullopt means not given, which differs from an empty value.
std::optional<std::string> Arguments::Option(std::string_view name) const {
  std::optional<std::string> value;
  for (const auto& [given, text] : options) {
    if (given == name) value = text;
  }
  return value;
}

// Operands are told apart by position alone. With "dump a.lmp", operand 0 is a.lmp and operand 1
// takes the fallback; to name the second, the first must be named too. An empty operand counts as
// given.
std::string Arguments::OperandOr(std::size_t i, std::string_view fallback) const {
  return i < operands.size() ? operands[i] : std::string(fallback);
}

// The span views a constant table that lives as long as the program, so it may be kept.
std::span<const Subcommand> Subcommands() { return kSubcommands; }

// nullptr when there is no such subcommand. A name of two words is one string with a single space,
// as "wad list", so the caller has to join the words before asking.
const Subcommand* FindSubcommand(std::string_view name) {
  // Names are compared as given: "Dump" is no subcommand.
  const auto found = std::find_if(kSubcommands.begin(), kSubcommands.end(),
                                  [&](const Subcommand& s) { return s.name == name; });
  // &* makes a plain pointer of the iterator, which std::array does not promise to be one. It
  // points into the constant table, so the caller frees nothing.
  return found == kSubcommands.end() ? nullptr : &*found;
}

}  // namespace qp
