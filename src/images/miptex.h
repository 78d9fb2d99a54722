// miptex, a texture as a WAD's `D` lump and a map's texture lump hold it:
// a 16-byte name, uint32 width and height, four uint32 offsets (from the
// start of the miptex) of the four levels: full size, then halved, a
// quarter and an eighth in each direction.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qp {

inline constexpr int kMipLevels = 4;
inline constexpr std::size_t kMipHeaderSize = 40;
// Larger than any engine draws; keeps the arithmetic of a damaged header
// far from overflow.
inline constexpr std::uint32_t kMaxTextureSide = 16384;

struct MipTexture {
  std::string name;
  int width = 0;
  int height = 0;
  // Palette indices row by row, level k is (width >> k) x (height >> k).
  // Empty when the texture carries no pixels (a map that leaves its
  // textures to the WADs the engine has: all offsets 0).
  std::array<std::vector<std::uint8_t>, kMipLevels> levels;

  bool has_pixels() const { return !levels[0].empty(); }
};

inline int LevelWidth(const MipTexture& t, int level) { return t.width >> level; }
inline int LevelHeight(const MipTexture& t, int level) { return t.height >> level; }

// Refuses (kInvalidData) a header cut short, a name without NUL, a size of
// nothing or beyond kMaxTextureSide, and a level whose offset or extent
// lies outside `bytes`; `place` ("lump 3", "texture 12") starts the message.
MipTexture ReadMipTexture(std::string_view bytes, std::string_view place);

// The header and the four levels after it.
std::string WriteMipTexture(const MipTexture& texture);

// Empty when a map compiler takes a texture of this size, else why not.
std::string TextureSizeProblem(int width, int height);

}  // namespace qp
