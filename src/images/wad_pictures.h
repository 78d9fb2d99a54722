// The pictures a WAD or a map holds, as the list, extract and audit
// commands see them: each lump or texture with its name, kind and level-0
// pixels.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "images/image.h"
#include "images/wad2.h"

namespace qp {

enum class PictureKind {
  kTexture,  // a miptex: a WAD's `D` lump or a map's texture
  kPicture,  // a qpic: a `B` lump, a gfx/*.lmp
  kRaw,      // gfx.wad's conchars: 128x128 indices, no header
  kPalette,  // an `@` lump: colours, no picture
  kOther,    // a lump of a kind that holds no picture this program reads
};

struct ArchivePicture {
  std::string name;
  PictureKind kind = PictureKind::kOther;
  std::string type;        // as `wad list` shows it: "texture", "picture", ...
  std::uint64_t size = 0;  // the lump's bytes
  IndexedImage image;      // level 0; empty when none (a texture left to WADs)
  // 255 is a hole rather than a colour: pictures, and `{` textures.
  bool transparent_255 = false;
};

// The textures of a map or every lump of a WAD, in their order; refuses
// (kInvalidData) a file that is neither, or a damaged one, naming the lump.
std::vector<ArchivePicture> PicturesOfArchive(std::string_view bytes);

// One WAD lump as a picture: conchars is recognised by its name and size.
ArchivePicture PictureOfLump(const WadLump& lump, std::size_t index);

// Whether the bytes are a WAD or a map this program reads.
bool LooksLikeArchive(std::string_view bytes);

}  // namespace qp
