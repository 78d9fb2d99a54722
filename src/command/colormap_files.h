// Colormaps on the command line: the options that choose how one is made or
// what it is compared with, a colormap named as an input, and its picture.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "command/command_context.h"
#include "command/subcommands.h"
#include "palette/formats/colormap.h"

namespace qp {

// The colormap `name` stands for (a file or a PAK's entry) when it has one
// of a colormap's two sizes; nullopt for any other size, and for standard
// input, which is left unread.
std::optional<ColormapFile> ColormapOfSize(CommandContext& context, const std::string& name);
// The colormap's picture (ColormapPicture) as an indexed PNG, each entry a
// square of `scale` pixels (kColormapScale unless --scale says).
inline constexpr int kColormapScale = 4;
inline constexpr int kMaxColormapScale = 16;
std::string ColormapPng(const ColormapFile& file, const Palette& palette, int scale);

}  // namespace qp
