// WAD2 archives, miptex and the texture lump of maps: what is written reads
// back the same, and each kind of damage is refused naming the lump and
// what is wrong with it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "images/bsp_textures.h"
#include "images/miptex.h"
#include "images/wad2.h"
#include "support/pak_builder.h"
#include "support/textures.h"

namespace qp {
namespace {

using test::PatternTexture;
using test::PutLittleEndian32;

// Builds archives, textures and a map in memory, sends them through the writers and back through
// the readers, and compares the fields. The damage tests start from good bytes, change one field
// or cut the end off, and look for part of the expected message. RefusalOf joins the two: it runs
// a read and returns the message of the Failure thrown, after checking that its code is
// kInvalidData. A read that succeeds gives a fixed sentence instead, so a refusal that fails to
// come shows up as a message not found. An exception of another type passes through and fails the
// test.
std::string RefusalOf(auto read) {
  try {
    read();
  } catch (const Failure& failure) {
    // EXPECT, not ASSERT: a fatal assertion returns void, which a function returning a string
    // cannot do.
    EXPECT_EQ(failure.code(), kInvalidData);
    return failure.message();
  }
  return "(read without a refusal)";
}

// Lumps of three types, the middle one with a length that is no multiple of four, so that a writer
// without padding would misplace the third. Repeated calls build equal lumps, which lets the tests
// call this again for the expected values.
Wad ThreeLumps() {
  Wad wad;
  wad.lumps.push_back({"palette", 0x40, std::string(768, '\x11')});
  wad.lumps.push_back({"num_0", 0x42, test::Qpic(3, 5, 9)});  // 23 bytes: padding follows
  wad.lumps.push_back(test::TextureLump(PatternTexture("*water1", 32, 16)));
  return wad;
}

TEST(WadTest, WrittenLumpsReadBackInOrderAtFourByteBoundaries) {
  const std::string bytes = WriteWad(ThreeLumps());
  const Wad read = ReadWad(bytes);
  // Fatal, since the loop below indexes three lumps.
  ASSERT_EQ(read.lumps.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(read.lumps[i].name, ThreeLumps().lumps[i].name);
    EXPECT_EQ(read.lumps[i].type, ThreeLumps().lumps[i].type);
    EXPECT_EQ(read.lumps[i].data, ThreeLumps().lumps[i].data);
  }
  // The third lump starts where the 23-byte qpic's padding ends.
  const std::size_t directory = LittleEndian32(bytes, 8);
  // Directory entries take 32 bytes and begin with the lump's offset, so the third entry is at 64.
  // The expected offset is 804: the 12-byte header, 768 bytes of palette, and 23 bytes of qpic
  // rounded up to 24.
  EXPECT_EQ(LittleEndian32(bytes, directory + 64), 12u + 768u + 24u);
  EXPECT_EQ(directory % 4, 0u);
  // An archive without lumps is valid, not damage.
  EXPECT_TRUE(ReadWad(WriteWad(Wad{})).lumps.empty());
}

TEST(WadTest, EveryKindOfDamageIsRefusedNamingTheLump) {
  const std::string good = WriteWad(ThreeLumps());
  // The header holds the magic at 0, the lump count at 4 and the directory's offset at 8; the
  // cases below patch the last two through with(4, ...) and with(8, ...).
  const std::size_t directory = LittleEndian32(good, 8);
  const std::size_t second = directory + 32;  // num_0's entry
  // Patches one 32-bit field in a copy, so that good stays whole for the next case.
  auto with = [&](std::size_t at, std::uint32_t value) {
    std::string bytes = good;
    PutLittleEndian32(bytes, at, value);
    return bytes;
  };
  std::string no_nul = good;
  // Sixteen letters fill the name field at offset 16 of the entry exactly, leaving no room for a
  // NUL and moving no other byte.
  no_nul.replace(second + 16, 16, "abcdefghijklmnop");
  std::string compressed = good;
  compressed[second + 13] = 1;
  // Messages may be mere parts of the full text. In an entry, offset 0 is the lump's position and
  // 8 its size. Position 12 puts num_0 on the palette's first byte, and position 4 puts it inside
  // the 12-byte header.
  const struct {
    const char* what;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"short header", good.substr(0, 8), "a WAD has a 12-byte header; the file has 8 bytes"},
      {"other magic", "PACK" + good.substr(4), "no WAD2: the file does not start with \"WAD2\""},
      {"half-life", "WAD3" + good.substr(4), "a WAD3 (textures with palettes of their own)"},
      {"directory past the end", with(8, static_cast<std::uint32_t>(good.size())),
       "the directory of 3 lumps at byte " + std::to_string(good.size()) +
           " lies outside the file (" + std::to_string(good.size()) + " bytes)"},
      {"count too large", with(4, 1000000), "lies outside the file"},
      {"negative count", with(4, 0xFFFFFFFF), "the header gives -1 lumps"},
      {"lump past the end", with(second, static_cast<std::uint32_t>(good.size() - 4)),
       "lump 2 (num_0): its 23 bytes at byte " + std::to_string(good.size() - 4) +
           " lie outside the file"},
      {"sizes disagree", with(second + 8, 24),
       "lump 2 (num_0): 23 bytes on disk but a size of 24, and it is not compressed"},
      {"compressed", compressed, "lump 2 (num_0): compressed (kind 1), which no engine reads"},
      {"name without NUL", no_nul,
       "lump 2 (abcdefghijklmnop): its name \"abcdefghijklmnop\" has no NUL in its 16 bytes"},
      {"overlapping lumps", with(second, 12), "lump 2 (num_0): its bytes overlap those of lump 1"},
      {"lump over the header", with(second, 4), "its bytes overlap those of the header"},
  };
  for (const auto& c : cases) {
    // The text after << is evaluated only on a failure, so the second read serves just to show
    // what was said instead.
    EXPECT_NE(RefusalOf([&] { ReadWad(c.bytes); }).find(c.message), std::string::npos)
        << c.what << ": " << RefusalOf([&] { ReadWad(c.bytes); });
  }
}

TEST(MipTextureTest, FourLevelsReadBackAndDamagedHeadersAreRefused) {
  const MipTexture texture = PatternTexture("+0button_fbr", 48, 32);
  const std::string bytes = WriteMipTexture(texture);
  // The header's 40 bytes and four levels, each half as wide and high as the one before: 1536 +
  // 384 + 96 + 24 pixels, 2080 bytes in all.
  ASSERT_EQ(bytes.size(), 40u + 48 * 32 + 24 * 16 + 12 * 8 + 6 * 4);
  const MipTexture read = ReadMipTexture(bytes, "lump 1");
  EXPECT_EQ(read.name, texture.name);
  EXPECT_EQ(read.width, 48);
  EXPECT_EQ(read.height, 32);
  EXPECT_EQ(read.levels, texture.levels);

  auto with = [&](std::size_t at, std::uint32_t value) {
    std::string damaged = bytes;
    PutLittleEndian32(damaged, at, value);
    return damaged;
  };
  // Width is at 16, height at 20 and the four level offsets from 24 on. Level 2 moved to 2070
  // would end at 2166, past the 2080 bytes. Offset 8 lies inside the header. 0xFFFFFFF0 plus 24
  // wraps round to 8 in 32 bits, so a bounds check done in that width would let level 3 through.
  const struct {
    std::string bytes;
    const char* message;
  } cases[] = {
      {bytes.substr(0, 39), "lump 1: a texture's header has 40 bytes, this one 39"},
      {with(16, 0), "lump 1: a texture of 0x32 (each side 1..16384)"},
      {with(20, 100000), "lump 1: a texture of 48x100000"},
      {with(24 + 8, static_cast<std::uint32_t>(bytes.size() - 10)),
       "lump 1: mip level 2 (96 bytes at offset"},
      {with(24, 8), "lump 1: mip level 0 (1536 bytes at offset 8) lies outside"},
      {with(24 + 12, 0xFFFFFFF0), "lump 1: mip level 3"},
      {bytes.substr(0, bytes.size() - 1), "lump 1: mip level 3 (24 bytes"},
      {std::string(16, 'x') + bytes.substr(16), "lump 1: its name \"xxxxxxxxxxxxxxxx\" has no NUL"},
  };
  for (const auto& c : cases) {
    EXPECT_NE(RefusalOf([&] { ReadMipTexture(c.bytes, "lump 1"); }).find(c.message),
              std::string::npos)
        << RefusalOf([&] { ReadMipTexture(c.bytes, "lump 1"); });
  }
  // A texture the map leaves to the engine's WADs has no pixels, and that
  // is no damage.
  std::string external = bytes.substr(0, 40);
  // All four offsets at zero, with nothing after the header, mark the texture as external.
  for (int k = 0; k < 4; ++k) PutLittleEndian32(external, 24 + 4 * k, 0);
  EXPECT_FALSE(ReadMipTexture(external, "texture 0").has_pixels());
}

TEST(BspTexturesTest, AMapsTexturesReadBackAndItsDamageIsRefused) {
  const std::vector<MipTexture> textures = {PatternTexture("sky4", 32, 32),
                                            PatternTexture("*lava1", 16, 16)};
  const std::string map = WriteBspWithTextures(textures);
  ASSERT_TRUE(LooksLikeBsp(map));
  // Two steps: the lump is cut out of the map first, then parsed alone. The cases below can
  // therefore damage a bare lump without a map round it.
  const std::vector<MipTexture> read = ReadTextureLump(TextureLumpOfBsp(map));
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[1].name, "*lava1");
  EXPECT_EQ(read[0].levels, textures[0].levels);

