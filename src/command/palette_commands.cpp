// The subcommands on palette files of every format: convert and colormap
// (info_command.cpp: info). The menu has no screen for these; they only add to what a script
// can do.
#include <string>
#include <vector>

#include "command/palette_files.h"
#include "command/palette_report.h"
#include "command/subcommands.h"
#include "palette/file_names.h"
#include "palette/formats/codecs.h"
#include "palette/formats/colormap.h"

namespace qp {

namespace {

constexpr std::string_view kColormapLump = "COLORMAP.LMP";

}  // namespace

void RunConvert(CommandContext& context, const Arguments& args) {
  const InputReading reading = InputReadingOf(context, args);
  const std::optional<PaletteFormat> to = FormatOption(context, args, "to");
  WriteOptions options;
  options.scale =
      WholeOption(context, args, "scale", kMinSwatchScale, kMaxSwatchScale, kDefaultSwatchScale);
  options.name = args.Option("name").value_or(options.name);
  const std::string& in = args.operands[0];
  const std::string& out = args.operands[1];
  // The output's format is known before anything is read.
  const PaletteFormat format = OutputFormat(out, to);
  const SourcePalette source =
      ReadInputPalette(context, in, reading.from, std::nullopt, reading.picture);
  About(DisplayName(out, StandardStream::kOutput), [&] {
    WriteResult(context, out, in, WritePaletteAs(format, source.read.palette, options));
  });
}

void RunColormap(CommandContext& context, const Arguments& args) {
  const ColormapOptions options = ColormapOptionsOf(context, args);
  const std::string in = args.OperandOr(0, kSourceLump);
  const std::string out = args.OperandOr(1, kColormapLump);
  const SourcePalette source = ReadPaletteOperand(context, args, in);
  About(DisplayName(in, StandardStream::kInput), [&] {
    WriteResult(context, out, in, WriteColormap(MakeColormap(source.read.palette, options)));
  });
}

}  // namespace qp
