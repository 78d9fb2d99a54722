// The smaller mip levels: glowing only where the full-size square glows,
// holes kept where the square is mostly hole, the mean colour otherwise;
// and what texture names say.
#include "images/mip_levels.h"

#include <gtest/gtest.h>

#include <random>

#include "images/texture_names.h"
#include "support/palettes.h"
#include "support/textures.h"

namespace qp {
namespace {

// Gives a texture only its full-size level, one palette index per pixel; levels 1 to 3 are left
// for MakeMipLevels to fill.
MipTexture Filled(const char* name, int side, std::uint8_t index) {
  MipTexture t;
  t.name = name;
  t.width = t.height = side;
  t.levels[0].assign(static_cast<std::size_t>(side) * side, index);
  return t;
}

// Pixels lie row by row, so (x, y) is at y * width + x. Nothing is checked: the caller keeps both
// below the side, or the write lands in another row or outside the vector.
void Put(MipTexture& t, int x, int y, std::uint8_t index) {
  t.levels[0][static_cast<std::size_t>(y) * t.width + x] = index;
}

// Indices from 224 up count as glowing. Exactly half is enough: the first square has two of four
// and keeps 230, the second has one of four and must get an ordinary colour.
TEST(MipLevelsTest, ASquareGlowsOnlyWhenAtLeastHalfOfItGlows) {
  const Palette palette = test::RampPalette();
  MipTexture t = Filled("light", 16, 20);
  // Top-left 2x2: two of four glow; next 2x2: one of four glows.
  Put(t, 0, 0, 230);
  Put(t, 1, 0, 230);
  Put(t, 2, 0, 231);
  MakeMipLevels(t, palette, MipRule{});
  EXPECT_EQ(t.levels[1][0], 230);
  EXPECT_LT(t.levels[1][1], 224);
  EXPECT_LT(t.levels[2][0], 224);  // three of sixteen
  // A side of 16 halved three times is 2, so the last level has 2 * 2 = 4 pixels.
  EXPECT_EQ(t.levels[3].size(), 4u);
}

TEST(MipLevelsTest, AMeanOfOrdinaryColoursIsNeverAFullbright) {
  // Palette where a fullbright is the exact mean of two ordinary colours.
  Palette palette = test::RampPalette();
  // Colour 10 is black and colour 11 is grey 200, so their mean, grey 100, is exactly colour 240.
  // A search over the whole palette would pick 240; the test holds only if indices from 224 up are
  // kept out of it.
  palette[3 * 10] = 0, palette[3 * 10 + 1] = 0, palette[3 * 10 + 2] = 0;
  palette[3 * 11] = 200, palette[3 * 11 + 1] = 200, palette[3 * 11 + 2] = 200;
  palette[3 * 240] = 100, palette[3 * 240 + 1] = 100, palette[3 * 240 + 2] = 100;
  MipTexture t = Filled("checker", 16, 10);
  for (int y = 0; y < 16; ++y) {
    // In a checkerboard each 2x2, 4x4 or 8x8 square has as many pixels of 10 as of 11, so the mean
    // is the same at the three smaller levels.
    for (int x = 0; x < 16; ++x) Put(t, x, y, (x + y) % 2 ? 11 : 10);
  }
  MakeMipLevels(t, palette, MipRule{});
  for (int k = 1; k < 4; ++k) {
    for (std::uint8_t index : t.levels[k]) EXPECT_LT(index, 224) << "level " << k;
  }
}

TEST(MipLevelsTest, HolesSurviveWhereMostlyHoleAndOnlyInHoleTextures) {
  const Palette palette = test::RampPalette();
  MipTexture t = Filled("{grate", 16, 255);
  // Three of these four pixels stay 255, the index of a hole, so the smaller pixel is a hole as
  // well.
  Put(t, 0, 0, 40);  // one of four opaque: still a hole
  for (int x = 2; x < 4; ++x) {
    Put(t, x, 0, 40);
    Put(t, x, 1, 40);  // 2x2 all opaque
  }
  Put(t, 4, 0, 40);
  // At exactly half the square stays opaque, and the expected 40 is the colour of its opaque
  // pixels, with no hole mixed in.
  Put(t, 5, 0, 40);  // two of four: not mostly hole, opaque
  MipRule rule;
  rule.transparent = true;
  MakeMipLevels(t, palette, rule);
  EXPECT_EQ(t.levels[1][0], 255);
  EXPECT_EQ(t.levels[1][1], 40);
  EXPECT_EQ(t.levels[1][2], 40);
  // The top-left 8x8 square has 1 + 4 + 2 = 7 opaque pixels of 64, so it is mostly hole.
  EXPECT_EQ(t.levels[3][0], 255);
  // The same pixels in a texture without holes: 255 is a fullbright colour.
  MipTexture plain = Filled("grate", 16, 255);
  MakeMipLevels(plain, palette, MipRule{});
  EXPECT_EQ(plain.levels[2][0], 255);
}

TEST(MipLevelsTest, RandomTexturesNeverGlowWhereTheirSquareHadNoFullbright) {
  const Palette palette = test::RandomPalette(11);
  // The fixed seed gives the same textures on each run, so a failure can be repeated.
  std::mt19937 random(5);
  for (int round = 0; round < 20; ++round) {
    MipTexture t = Filled("noise", 64, 0);
    for (std::uint8_t& index : t.levels[0]) {
      // About one pixel in eight gets a fullbright, 224 to 255; the others get 0 to 223.
      index = static_cast<std::uint8_t>(random() % 8 == 0 ? 224 + random() % 32 : random() % 224);
    }
    MipRule rule;  // by either metric the ordinary colours are searched
    rule.metric = round % 2 ? ColourMetric::kOkLab : ColourMetric::kRgb;
    MakeMipLevels(t, palette, rule);
    for (int k = 1; k < 4; ++k) {
      // A pixel of level k stands for a full-size square of 1 << k a side: at level 3 that is 8x8,
      // and the level is 64 >> 3 = 8 pixels wide.
      const int side = 1 << k, width = 64 >> k;
      for (int y = 0; y < width; ++y) {
        for (int x = 0; x < width; ++x) {
          int glowing = 0;
          for (int v = 0; v < side; ++v) {
            for (int u = 0; u < side; ++u) {
              glowing += t.levels[0][(y * side + v) * 64 + x * side + u] >= 224;
            }
          }
          // Checked both ways, so a missing glow fails as well as a wrong one. The count is taken
          // from the full-size pixels, not from the level before: at level 2, 8 glowing pixels of
          // 16 are enough and 7 are not.
          EXPECT_EQ(t.levels[k][y * width + x] >= 224, 2 * glowing >= side * side)
              << "level " << k << " at " << x << "," << y;
        }
      }
    }
  }
}

// The marker "_fbr" counts at the end of a name, in either case, and not at its start. A leading
// '+' alone does not make a texture animated: "+0slip_fbr" and "+atech" are, "+kfoo" is not.
TEST(TextureNamesTest, NamesSayHowFullbrightsAreTreated) {
  const struct {
    const char* name;
    GlowRule glow;
    bool transparent, animated, sky;
  } cases[] = {
      {"light1_fbr", GlowRule::kMarked, false, false, false},
      {"LIGHT1_FBR", GlowRule::kMarked, false, false, false},
      {"+0slip_fbr", GlowRule::kMarked, false, true, false},
      {"*lava1", GlowRule::kUnlit, false, false, false},
      {"sky4", GlowRule::kUnlit, false, false, true},
      {"{grate", GlowRule::kUnmarked, true, false, false},
      {"+atech", GlowRule::kUnmarked, false, true, false},
      {"+kfoo", GlowRule::kUnmarked, false, false, false},
      {"fbr_wall", GlowRule::kUnmarked, false, false, false},
  };
  for (const auto& c : cases) {
    const TextureKind kind = KindOfTexture(c.name);
    EXPECT_EQ(kind.glow, c.glow) << c.name;
    EXPECT_EQ(kind.transparent, c.transparent) << c.name;
    EXPECT_EQ(kind.animated, c.animated) << c.name;
    EXPECT_EQ(kind.sky, c.sky) << c.name;
  }
}

TEST(TextureNamesTest, FileNamesAndLumpNamesStandForEachOther) {
  EXPECT_EQ(LumpNameOfFile("art/#water1.png"), "*water1");
  EXPECT_EQ(LumpNameOfFile("C:\\art\\{grate.tga"), "{grate");
  EXPECT_EQ(LumpNameOfFile("noext"), "noext");
  // A leading dot starts the name rather than an extension, so nothing is cut off.
  EXPECT_EQ(LumpNameOfFile(".hidden"), ".hidden");
  EXPECT_EQ(FileNameOfLump("*water1"), "#water1");
  EXPECT_EQ(FileNameOfLump("a/b:c"), "a_b_c");
  // As a file name ".." would mean the parent folder, so it gets a character more.
  EXPECT_EQ(FileNameOfLump(".."), ".._");
  EXPECT_EQ(LumpNameProblem("exactly15chars_"), "");
  EXPECT_EQ(LumpNameProblem("sixteen_chars___"),
            "a name of 16 characters (a lump name has at most 15)");
  EXPECT_EQ(LumpNameProblem(""), "an empty name");
  EXPECT_TRUE(SameLumpName("WALL1", "wall1"));
  EXPECT_FALSE(SameLumpName("wall1", "wall12"));
}

}  // namespace
}  // namespace qp
