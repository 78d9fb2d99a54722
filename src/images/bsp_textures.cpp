/*
 * Finds the texture lump in a Quake map and parses it into textures, and writes such lumps and
 * maps back out. Reading takes two steps: TextureLumpOfBsp checks the version and directory and
 * hands out the lump, then ReadTextureLump checks its offsets and sizes before it parses a single
 * texture. Both report bad input by throwing through RefuseMap.
 */
#include "images/bsp_textures.h"

#include <algorithm>

#include "palette/formats/palette_file.h"
#include "runtime/failure.h"

namespace qp {

namespace {

constexpr std::uint32_t kQuakeVersion = 29;
constexpr int kBspLumps = 15;
constexpr int kTextureLump = 2;
constexpr std::size_t kBspHeaderSize = 4 + 8 * kBspLumps;

[[noreturn]] void RefuseMap(const std::string& message, Where where = Where::current()) {
  throw Failure(kInvalidData, message, where);
}

bool IsBsp2(std::string_view bytes) {
  return bytes.starts_with("BSP2") || bytes.starts_with("2PSB");
}

// Read as signed, then widened: 0xFFFFFFFF becomes -1, and sums of an offset and a length cannot
// overflow in 64 bits.
std::int64_t SignedAt(std::string_view bytes, std::size_t at) {
  return static_cast<std::int32_t>(LittleEndian32(bytes, at));
}

}  // namespace

bool LooksLikeBsp(std::string_view bytes) {
  return bytes.size() >= 4 && (LittleEndian32(bytes, 0) == kQuakeVersion || IsBsp2(bytes));
}

std::string_view TextureLumpOfBsp(std::string_view bytes) {
  // Tested before LooksLikeBsp, which would also turn version 30 away but with a less exact
  // message.
  if (bytes.size() >= 4 && LittleEndian32(bytes, 0) == 30) {
    RefuseMap("a map of version 30 (textures with palettes of their own)");
  }
  if (!LooksLikeBsp(bytes)) RefuseMap("no map: neither version 29 nor BSP2");
  if (bytes.size() < kBspHeaderSize) {
    RefuseMap("a map's header has " + std::to_string(kBspHeaderSize) + " bytes, the file " +
              std::to_string(bytes.size()));
  }
  // The directory follows the 4-byte version with 8 bytes a lump, so lump 2 has its offset at byte
  // 20 and its length at byte 24.
  const std::int64_t offset = SignedAt(bytes, 4 + 8 * kTextureLump);
  const std::int64_t length = SignedAt(bytes, 8 + 8 * kTextureLump);
  if (offset < 0 || length < 0 || offset + length > static_cast<std::int64_t>(bytes.size())) {
    RefuseMap("the texture lump (" + std::to_string(length) + " bytes at byte " +
              std::to_string(offset) + ") lies outside the file (" + std::to_string(bytes.size()) +
              " bytes)");
  }
  // A view into `bytes`, not a copy: the caller keeps the file's bytes alive while using it.
  return bytes.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
}

std::vector<MipTexture> ReadTextureLump(std::string_view lump) {
  if (lump.empty()) return {};  // a map without textures
  if (lump.size() < 4) RefuseMap("the texture lump has " + std::to_string(lump.size()) + " bytes");
  const std::int64_t count = SignedAt(lump, 0);
  // Each texture needs a 4-byte offset after the count, so a 12-byte lump can count 2 at most.
  if (count < 0 || 4 + 4 * count > static_cast<std::int64_t>(lump.size())) {
    RefuseMap("the texture lump counts " + std::to_string(count) + " textures in " +
              std::to_string(lump.size()) + " bytes");
  }
  // Every header first: their pixels must fit the lump together, so a lump
  // whose offsets all point at one large texture is refused before it
  // costs its size once per offset.
  std::uint64_t pixels = 0;
  for (std::int64_t i = 0; i < count; ++i) {
    const std::int64_t offset = SignedAt(lump, static_cast<std::size_t>(4 + 4 * i));
    if (offset == -1) continue;
    const std::string place = "texture " + std::to_string(i);
    if (offset < 0 || offset + static_cast<std::int64_t>(kMipHeaderSize) >
                          static_cast<std::int64_t>(lump.size())) {
      RefuseMap(place + ": its offset " + std::to_string(offset) + " lies outside the lump (" +
                std::to_string(lump.size()) + " bytes)");
    }
    const std::string_view header = lump.substr(static_cast<std::size_t>(offset), kMipHeaderSize);
    if (LittleEndian32(header, 24) == 0) continue;  // no pixels of its own
    // Clamped for the sum only: two sides near 2^32 would otherwise give a product near 2^64, and
    // adding another could wrap past the check below.
    const std::uint64_t width =
        std::min<std::uint32_t>(LittleEndian32(header, 16), kMaxTextureSide);
    const std::uint64_t height =
        std::min<std::uint32_t>(LittleEndian32(header, 20), kMaxTextureSide);
    pixels += width * height;
  }
  if (pixels > lump.size()) {
    RefuseMap("the textures' sizes add up to " + std::to_string(pixels) +
              " pixels at full size, more than the texture lump's " + std::to_string(lump.size()) +
              " bytes");
  }
  std::vector<MipTexture> textures;
  for (std::int64_t i = 0; i < count; ++i) {
    // The first pass has proved that this offset is -1 or leaves room for a whole header.
    const std::int64_t offset = SignedAt(lump, static_cast<std::size_t>(4 + 4 * i));
    if (offset == -1) continue;
    textures.push_back(ReadMipTexture(lump.substr(static_cast<std::size_t>(offset)),
                                      "texture " + std::to_string(i)));
  }
  return textures;
}

// Offsets go to `out` while the textures gather in `body`, since an offset depends on the sizes
// before it. With two textures the first starts at 12; if it takes 41 bytes it is padded to 44,
// and the second starts at 56.
std::string WriteTextureLump(const std::vector<MipTexture>& textures) {
  std::string out;
  AppendLittleEndian32(out, static_cast<std::uint32_t>(textures.size()));
  std::string body;
  const std::size_t start = 4 + 4 * textures.size();
  for (const MipTexture& texture : textures) {
    AppendLittleEndian32(out, static_cast<std::uint32_t>(start + body.size()));
    body += WriteMipTexture(texture);
    body.resize((body.size() + 3) / 4 * 4, '\0');
  }
  return out + body;
}

std::string WriteBspWithTextures(const std::vector<MipTexture>& textures) {
  const std::string lump = WriteTextureLump(textures);
  std::string out;
  AppendLittleEndian32(out, kQuakeVersion);
  // Other lumps get offset 0 and length 0; the texture lump follows the header directly, at byte
  // 124.
  for (int i = 0; i < kBspLumps; ++i) {
    const bool textures_lump = i == kTextureLump;
    AppendLittleEndian32(out, textures_lump ? static_cast<std::uint32_t>(kBspHeaderSize) : 0);
    AppendLittleEndian32(out, textures_lump ? static_cast<std::uint32_t>(lump.size()) : 0);
  }
  return out + lump;
}

}  // namespace qp
