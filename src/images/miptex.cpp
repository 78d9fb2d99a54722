/*
 * Turns the bytes of a miptex into a MipTexture and back. Reading settles the size first, then the
 * four offsets, and copies a level only once its range is known to lie inside the bytes. Writing
 * packs the levels back to back behind the header, so the offsets of a texture that was read need
 * not come back the same.
 */
#include "images/miptex.h"

#include "images/wad2.h"
#include "palette/formats/palette_file.h"
#include "runtime/failure.h"

namespace qp {

namespace {

[[noreturn]] void RefuseTexture(std::string_view place, const std::string& what,
                                Where where = Where::current()) {
  throw Failure(kInvalidData, std::string(place) + ": " + what, where);
}

}  // namespace

MipTexture ReadMipTexture(std::string_view bytes, std::string_view place) {
  if (bytes.size() < kMipHeaderSize) {
    RefuseTexture(place,
                  "a texture's header has 40 bytes, this one " + std::to_string(bytes.size()));
  }
  MipTexture texture;
  texture.name = NameField(bytes.substr(0, 16), place);
  const std::uint32_t width = LittleEndian32(bytes, 16);
  const std::uint32_t height = LittleEndian32(bytes, 20);
  if (width == 0 || height == 0 || width > kMaxTextureSide || height > kMaxTextureSide) {
    RefuseTexture(place, "a texture of " + std::to_string(width) + "x" + std::to_string(height) +
                             " (each side 1.." + std::to_string(kMaxTextureSide) + ")");
  }
  texture.width = static_cast<int>(width);
  texture.height = static_cast<int>(height);
  std::array<std::uint32_t, kMipLevels> offsets{};
  bool any = false;
  for (int k = 0; k < kMipLevels; ++k) {
    offsets[k] = LittleEndian32(bytes, 24 + 4 * static_cast<std::size_t>(k));
    any = any || offsets[k] != 0;
  }
  // With four zero offsets the name and size are returned and the levels stay empty. This must
  // come before the loop below, which refuses an offset under 40, and so also a mix of zero and
  // other offsets.
  if (!any) return texture;
  for (int k = 0; k < kMipLevels; ++k) {
    // The sum with the offset needs 64 bits, as a 32-bit one could wrap round and pass the check.
    // A side under 8 shifts down to 0 at level 3, which gives an empty level.
    const std::uint64_t extent = static_cast<std::uint64_t>(width >> k) * (height >> k);
    if (offsets[k] < kMipHeaderSize || offsets[k] + extent > bytes.size()) {
      RefuseTexture(place, "mip level " + std::to_string(k) + " (" + std::to_string(extent) +
                               " bytes at offset " + std::to_string(offsets[k]) +
                               ") lies outside its " + std::to_string(bytes.size()) + " bytes");
    }
    const auto* at = reinterpret_cast<const std::uint8_t*>(bytes.data()) + offsets[k];
    texture.levels[k].assign(at, at + extent);
  }
  return texture;
}

std::string WriteMipTexture(const MipTexture& texture) {
  std::string out;
  AppendNameField(out, texture.name);
  AppendLittleEndian32(out, static_cast<std::uint32_t>(texture.width));
  AppendLittleEndian32(out, static_cast<std::uint32_t>(texture.height));
  // Offsets follow from the bytes each level holds, not from width and height: full levels of
  // 64x64 start at 40, 4136, 5160 and 5416.
  std::size_t offset = kMipHeaderSize;
  for (int k = 0; k < kMipLevels; ++k) {
    AppendLittleEndian32(out, texture.has_pixels() ? static_cast<std::uint32_t>(offset) : 0);
    offset += texture.levels[k].size();
  }
  for (const auto& level : texture.levels) {
    out.append(reinterpret_cast<const char*>(level.data()), level.size());
  }
  return out;
}

std::string TextureSizeProblem(int width, int height) {
  // Zero is a multiple of 16 too, hence the tests above 0.
  if (width % 16 == 0 && height % 16 == 0 && width > 0 && height > 0) return {};
  return std::to_string(width) + "x" + std::to_string(height) +
         " is no texture size: width and height must be multiples of 16";
}

}  // namespace qp
