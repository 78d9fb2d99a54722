// What the subcommands that read pictures share: a picture file read
// whole, the remap options, the picture format of a result.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "command/command_context.h"
#include "command/subcommands.h"
#include "images/image.h"
#include "images/remap.h"

namespace qp {

// A picture file is read whole; a larger input is refused before that.
inline constexpr std::uint64_t kMaxPictureFileSize = std::uint64_t{1} << 30;

std::string ReadWhole(CommandContext& context, const std::string& name);

// --metric, --fullbrights, --fullbright-pixels, --alpha-threshold, --dither.
RemapOptions RemapOptionsOf(CommandContext& context, const Arguments& args);

// --to's format; nullopt when not given.
std::optional<PictureFormat> ToOption(CommandContext& context, const Arguments& args);

// ".png", ".pcx", ".lmp", ".raw".
std::string_view ExtensionOf(PictureFormat format);

// Whether a file in a folder is a picture `remap` reads, by its extension:
// .png .tga .bmp .jpg .jpeg .pcx.
bool IsPictureFileName(std::string_view name);

}  // namespace qp
