// Which generator made a colormap, for `info`.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "palette/formats/colormap.h"
#include "palette/formats/palette_file.h"

namespace qp {

// The generator (style and fullbright count; the range for the overbright
// style, tried at `range` and at 1 and 2) whose output the table is
// exactly, by the plain RGB search; nullopt when none of them made it.
// Among counts that fit, the file's count byte wins, then 32, then the
// fewest.
std::optional<ColormapOptions> IdentifyColormap(const Palette& palette, const Colormap& table,
                                                std::optional<std::uint8_t> count,
                                                double range = kGameLightRange);

// "the community generator (32 fullbrights)", "id's tool (...)", "id's
// overbright variant (range 2, 32 fullbrights)".
std::string GeneratorName(const ColormapOptions& options);

// Whether column c keeps its own index in every row.
bool KeepsItsIndex(const Colormap& table, int c);

}  // namespace qp
