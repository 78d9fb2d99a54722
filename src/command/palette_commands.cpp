// The subcommands on palette files of every format: convert and colormap
// (info_command.cpp: info). The menu has no screen for these; they only add to what a script
// can do.
#include <string>
#include <vector>

#include "command/colormap_files.h"
#include "command/palette_files.h"
#include "command/palette_report.h"
#include "command/subcommands.h"
#include "palette/file_names.h"
#include "palette/formats/codecs.h"
#include "palette/formats/colormap.h"

namespace qp {

namespace {

// Only RunColormap falls back on this name, as its output; RunInfo looks at a colormap only when
// one is named.
constexpr std::string_view kColormapLump = "COLORMAP.LMP";

// A colormap's picture in its palette (--palette, else PALETTE.LMP), the
// one result a colormap converts to.
void ConvertColormap(CommandContext& context, const Arguments& args, const ColormapFile& colormap,
                     PaletteFormat format) {
  const std::string& out = args.operands[1];
  if (format != PaletteFormat::kPng) {
    context.Fail(kInvalidData, DisplayName(out, StandardStream::kOutput),
                 "a colormap converts to a PNG picture only");
  }
  const int scale = WholeOption(context, args, "scale", 1, kMaxColormapScale, kColormapScale);
  const std::string palette_name = args.Option("palette").value_or(std::string(kSourceLump));
  const SourcePalette palette =
      ReadInputPalette(context, palette_name, std::nullopt, PaletteFormat::kLump);
  About(DisplayName(out, StandardStream::kOutput), [&] {
    WriteResult(context, out, args.operands[0], ColormapPng(colormap, palette.read.palette, scale));
  });
}

}  // namespace

void RunConvert(CommandContext& context, const Arguments& args) {
  const InputReading reading = InputReadingOf(context, args);
  const std::optional<PaletteFormat> to = FormatOption(context, args, "to");
  WriteOptions options;
  options.scale =
      WholeOption(context, args, "scale", kMinSwatchScale, kMaxSwatchScale, kDefaultSwatchScale);
  const std::string& in = args.operands[0];
  const std::string& out = args.operands[1];
  // The output's format is known before anything is read.
  const PaletteFormat format = OutputFormat(out, to);
  if (!reading.from) {
    if (const std::optional<ColormapFile> colormap = ColormapOfSize(context, in)) {
      ConvertColormap(context, args, *colormap, format);
      return;
    }
  }
  const SourcePalette source =
      ReadInputPalette(context, in, reading.from, std::nullopt, reading.picture);
  // A palette that has a name keeps it, as a copy would, unless a new one is given.
  if (!source.read.name.empty()) options.name = source.read.name;
  options.name = args.Option("name").value_or(options.name);
  About(DisplayName(out, StandardStream::kOutput), [&] {
    WriteResult(context, out, in, WritePaletteAs(format, source.read.palette, options));
  });
}

void RunColormap(CommandContext& context, const Arguments& args) {
  const ColormapOptions options = ColormapOptionsOf(context, args);
  const int size =
      WholeOption(context, args, "size", kColormapSize, kColormapFileSize, kColormapFileSize);
  const std::string in = args.OperandOr(0, kSourceLump);
  const std::string out = args.OperandOr(1, kColormapLump);
  const SourcePalette source = ReadPaletteOperand(context, args, in);
  About(DisplayName(in, StandardStream::kInput), [&] {
    WriteResult(context, out, in,
                WriteColormap(MakeColormap(source.read.palette, options), options.fullbrights,
                              size == kColormapFileSize));
  });
}

}  // namespace qp
