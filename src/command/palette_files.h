// What the palette-file subcommands share: the input read whatever its
// format or archive, a warning line, and the numbers their options take.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "command/command_context.h"
#include "command/palette_sources.h"
#include "command/subcommands.h"
#include "palette/formats/colormap.h"

namespace qp {

// The palette `name` stands for: a palette file of any format, "-", a PAK
// or a PAK's entry, in the format `from` or the one it tells, else
// `otherwise`. A warning of its reader goes to standard error; a refusal is
// the failure.
SourcePalette ReadInputPalette(CommandContext& context, const std::string& name,
                               std::optional<PaletteFormat> from,
                               std::optional<PaletteFormat> otherwise = std::nullopt,
                               PictureRead picture = PictureRead::kOwnPalette);

// How the options --from and --squares ask an input to be read.
struct InputReading {
  std::optional<PaletteFormat> from;
  PictureRead picture = PictureRead::kOwnPalette;
};
InputReading InputReadingOf(CommandContext& context, const Arguments& args);

// A palette operand read as --from and --squares ask: a file that tells
// no format is a lump.
SourcePalette ReadPaletteOperand(CommandContext& context, const Arguments& args,
                                 const std::string& name);
// --metric rgb|oklab, for the colormap and the picture subcommands alike.
ColourMetric MetricOption(CommandContext& context, const Arguments& args);
// --style, --fullbrights, --range (the overbright style's alone), --metric
// and --smooth.
ColormapOptions ColormapOptionsOf(CommandContext& context, const Arguments& args);
// A colormap file, or a PAK's entry, of either size the game's files have.
ColormapFile ReadColormapOperand(CommandContext& context, const std::string& name);

// The format a result named `name` is written in: the one its name tells,
// else `input`'s (standard output too).
PaletteFormat ResultFormat(std::string_view name, PaletteFormat input);

// `bytes` as the whole of the result `name`, put in place when written.
void WriteResult(CommandContext& context, const std::string& name, const std::string& input,
                 std::string_view bytes);

// A format option's value, by name or extension; nullopt when not given.
std::optional<PaletteFormat> FormatOption(CommandContext& context, const Arguments& args,
                                          std::string_view option);

// A whole number option in [low, high], `fallback` when not given.
int WholeOption(CommandContext& context, const Arguments& args, std::string_view option, int low,
                int high, int fallback);
// A real number option above `above` and at most `high`.
double RealOption(CommandContext& context, const Arguments& args, std::string_view option,
                  double above, double high, double fallback);

// The names --from and --to take, for their help and messages: PNG only in
// a build that reads and writes it.
std::string FormatNames();

}  // namespace qp
