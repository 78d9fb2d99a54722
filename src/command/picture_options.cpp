/*
 * Turns the command line's text into the settings that reading, remapping and writing pictures
 * need. RemapOptionsOf gathers the remap options one by one, leaving a default for each one not
 * given, while ToOption and ExtensionOf link a result's format to its option and its file
 * extension. A bad value goes to context.Fail, and the code after such a call relies on it not
 * returning.
 */
#include "command/picture_options.h"

#include <initializer_list>
#include <utility>

#include "command/palette_files.h"
#include "palette/formats/colormap.h"
#include "runtime/ascii.h"

namespace qp {

namespace {

// The value paired with the option's text, matched exactly, so "Exact" is refused. The names are
// collected while searching: when none matches, the message already has the whole list.
template <class T>
T ChoiceOption(CommandContext& context, const Arguments& args, std::string_view option,
               std::initializer_list<std::pair<std::string_view, T>> choices, T fallback) {
  const std::optional<std::string> text = args.Option(option);
  if (!text) return fallback;
  std::string names;
  for (const auto& [name, value] : choices) {
    if (*text == name) return value;
    names += names.empty() ? "" : " ";
    names += name;
  }
  context.Fail(kInvalidData, "--" + std::string(option) + " '" + *text + "'",
               "not one of: " + names);
}

// --dither none, fs, ordered, each of the last two with =STRENGTH.
void ReadDither(CommandContext& context, const Arguments& args, RemapOptions& options) {
  const std::optional<std::string> text = args.Option("dither");
  if (!text) return;
  const std::size_t equals = text->find('=');
  // Without an '=' `equals` is npos and substr takes the whole text; "fs=0.5" gives "fs".
  const std::string kind = text->substr(0, equals);
  // "none=0.5" fails this test and is refused below, since none takes no strength.
  if (kind == "none" && equals == std::string::npos) {
    options.dither = Dither::kNone;
    return;
  }
  if (kind != "fs" && kind != "ordered") {
    context.Fail(kInvalidData, "--dither '" + *text + "'",
                 "not one of: none fs fs=STRENGTH ordered ordered=STRENGTH");
  }
  options.dither = kind == "fs" ? Dither::kFloydSteinberg : Dither::kOrdered;
  // A plain "fs" or "ordered" leaves the strength that RemapOptions starts with.
  if (equals == std::string::npos) return;
  // The part after '=' is wrapped as an option of its own, so RealOption can parse it and hold it
  // to 0 to 1.
  Arguments strength;
  strength.options.emplace_back("dither", text->substr(equals + 1));
  options.strength = RealOption(context, strength, "dither", 0.0, 1.0, 1.0);
}

}  // namespace

std::string ReadWhole(CommandContext& context, const std::string& name) {
  return context.ReadWhole(name, kMaxPictureFileSize,
                           "far more bytes than a picture this program reads");
}

RemapOptions RemapOptionsOf(CommandContext& context, const Arguments& args) {
  RemapOptions options;
  options.metric = MetricOption(context, args);
  // The upper bound leaves at least one ordinary colour to match against.
  options.fullbrights =
      WholeOption(context, args, "fullbrights", 0, kPaletteColours - 1, kGameFullbrights);
  options.fullbright_pixels = ChoiceOption(context, args, "fullbright-pixels",
                                           {{"exact", FullbrightPixels::kExact},
                                            {"none", FullbrightPixels::kNone},
                                            {"any", FullbrightPixels::kAny}},
                                           FullbrightPixels::kExact);
  // Alpha below the threshold is transparent, so 256 takes in even alpha 255, and 0 takes in none.
  options.alpha_threshold =
      WholeOption(context, args, "alpha-threshold", 0, 256, kDefaultAlphaThreshold);
  ReadDither(context, args, options);
  return options;
}

std::optional<PictureFormat> ToOption(CommandContext& context, const Arguments& args) {
  const std::optional<std::string> text = args.Option("to");
  if (!text) return std::nullopt;
  const std::optional<PictureFormat> format = PictureFormatNamed(*text);
  if (!format) context.Fail(kInvalidData, "--to '" + *text + "'", "not one of: png pcx lmp raw");
  return format;
}

std::string_view ExtensionOf(PictureFormat format) {
  switch (format) {
    case PictureFormat::kPng:
      return ".png";
    case PictureFormat::kPcx:
      return ".pcx";
    case PictureFormat::kQpic:
      return ".lmp";
    // Leaves the switch for the return after it. With no default case, a compiler that checks
    // switches can point out a format added later.
    case PictureFormat::kRaw:
      break;
  }
  return ".raw";
}

// Looks after the last dot of the whole name: "a.TGA" is a picture, while "set.v2/readme" gives
// "v2/readme" and is none.
bool IsPictureFileName(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string extension = AsciiLowered(name.substr(dot + 1));
  for (std::string_view known : {"png", "tga", "bmp", "jpg", "jpeg", "pcx"}) {
    if (extension == known) return true;
  }
  return false;
}

}  // namespace qp
