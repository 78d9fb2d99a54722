/*
 * Turns the operands of a subcommand into a flat list of input paths and reads the palette an
 * option names. A folder is walked to its full depth and filtered by file name, while a path named
 * outright passes through unfiltered, so later code sees only paths.
 */
#include "command/texture_files.h"

#include "command/palette_files.h"
#include "palette/file_names.h"

namespace qp {

namespace {

void Walk(CommandContext& context, const std::string& folder,
          const std::function<bool(std::string_view)>& wanted, std::vector<std::string>& found) {
  int error = 0;
  const std::vector<FolderEntry> entries = context.host().files.ListFolder(folder, error);
  if (error != 0) context.Fail(error, DisplayName(folder, StandardStream::kInput));
  for (const FolderEntry& entry : entries) {
    const std::string path = JoinPath(folder, entry.name);
    // The filter gets the bare file name and is not asked about folders, so a folder is entered
    // whatever it is called.
    if (entry.folder) {
      Walk(context, path, wanted, found);
    } else if (wanted(entry.name)) {
      found.push_back(path);
    }
  }
}

}  // namespace

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  // An empty folder gets no separator, or a relative name would turn into one at the root: "" and
  // "a.png" give "a.png", "tex" gives "tex/a.png".
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  return path + std::string(name);
}

std::vector<std::string> WalkPaths(CommandContext& context, const std::vector<std::string>& paths,
                                   const std::function<bool(std::string_view)>& wanted) {
  std::vector<std::string> found;
  for (const std::string& path : paths) {
    if (path != kStandardStreamName &&
        context.host().files.Facts(path, StandardStream::kInput).folder) {
      Walk(context, path, wanted, found);
    } else {
      found.push_back(path);  // named: taken whatever its name
    }
  }
  return found;
}

Palette PaletteOption(CommandContext& context, const Arguments& args, std::string_view option) {
  return ReadInputPalette(context, args.Option(option).value_or(std::string(kSourceLump)),
                          std::nullopt, PaletteFormat::kLump)
      .read.palette;
}

}  // namespace qp
