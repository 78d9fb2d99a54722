// The subcommands on palette files of every format: convert, colormap and
// info. The menu has no screen for these; they only add to what a script
// can do.
#include <string>
#include <vector>

#include "command/palette_files.h"
#include "command/subcommands.h"
#include "palette/file_names.h"
#include "palette/formats/codecs.h"
#include "palette/formats/colormap.h"
#include "palette/formats/info.h"

namespace qp {

namespace {

constexpr std::string_view kColormapLump = "COLORMAP.LMP";

// Where a palette is named LUMP, a file that tells no format is a lump.
SourcePalette ReadLumpOperand(CommandContext& context, const std::string& name) {
  return ReadInputPalette(context, name, std::nullopt, PaletteFormat::kLump);
}

int FullbrightsOption(CommandContext& context, const Arguments& args) {
  return WholeOption(context, args, "fullbrights", 0, kPaletteColours - 1, kGameFullbrights);
}

}  // namespace

void RunConvert(CommandContext& context, const Arguments& args) {
  const std::optional<PaletteFormat> from = FormatOption(context, args, "from");
  const std::optional<PaletteFormat> to = FormatOption(context, args, "to");
  WriteOptions options;
  options.scale =
      WholeOption(context, args, "scale", kMinSwatchScale, kMaxSwatchScale, kDefaultSwatchScale);
  options.name = args.Option("name").value_or(options.name);
  const std::string& in = args.operands[0];
  const std::string& out = args.operands[1];
  // The output's format is known before anything is read.
  const PaletteFormat format = OutputFormat(out, to);
  const SourcePalette source = ReadInputPalette(context, in, from);
  context.set_subject(DisplayName(out, StandardStream::kOutput));
  WriteResult(context, out, in, WritePaletteAs(format, source.read.palette, options));
}

void RunColormap(CommandContext& context, const Arguments& args) {
  ColormapOptions options;
  options.fullbrights = FullbrightsOption(context, args);
  options.range = RealOption(context, args, "range", 0.0, kMaxLightRange, kGameLightRange);
  const std::string in = args.OperandOr(0, kSourceLump);
  const std::string out = args.OperandOr(1, kColormapLump);
  const SourcePalette source = ReadLumpOperand(context, in);
  WriteResult(context, out, in, WriteColormap(MakeColormap(source.read.palette, options)));
}

void RunInfo(CommandContext& context, const Arguments& args) {
  const int fullbrights = FullbrightsOption(context, args);
  const SourcePalette source = ReadLumpOperand(context, args.OperandOr(0, kSourceLump));
  std::ostream& out = context.host().out;
  out << DisplayName(source.name, StandardStream::kInput) << " (" << FactsOf(source.format).title
      << ")\n";
  for (const std::string& line :
       DescribePalette(ExaminePalette(source.read.palette, fullbrights), fullbrights)) {
    out << "  " << line << "\n";
  }
  out << std::flush;
}

}  // namespace qp
