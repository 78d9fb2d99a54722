// WAD2, the archive of the game's 2D pictures (gfx.wad) and of the texture
// collections map compilers read: "WAD2", int32 lump count, int32 offset of
// the directory; the directory holds 32 bytes a lump: int32 offset, int32
// size on disk, int32 size, type, compression, two pad bytes, a 16-byte
// NUL-padded name.
//
// A WAD is read whole from its bytes and checked before anything is taken
// from it: a reader given a damaged file refuses it, naming the lump and
// what is wrong, after work bounded by the file's size.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qp {

enum class LumpType : std::uint8_t {
  kPalette = 0x40,  // '@': 768 bytes of colours
  kStatusBar = 0x41,
  kPicture = 0x42,     // 'B': a qpic
  kMipTexture = 0x44,  // 'D': a miptex (gfx.wad's conchars: raw 128x128)
};

struct WadLump {
  std::string name;
  std::uint8_t type = static_cast<std::uint8_t>(LumpType::kMipTexture);
  std::string data;
};

struct Wad {
  std::vector<WadLump> lumps;
};

inline constexpr std::string_view kWadMagic = "WAD2";

bool LooksLikeWad(std::string_view bytes);

// Refuses (kInvalidData) a file that is no WAD2, a directory outside the
// file, a lump outside it, a compressed lump, a size on disk that is not
// the size, or a name without its NUL.
Wad ReadWad(std::string_view bytes);

// The lumps in their order, each at a 4-byte boundary, the directory last.
std::string WriteWad(const Wad& wad);

// "palette", "picture", "texture", or "type 0x43".
std::string LumpTypeName(std::uint8_t type);

// "lump 3 (wall1)": lump `index` (from 0) as messages name it.
std::string LumpPlace(std::size_t index, std::string_view name);

// The name as the 16 bytes of a directory entry or a miptex hold it;
// refuses a name without its NUL, `what` naming the place.
std::string NameField(std::string_view field16, std::string_view what);
void AppendNameField(std::string& out, std::string_view name);

}  // namespace qp
