// The menu's operations on a palette of any format, for the subcommands
// that run them without --stream: the palette read whole whatever its
// format, the result written in the format its name tells, else the
// input's. (lump_commands.cpp streams the menu's own way.)
#pragma once

#include <string>

#include "command/command_context.h"
#include "command/subcommands.h"
#include "palette/lump.h"

namespace qp {

// `map` applied to every component of the palette `source` stands for.
void MapPaletteFile(CommandContext& context, const Arguments& args, const ByteMap& map,
                    const std::string& source, const std::string& result);
// The palette `source` stands for as the table the dump writes.
void DumpPaletteFile(CommandContext& context, const Arguments& args, const std::string& source,
                     const std::string& table);
// A lump of exactly 256 colours from a table read line by line: another
// count is refused naming it, or with --fill a shorter table is made
// whole with black.
void BuildPaletteLump(CommandContext& context, const Arguments& args, const std::string& table,
                      const std::string& lump);

}  // namespace qp
