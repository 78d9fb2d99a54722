// Textures and pictures moved from one palette to another: each index to
// the new palette's nearest colour by CIEDE2000, a fullbright only to a
// fullbright and an ordinary colour only to an ordinary one, so what
// glowed still glows and nothing new does; a hole stays a hole.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "images/wad2.h"
#include "palette/formats/palette_file.h"

namespace qp {

struct PaletteMove {
  std::array<std::uint8_t, 256> index{};  // old index -> new index
  std::array<double, 256> error{};        // CIEDE2000 between the two colours
};

PaletteMove MovePalette(const Palette& from, const Palette& to, int fullbrights);

// `lump` in the new palette: a texture's four levels, a picture's pixels
// (255 kept as the hole it is), a palette lump replaced by `to`. The mean
// CIEDE2000 of the level-0 pixels; nullopt for a lump without pixels.
// Refuses a damaged lump, naming it as lump `index` (from 0).
std::optional<double> RepaletteLump(WadLump& lump, std::size_t index, const PaletteMove& move,
                                    const Palette& to);

}  // namespace qp