  // An empty slot (-1) is skipped.
  std::string lump = WriteTextureLump(textures);
  // The lump starts with the texture count, then one offset per texture; byte 4 is the slot of
  // texture 0.
  PutLittleEndian32(lump, 4, 0xFFFFFFFF);
  ASSERT_EQ(ReadTextureLump(lump).size(), 1u);

  const std::string good = WriteTextureLump(textures);
  auto with = [&](std::size_t at, std::uint32_t value) {
    std::string damaged = good;
    PutLittleEndian32(damaged, at, value);
    return damaged;
  };
  // Every offset at the one texture: twice its pixels, more than the lump.
  std::string repeated = with(8, LittleEndian32(good, 4));
  // Both slots now point at texture 0, and the cut drops texture 1's own bytes. Two times 32x32
  // claims 2048 pixels, while the lump keeps one texture of 1024 + 256 + 64 + 16 = 1360 pixels and
  // some headers.
  repeated = repeated.substr(0, LittleEndian32(good, 8));
  // The count is read as signed, hence the negative number for 0x80000000. An offset 20 bytes
  // before the end leaves no room for a 40-byte texture header. Cutting 4 bytes takes away the 2x2
  // last level of the 16x16 texture.
  const struct {
    std::string lump;
    const char* message;
  } cases[] = {
      {with(0, 1000), "the texture lump counts 1000 textures in"},
      {with(0, 0x80000000), "the texture lump counts -2147483648 textures"},
      {with(8, static_cast<std::uint32_t>(good.size() - 20)), "texture 1: its offset"},
      {repeated, "the textures' sizes add up to 2048 pixels at full size, more than the texture"},
      {good.substr(0, good.size() - 4), "texture 1: mip level 3"},
  };
  for (const auto& c : cases) {
    EXPECT_NE(RefusalOf([&] { ReadTextureLump(c.lump); }).find(c.message), std::string::npos)
        << RefusalOf([&] { ReadTextureLump(c.lump); });
  }
  std::string outside = map;
  // A map starts with a 4-byte version, then pairs of offset and size for its lumps. This is the
  // size in pair 2, the textures; a size as large as the whole map must run past the end, since
  // the lump starts after the header.
  PutLittleEndian32(outside, 4 + 8 * 2 + 4, static_cast<std::uint32_t>(map.size()));
  EXPECT_NE(RefusalOf([&] { TextureLumpOfBsp(outside); }).find("the texture lump ("),
            std::string::npos);
  std::string half_life = map;
  PutLittleEndian32(half_life, 0, 30);
  // Compared whole, unlike the cases above, so the message must carry nothing more.
  EXPECT_EQ(RefusalOf([&] { TextureLumpOfBsp(half_life); }),
            "a map of version 30 (textures with palettes of their own)");
}

}  // namespace
}  // namespace qp
