/*
 * Turns operands and options into typed values for the palette subcommands, and moves palette
 * bytes in and out. Helpers that return an option's value give a fallback or nullopt when it is
 * absent and pass a bad one to `context.Fail`; the code after such a call relies on it not
 * returning. Input goes from a name through `SourceNamed` and a random-access file to
 * `ReadSourcePalette`, and results leave through `WriteResult`. `ReadPaletteOperand` joins the two
 * halves, reading the input options first and then the palette they describe.
 */
#include "command/palette_files.h"

#include <charconv>
#include <cstdio>

#include "palette/formats/codecs.h"
#include "runtime/random_access.h"

namespace qp {

namespace {

// The option's value as a decimal number of type T that `fits`,
// `fallback` when not given. Refused naming the option and `expected`.
template <class T, class Fits>
T NumberOption(CommandContext& context, const Arguments& args, std::string_view option, T fallback,
               Fits fits, const std::string& expected) {
  const std::optional<std::string> text = args.Option(option);
  if (!text) return fallback;
  T value{};
  const char* end = text->data() + text->size();
  // `from_chars` skips no spaces and stops at the first character it can't use, so `stop != end`
  // refuses "12x". An empty value or one too large for T comes back as an error, not as a wrapped
  // number.
  const auto [stop, error] = std::from_chars(text->data(), end, value);
  if (error != std::errc() || stop != end || !fits(value)) {
    context.Fail(kInvalidNumber, "--" + std::string(option) + " '" + *text + "'", expected);
  }
  return value;
}

}  // namespace

SourcePalette ReadInputPalette(CommandContext& context, const std::string& name,
                               std::optional<PaletteFormat> from,
                               std::optional<PaletteFormat> otherwise, PictureRead picture) {
  // The name is split first because only its file part is opened; the whole source goes on to the
  // reader, which needs it to pick the palette inside.
  const PaletteSource source = SourceNamed(name);
  const std::unique_ptr<RandomAccess> access = context.OpenRandomAccess(source.file);
  SourcePalette read = About(DisplayName(source.file, StandardStream::kInput), [&] {
    return ReadSourcePalette(*access, source, from, otherwise, picture);
  });
  // A warning doesn't stop the command: the palette is still returned to the caller.
  if (!read.read.warning.empty()) {
    context.host().err << "quakepal: " << DisplayName(read.name, StandardStream::kInput) << ": "
                       << read.read.warning << "\n";
  }
  context.progress().Clear();
  return read;
}

void WriteResult(CommandContext& context, const std::string& name, const std::string& input,
                 std::string_view bytes) {
  // The input's name goes along so that the result is created with knowledge of what it is made
  // from. A Write that throws skips Close.
  OutputFile result = context.CreateResult(name, {input});
  result.Write(bytes);
  result.Close();
}

std::optional<PaletteFormat> FormatOption(CommandContext& context, const Arguments& args,
                                          std::string_view option) {
  const std::optional<std::string> text = args.Option(option);
  if (!text) return std::nullopt;
  // An unknown name ends in Fail, so a caller can read nullopt as "not given" and nothing else.
  const std::optional<PaletteFormat> format = FormatNamed(*text);
  if (!format) {
    context.Fail(kInvalidData, "--" + std::string(option) + " '" + *text + "'",
                 "no such format (formats: " + FormatNames() + ")");
  }
  return format;
}

SourcePalette ReadPaletteOperand(CommandContext& context, const Arguments& args,
                                 const std::string& name) {
  const InputReading reading = InputReadingOf(context, args);
  // With `kLump` as the last resort, a file that tells no format is still read, where `RunConvert`
  // passes nullopt instead.
  return ReadInputPalette(context, name, reading.from, PaletteFormat::kLump, reading.picture);
}

ColourMetric MetricOption(CommandContext& context, const Arguments& args) {
  const std::optional<std::string> metric = args.Option("metric");
  if (metric && *metric != "rgb" && *metric != "oklab") {
    context.Fail(kInvalidData, "--metric '" + *metric + "'", "no such metric (metrics: rgb oklab)");
  }
  // An empty optional never equals "oklab", so a missing option lands on rgb; a misspelt one was
  // refused above.
  return metric == "oklab" ? ColourMetric::kOkLab : ColourMetric::kRgb;
}

ColormapOptions ColormapOptionsOf(CommandContext& context, const Arguments& args) {
  ColormapOptions options;
  const std::optional<std::string> style = args.Option("style");
  if (style && !StyleNamed(*style)) {
    context.Fail(kInvalidData, "--style '" + *style + "'",
                 "no such style (styles: community id overbright)");
  }
  // The lookup is dereferenced without a test here because the check above has already refused
  // unknown names. With no --style, the default of `ColormapOptions` stands.
  if (style) options.style = *StyleNamed(*style);
  // The upper limit is 255, not 256, so that at least one ordinary colour is left to shade with.
  options.fullbrights =
      WholeOption(context, args, "fullbrights", 0, kPaletteColours - 1, kGameFullbrights);
  // Must come after the style is settled: a range given without --style is judged by the default
  // style.
  if (args.Option("range") && options.style != ColormapStyle::kOverbright) {
    context.Fail(kInvalidNumber, "--range", "only the overbright style takes a range");
  }
  options.range = RealOption(context, args, "range", 0.0, kMaxLightRange, kGameLightRange);
  options.metric = MetricOption(context, args);
  options.smooth = args.Option("smooth").has_value();
  return options;
}

ColormapFile ReadColormapOperand(CommandContext& context, const std::string& name) {
  // Either size the game has (a byte more with the row count), and a byte
  // beyond to tell a longer file.
  const std::string bytes =
      context.ReadWhole(name, kColormapSize + 1, "far more bytes than a colormap has");
  return About(DisplayName(name, StandardStream::kInput), [&] { return ReadColormap(bytes); });
}

InputReading InputReadingOf(CommandContext& context, const Arguments& args) {
  InputReading reading;
  reading.from = FormatOption(context, args, "from");
  if (args.Option("squares")) reading.picture = PictureRead::kSquares;
  return reading;
}

PaletteFormat ResultFormat(std::string_view name, PaletteFormat input) {
  // Tested before the extension, as standard output has no file name to tell a format; a name
  // whose extension tells none falls back to the input's format as well.
  if (name == kStandardStreamName) return input;
  return FormatByExtension(name).value_or(input);
}

std::string FormatNames() {
  std::string names;
  for (const FormatFacts& facts : AllFormats()) {
    // Skipped before the separator is added, so leaving PNG out can't leave a double space in the
    // list.
    if (facts.format == PaletteFormat::kPng && !PngSupported()) continue;
    if (!names.empty()) names += ' ';
    names += facts.name;
  }
  return names;
}

int WholeOption(CommandContext& context, const Arguments& args, std::string_view option, int low,
                int high, int fallback) {
  // Both ends are allowed. The fallback is returned without passing this test, so a caller's
  // default has to lie within the limits by itself.
  return NumberOption(
      context, args, option, fallback, [&](int value) { return value >= low && value <= high; },
      "not a whole number from " + std::to_string(low) + " to " + std::to_string(high));
}

double RealOption(CommandContext& context, const Arguments& args, std::string_view option,
                  double above, double high, double fallback) {
  // Large enough for any two values: the fixed words take 32 characters and %g at most 13 for each
  // number, 59 with the terminator.
  char limits[64];
  std::snprintf(limits, sizeof limits, "not a number above %g and at most %g", above, high);
  // `from_chars` also accepts "nan" for a double, but every comparison with it is false, so it is
  // refused like a number out of range.
  return NumberOption(
      context, args, option, fallback, [&](double value) { return value > above && value <= high; },
      limits);
}

}  // namespace qp
