// Writes the seeds the WAD fuzzer starts from, with the program's own
// writers: a texture WAD, a gfx.wad of a palette, a picture and the console
// font, and a map whose texture lump holds one texture with pixels and one
// left to the WADs. Made fresh for each fuzz run, so no such file is kept.
//
// Usage: make_wad_seeds FOLDER

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "images/bsp_textures.h"
#include "images/miptex.h"
#include "images/qpic.h"
#include "images/wad2.h"

namespace {

// A texture of `size` x `size` with its four levels in a pattern of
// ordinary colours and a few fullbrights.
qp::MipTexture Texture(std::string name, int size) {
  qp::MipTexture texture;
  texture.name = std::move(name);
  texture.width = texture.height = size;
  for (int level = 0; level < qp::kMipLevels; ++level) {
    const int side = size >> level;
    for (int i = 0; i < side * side; ++i) {
      texture.levels[level].push_back(static_cast<std::uint8_t>((i * 7 + level) % 240));
    }
  }
  return texture;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) std::fprintf(stderr, "make_wad_seeds: cannot write '%s'\n", path.c_str());
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_wad_seeds FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];

  qp::Wad textures;
  textures.lumps.push_back({"brick1", 0x44, qp::WriteMipTexture(Texture("brick1", 16))});
  textures.lumps.push_back({"*lava1", 0x44, qp::WriteMipTexture(Texture("*lava1", 32))});

  qp::Wad gfx;
  std::string palette;
  for (int i = 0; i < 768; ++i) palette += static_cast<char>(i % 256);
  gfx.lumps.push_back({"palette", 0x40, palette});
  qp::IndexedImage picture;
  picture.width = 4;
  picture.height = 2;
  picture.indices = {1, 2, 255, 3, 4, 5, 6, 255};
  gfx.lumps.push_back({"num_0", 0x42, qp::EncodeQpic(picture)});
  gfx.lumps.push_back({"conchars", 0x44, std::string(128 * 128, '\x01')});

  qp::MipTexture external;
  external.name = "sky1";
  external.width = external.height = 16;
  const std::string map = qp::WriteBspWithTextures({Texture("brick1", 16), external});

  const bool ok = WriteFile(folder + "/textures.wad", qp::WriteWad(textures)) &&
                  WriteFile(folder + "/gfx.wad", qp::WriteWad(gfx)) &&
                  WriteFile(folder + "/map.bsp", map);
  return ok ? 0 : 1;
}
