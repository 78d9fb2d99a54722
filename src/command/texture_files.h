// What the WAD and audit subcommands share: files read whole, folders
// walked, pictures read as `remap` reads them.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "command/command_context.h"
#include "command/subcommands.h"
#include "palette/formats/palette_file.h"

namespace qp {

// The files named, a folder standing for every file under it whose name
// `wanted` takes, in the order given and, within a folder, by name.
std::vector<std::string> WalkPaths(CommandContext& context, const std::vector<std::string>& paths,
                                   const std::function<bool(std::string_view)>& wanted);

// `folder`/`name`, with one separator.
std::string JoinPath(std::string_view folder, std::string_view name);

// The palette --OPTION names (PALETTE.LMP when not given).
Palette PaletteOption(CommandContext& context, const Arguments& args, std::string_view option);

}  // namespace qp
