// Textures, WADs and maps made in the tests: patterned pixels with a known
// number of fullbrights and holes. Header-only and free of the test
// framework, so a fuzz target can seed from it too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "images/bsp_textures.h"
#include "images/miptex.h"
#include "images/wad2.h"
#include "palette/formats/palette_file.h"

namespace qp::test {

// The k-th of the ordinary colours 1..223 that are not the first of their
// ramp: in the tests' ramp palette those are all black, so a remap would
// take each to index 0.
inline std::uint8_t OrdinaryIndex(int k) {
  return static_cast<std::uint8_t>(1 + k % 15 + 16 * ((k / 15) % 14));
}

// A texture whose level 0 runs through the ordinary colours, with a
// glowing square (224..239) in its top-left quarter; the smaller levels are
// a plain fill of `mip_fill` so a reader's levels can be told apart.
inline MipTexture PatternTexture(std::string name, int width, int height,
                                 std::uint8_t mip_fill = 7) {
  MipTexture t;
  t.name = std::move(name);
  t.width = width;
  t.height = height;
  t.levels[0].resize(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool glows = x < width / 4 && y < height / 4;
      t.levels[0][static_cast<std::size_t>(y) * width + x] =
          static_cast<std::uint8_t>(glows ? 224 + (x + y) % 16 : OrdinaryIndex(x * 7 + y * 3));
    }
  }
  for (int k = 1; k < kMipLevels; ++k) {
    t.levels[k].assign(static_cast<std::size_t>(width >> k) * (height >> k), mip_fill);
  }
  return t;
}

inline WadLump TextureLump(const MipTexture& t) {
  return {t.name, static_cast<std::uint8_t>(LumpType::kMipTexture), WriteMipTexture(t)};
}

// A qpic: int32 width, int32 height, the indices.
inline std::string Qpic(int width, int height, std::uint8_t fill) {
  std::string out;
  AppendLittleEndian32(out, static_cast<std::uint32_t>(width));
  AppendLittleEndian32(out, static_cast<std::uint32_t>(height));
  return out + std::string(static_cast<std::size_t>(width) * height, static_cast<char>(fill));
}

inline std::string TextureWad(const std::vector<MipTexture>& textures) {
  Wad wad;
  for (const MipTexture& t : textures) wad.lumps.push_back(TextureLump(t));
  return WriteWad(wad);
}

}  // namespace qp::test
