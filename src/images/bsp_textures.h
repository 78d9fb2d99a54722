// The textures a map carries: lump 2 of a BSP (the game's version 29 and
// the BSP2 forms share it), an int32 count, an int32 offset per texture (-1
// for none) from the start of the lump, then miptex structures.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "images/miptex.h"

namespace qp {

bool LooksLikeBsp(std::string_view bytes);

// The texture lump of a whole BSP file; refuses a file of another version
// and a lump directory pointing outside the file.
std::string_view TextureLumpOfBsp(std::string_view bytes);

// The textures in their order, empty slots left out. Refuses (kInvalidData)
// a count or offset outside the lump and textures whose pixels together
// would be more than the lump holds, before any pixel is copied.
std::vector<MipTexture> ReadTextureLump(std::string_view lump);

std::string WriteTextureLump(const std::vector<MipTexture>& textures);

// A BSP whose only lump with bytes is the texture lump: what a test or a
// tool needs to hand textures to something that reads maps.
std::string WriteBspWithTextures(const std::vector<MipTexture>& textures);

}  // namespace qp
