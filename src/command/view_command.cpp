// Menu 5's picture from the command line, and any picture or colormap in a
// palette: the only subcommand that needs a terminal. What it shows is read whole
// first, so a failure on it is reported before the terminal is touched.
#include <string>

#include "command/command_context.h"
#include "command/palette_files.h"
#include "command/picture_options.h"
#include "command/subcommands.h"
#include "images/image.h"
#include "images/qpic.h"
#include "images/remap.h"
#include "ops/machine.h"
#include "ops/operations.h"
#include "palette/file_names.h"
#include "palette/formats/colormap.h"
#include "palette/indexed_picture.h"
#include "palette/lump.h"
#include "runtime/cp437.h"
#include "runtime/files.h"
#include "viewer/vga.h"

namespace qp {

namespace {

// What the terminal may take to say what it can draw.
constexpr int kCapsBudgetMs = 500;

// Whether `bytes` start as a picture file the program reads (a TGA has no
// signature: its name tells).
bool LooksLikePicture(std::string_view bytes, std::string_view name) {
  const auto starts = [&](std::string_view signature) { return bytes.starts_with(signature); };
  const bool tga = name.size() > 4 && (name.ends_with(".tga") || name.ends_with(".TGA"));
  const bool pcx = bytes.size() > 3 && bytes[0] == '\x0a' && bytes[2] == 1 && bytes[3] == 8;
  return starts("\x89PNG") || starts("BM") || starts("\xff\xd8") || pcx || tga;
}

// `what` names what is shown, for the line under a file dropped on the
// program: nobody there typed a command, so it says what this is and how
// to close it.
void Show(CommandContext& context, const std::string& name, std::string_view what,
          const std::function<void(Machine&)>& show) {
  std::string why = "none was given";
  const TerminalRunner& run_on_terminal = context.host().run_on_terminal;
  std::string caption;
  if (context.host().viewing_dropped_file) {
    // The file's own name: Explorer gives its whole path, which would fill
    // the line.
    const std::size_t folder_end = name.find_last_of("/\\");
    const std::string file = folder_end == std::string::npos ? name : name.substr(folder_end + 1);
    caption = Utf8ToCp437(" " + DisplayName(file, StandardStream::kInput) + ": " +
                          std::string(what) + ". Any key closes it.");
  }
  const bool shown = run_on_terminal && run_on_terminal(
                                            [&](Machine& machine) {
                                              machine.vga.PrepareDisplay(kCapsBudgetMs);
                                              machine.vga.SetCaption(caption);
                                              show(machine);
                                            },
                                            why);
  if (!shown) context.FailUnnumbered(kNoTerminalStatus, "needs a terminal (" + why + ")");
}

// A Quake picture as it is, any other picture put into the palette as
// remap puts it (no dither), shown with `palette`.
IndexedPicture PictureIn(const std::string& name, const std::string& bytes,
                         const Palette& palette) {
  IndexedImage image = About(DisplayName(name, StandardStream::kInput), [&] {
    return IsQpic(bytes) ? DecodeQpic(bytes) : Remap(DecodeImage(bytes), palette, RemapOptions{});
  });
  IndexedPicture picture{std::move(image), {}};
  for (int i = 0; i < kPaletteColours; ++i) picture.palette[i] = ColourOf(palette, i);
  return picture;
}

}  // namespace

void RunView(CommandContext& context, const Arguments& args) {
  const std::string name = args.OperandOr(0, kSourceLump);
  const std::string bytes = ReadWhole(context, name);
  context.progress().Clear();
  const bool colormap = (bytes.size() == kColormapSize || bytes.size() == kColormapFileSize) &&
                        !IsQpic(bytes) && !LooksLikePicture(bytes, name);
  if (colormap) {
    const SourcePalette palette = ReadInputPalette(context, args.OperandOr(1, kSourceLump),
                                                   std::nullopt, PaletteFormat::kLump);
    const IndexedPicture shown = ColormapPicture(ReadColormap(bytes).table, palette.read.palette);
    Show(context, name, "a colormap, its 64 rows of light",
         [&](Machine& machine) { ShowPictureUntilKey(machine, shown); });
    return;
  }
  const bool picture =
      args.operands.size() > 1 ||
      (bytes.size() != kLumpSize && (IsQpic(bytes) || LooksLikePicture(bytes, name)));
  if (!picture) {
    const std::string shown = DisplayName(name, StandardStream::kInput);
    InputFile source = InputFile::FromBytes(bytes, shown);
    const ColourTable table = About(shown, [&] { return ReadColourTable(source); });
    Show(context, name, "a palette, its 256 colours",
         [&](Machine& machine) { ShowStripesUntilKey(machine, table); });
    return;
  }
  const SourcePalette palette =
      ReadInputPalette(context, args.OperandOr(1, kSourceLump), std::nullopt, PaletteFormat::kLump);
  const IndexedPicture shown = PictureIn(name, bytes, palette.read.palette);
  const std::string what = "a picture of " + std::to_string(shown.width) + "x" +
                           std::to_string(shown.height) + " pixels in the palette of " +
                           DisplayName(args.OperandOr(1, kSourceLump), StandardStream::kInput);
  Show(context, name, what, [&](Machine& machine) { ShowPictureUntilKey(machine, shown); });
}

}  // namespace qp
