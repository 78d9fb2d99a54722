/*
 * Turns the lumps of a WAD and the textures of a map into one kind of record, so that callers need
 * not care which archive they came from. PicturesOfArchive picks the reader by the file's first
 * bytes; WAD lumps go through PictureOfLump, map textures straight to PictureOfTexture, which both
 * paths share.
 */
#include "images/wad_pictures.h"

#include "images/bsp_textures.h"
#include "images/miptex.h"
#include "images/qpic.h"
#include "images/texture_names.h"

namespace qp {

namespace {

constexpr int kConcharsSide = 128;

// Leaves `size` at 0 for the caller to fill in, as the texture alone does not tell how many bytes
// its lump had.
ArchivePicture PictureOfTexture(const MipTexture& texture) {
  ArchivePicture picture;
  picture.name = texture.name;
  picture.kind = PictureKind::kTexture;
  picture.type = "texture";
  picture.transparent_255 = KindOfTexture(texture.name).transparent;
  picture.image.width = texture.width;
  picture.image.height = texture.height;
  picture.image.indices = texture.levels[0];
  return picture;
}

}  // namespace

bool LooksLikeArchive(std::string_view bytes) { return LooksLikeWad(bytes) || LooksLikeBsp(bytes); }

ArchivePicture PictureOfLump(const WadLump& lump, std::size_t index) {
  const std::string place = LumpPlace(index, lump.name);
  ArchivePicture picture;
  switch (static_cast<LumpType>(lump.type)) {
    case LumpType::kMipTexture:
      // Name and size must both match, 128 * 128 = 16384 bytes; a "conchars" of another size is
      // read as an ordinary miptex.
      if (SameLumpName(lump.name, "conchars") &&
          lump.data.size() == std::size_t{kConcharsSide} * kConcharsSide) {
        picture.kind = PictureKind::kRaw;
        picture.type = "raw 128x128";
        picture.image.width = picture.image.height = kConcharsSide;
        picture.image.indices.assign(lump.data.begin(), lump.data.end());
        // The console font's hole is index 0, which no picture format here
        // marks: it is written as the colour it is.
        break;
      }
      // Overwrites the whole record, which is why name and size are set after the switch. The hole
      // flag follows the texture's own name, while the name shown is the directory's.
      picture = PictureOfTexture(ReadMipTexture(lump.data, place));
      break;
    case LumpType::kPicture:
    case LumpType::kStatusBar:
      // DecodeQpic is not told which lump it reads, so its failure is thrown anew with the place
      // in front.
      try {
        picture.image = DecodeQpic(lump.data);
      } catch (const Failure& failure) {
        throw Failure(kInvalidData, place + ": " + failure.message());
      }
      picture.kind = PictureKind::kPicture;
      picture.type = "picture";
      picture.transparent_255 = true;
      break;
    case LumpType::kPalette:
      picture.kind = PictureKind::kPalette;
      picture.type = "palette";
      break;
    // An unknown type is no error: the kind stays kOther and the image empty, so the rest of the
    // WAD can still be listed.
    default:
      picture.type = LumpTypeName(lump.type);
      break;
  }
  picture.name = lump.name;
  picture.size = lump.data.size();
  return picture;
}

std::vector<ArchivePicture> PicturesOfArchive(std::string_view bytes) {
  std::vector<ArchivePicture> pictures;
  if (LooksLikeWad(bytes)) {
    const Wad wad = ReadWad(bytes);
    for (std::size_t i = 0; i < wad.lumps.size(); ++i) {
      pictures.push_back(PictureOfLump(wad.lumps[i], i));
    }
    return pictures;
  }
  for (const MipTexture& texture : ReadTextureLump(TextureLumpOfBsp(bytes))) {
    ArchivePicture picture = PictureOfTexture(texture);
    // Adds up header and levels: a 64x64 texture with four levels counts 4096 + 1024 + 256 + 64 =
    // 5440 bytes besides the header, and empty levels add nothing.
    picture.size = kMipHeaderSize;
    for (const auto& level : texture.levels) picture.size += level.size();
    pictures.push_back(std::move(picture));
  }
  return pictures;
}

}  // namespace qp
