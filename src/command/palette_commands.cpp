// The subcommands on palette files of every format: convert, colormap and
// info. The menu has no screen for these; they only add to what a script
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

// A palette operand: a file that tells no format is a lump.
SourcePalette ReadLumpOperand(CommandContext& context, const Arguments& args,
                              const std::string& name) {
  const InputReading reading = InputReadingOf(context, args);
  return ReadInputPalette(context, name, reading.from, PaletteFormat::kLump, reading.picture);
}

ColormapOptions ColormapOptionsOf(CommandContext& context, const Arguments& args) {
  ColormapOptions options;
  options.fullbrights =
      WholeOption(context, args, "fullbrights", 0, kPaletteColours - 1, kGameFullbrights);
  options.range = RealOption(context, args, "range", 0.0, kMaxLightRange, kGameLightRange);
  return options;
}

// A colormap file, or a PAK's entry, of either size the game's files have.
Colormap ReadColormapOperand(CommandContext& context, const std::string& name) {
  InputFile input = context.OpenInput(name);
  std::string bytes;
  for (auto available = input.Available(); !available.empty(); available = input.Available()) {
    if (bytes.size() > kMaxPaletteFileSize) {
      context.Fail(kInvalidData, DisplayName(name, StandardStream::kInput),
                   "far more bytes than a colormap has");
    }
    bytes.append(reinterpret_cast<const char*>(available.data()), available.size());
    input.Consume(available.size());
  }
  input.Close();
  return About(DisplayName(name, StandardStream::kInput), [&] { return ReadColormap(bytes); });
}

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
  const SourcePalette source = ReadLumpOperand(context, args, in);
  About(DisplayName(in, StandardStream::kInput), [&] {
    WriteResult(context, out, in, WriteColormap(MakeColormap(source.read.palette, options)));
  });
}

void RunInfo(CommandContext& context, const Arguments& args) {
  const ColormapOptions options = ColormapOptionsOf(context, args);
  const SourcePalette source = ReadLumpOperand(context, args, args.OperandOr(0, kSourceLump));
  std::vector<std::string> lines = DescribePalette(
      ExaminePalette(source.read.palette, options.fullbrights), options.fullbrights);
  if (args.operands.size() > 1) {
    const Colormap colormap = ReadColormapOperand(context, args.operands[1]);
    const ColormapFacts report = About(DisplayName(args.operands[1], StandardStream::kInput), [&] {
      return ExamineColormap(source.read.palette, colormap, options);
    });
    for (std::string& line : DescribeColormap(report, options)) lines.push_back(std::move(line));
  }
  std::ostream& out = context.host().out;
  out << DisplayName(source.name, StandardStream::kInput) << " (" << FactsOf(source.format).title
      << ")\n";
  for (const std::string& line : lines) out << "  " << line << "\n";
  out << std::flush;
}

}  // namespace qp
