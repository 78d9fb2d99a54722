// The WAD subcommands and audit through the command line, on pictures,
// WADs and maps the tests make: a folder of pictures to a WAD and back,
// refusals that leave every file as it was, lumps added and moved into
// another palette, and the audit's report and exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "images/bsp_textures.h"
#include "images/image.h"
#include "images/miptex.h"
#include "images/qpic.h"
#include "images/wad2.h"
#include "support/command_run.h"
#include "support/pak_builder.h"
#include "support/palettes.h"
#include "support/textures.h"

namespace qp {
namespace {

using test::CommandRun;

// Indices of which every one is its colour's lowest in the ramp palette,
// with a glowing corner.
IndexedImage Pattern(int width, int height, bool glow, std::uint8_t seed = 0) {
  // The braces leave the pixel vector empty, so it must be resized before the loops write through
  // computed positions.
  IndexedImage image{width, height, {}};
  image.indices.resize(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The lit corner is a quarter of the width by a quarter of the height, so a 16x16 pattern
      // has 4 x 4 = 16 glowing pixels, the figure the audit test expects. Its indices run from 224
      // to at most 224 + 30 = 254. The modulus of 31 keeps 255 out, because that index stands for
      // a hole.
      const bool lit = glow && x < width / 4 && y < height / 4;
      image.indices[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>(
          lit ? 224 + (x + y) % 31 : test::OrdinaryIndex(x * 5 + y * 3 + seed));
    }
  }
  return image;
}

// A truecolour TGA (type 2, 24 bits, rows from the top).
std::string Tga(const IndexedImage& image, const Palette& palette) {
  // The 18 header bytes start as zeros, so the fields not set below say that there is no image ID
  // and no colour map, and that the origin is 0,0.
  std::string out(18, '\0');
  out[2] = 2;
  // Sizes are stored low byte first: a width of 24 becomes 24, 0, and one of 300 would become 44,
  // 1.
  out[12] = static_cast<char>(image.width & 0xFF), out[13] = static_cast<char>(image.width >> 8);
  out[14] = static_cast<char>(image.height & 0xFF), out[15] = static_cast<char>(image.height >> 8);
  out[16] = 24;
  // Bit 5 of the descriptor says that the first row is the top one. Without it a reader would take
  // the rows from the bottom up and turn the picture over.
  out[17] = 0x20;
  for (std::uint8_t index : image.indices) {
    // The pixels carry colours rather than indices, so a reader has to find the indices again by
    // colour. TGA stores the components as blue, green, red.
    const Rgb c = ColourOf(palette, index);
    out += static_cast<char>(c.blue), out += static_cast<char>(c.green);
    out += static_cast<char>(c.red);
  }
  return out;
}

// A command run whose scratch folder already holds the ramp palette. Tests put pictures in with
// Picture, run a command, and read a resulting WAD back with Textures.
struct WadRun : CommandRun {
  // The body runs after the members are initialised, so `palette` is filled in although it is
  // declared last. This file counts in any listing of the scratch folder.
  WadRun() { dir.WriteFile("PALETTE.LMP", test::AsBytes(palette)); }
  void Picture(const std::string& name, const IndexedImage& image) {
    dir.WriteFile(name, EncodeIndexedPng(image, palette));
  }
  // Reads each lump as a mip texture whatever its type says, so it is meant for WADs that hold
  // nothing but textures. The lumps keep their order in the WAD.
  std::vector<MipTexture> Textures(const std::string& wad) {
    std::vector<MipTexture> textures;
    const Wad read = ReadWad(dir.ReadFile(wad));
    for (const WadLump& lump : read.lumps) textures.push_back(ReadMipTexture(lump.data, lump.name));
    return textures;
  }
  Palette palette = test::RampPalette();
};

TEST(WadCommandTest, AFolderOfPicturesBecomesAWadAndComesBackAsThePictures) {
  WadRun run;
  run.dir.MakeDir("art");
  run.dir.MakeDir("art/lights");
  IndexedImage grate = Pattern(32, 16, false);
  // Every third pixel becomes a hole, 171 of the 512. The holes have to come back as 255 and not
  // as an ordinary index of a similar colour.
  for (std::size_t i = 0; i < grate.indices.size(); i += 3) grate.indices[i] = 255;
  // File and lump names differ where the lump's name starts with `*`, which is spelt `#` on disk.
  // The light sits in a subfolder, yet its lump name carries no folder.
  const struct {
    const char* file;
    const char* lump;
    IndexedImage image;
  } pictures[] = {
      {"art/wall1.png", "wall1", Pattern(64, 32, false)},
      {"art/#water1.png", "*water1", Pattern(32, 32, true, 4)},
      {"art/{grate.png", "{grate", grate},
      {"art/lights/light1_fbr.png", "light1_fbr", Pattern(16, 48, true, 9)},
  };
  for (const auto& p : pictures) run.Picture(p.file, p.image);
  ASSERT_EQ(run.Run({"wad", "build", "tex.wad", "art"}), 0) << run.err.str();
  EXPECT_EQ(run.err.str(), "");

  // By name within each folder, a folder's pictures where it comes.
  const std::vector<MipTexture> textures = run.Textures("tex.wad");
  ASSERT_EQ(textures.size(), 4u);
  const char* order[] = {"*water1", "light1_fbr", "wall1", "{grate"};
  // The folder `lights` sorts between `#water1.png` and `wall1.png`, so its picture lands there.
  // The table above is in another order, which is why the pixels are compared after a search by
  // name.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(textures[i].name, order[i]);
  for (const auto& p : pictures) {
    const auto t = std::find_if(textures.begin(), textures.end(),
                                [&](const MipTexture& m) { return m.name == p.lump; });
    ASSERT_NE(t, textures.end()) << p.lump;
    EXPECT_EQ(t->levels[0], p.image.indices) << p.lump;
  }

  // A texture's size is 40 header bytes plus four levels, each a quarter of the one before. For
  // 32x32 that is 40 + 1024 + 256 + 64 + 16 = 1400.
  ASSERT_EQ(run.Run({"wad", "list", "tex.wad"}), 0) << run.err.str();
  EXPECT_EQ(run.out.str(),
            "NAME            TYPE        SIZE      PICTURE\n"
            "*water1         texture     1400      32x32\n"
            "light1_fbr      texture     1060      16x48\n"
            "wall1           texture     2760      64x32\n"
            "{grate          texture     720       32x16\n");

  // Back out as PNGs: `*` on disk is `#`, and the pictures read as they
  // were made; built again, the WAD is the same to the byte.
  ASSERT_EQ(run.Run({"wad", "extract", "tex.wad", "--out-dir", "back"}), 0) << run.err.str();
  EXPECT_EQ(run.dir.List("back"),
            (std::vector<std::string>{"#water1.png", "light1_fbr.png", "wall1.png", "{grate.png"}));
  // The new folder is flat, while `art` had a subfolder. The bytes can still match because the
  // four file names sort into the same order as the lumps did.
  ASSERT_EQ(run.Run({"wad", "build", "again.wad", "back"}), 0) << run.err.str();
  EXPECT_EQ(run.dir.ReadFile("again.wad"), run.dir.ReadFile("tex.wad"));

  // One lump by name, ignoring case, as a qpic.
  ASSERT_EQ(run.Run({"wad", "extract", "tex.wad", "WALL1", "--out-dir", "one", "--to", "lmp"}), 0)
      << run.err.str();
  // The output file takes the name as the WAD spells it, `wall1`, and not as it was typed. The
  // first entry of `pictures` is that wall.
  EXPECT_EQ(DecodeQpic(run.dir.ReadFile("one/wall1.lmp")).indices, pictures[0].image.indices);
}

// A picture between the palette's colours goes into the WAD as remap puts
// it into the palette, dithered or not: the same indices as level 0.
TEST(WadCommandTest, BuildPutsPicturesIntoThePaletteAsRemapDoes) {
  WadRun run;
  run.dir.MakeDir("art");
  std::string tga(18, '\0');
  // Both sizes fit in one byte, so the high bytes at 13 and 15 stay zero.
  tga[2] = 2, tga[12] = 64, tga[14] = 32, tga[16] = 24, tga[17] = 0x20;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 64; ++x) {  // blue, green, red: a gradient off the palette's ramps
      // The largest values are 63 * 3 + 17 = 206 for blue, 31 * 5 + 3 = 158 for green and 126 + 93
      // + 11 = 230 for red. None wraps past 255, so the gradient has no jumps.
      tga += static_cast<char>(x * 3 + 17), tga += static_cast<char>(y * 5 + 3);
      tga += static_cast<char>(x * 2 + y * 3 + 11);
    }
  }
  run.dir.WriteFile("art/ramp.tga", tga);
  std::vector<std::string> levels;
  // Both commands get the same dither in each pass, and `tex.wad` and `ramp.raw` are overwritten
  // by the next one. The levels are therefore copied into `levels` for the comparison after the
  // loop.
  for (const char* dither : {"--dither=none", "--dither=fs", "--dither=ordered"}) {
    ASSERT_EQ(run.Run({"wad", "build", dither, "tex.wad", "art"}), 0) << dither << run.err.str();
    ASSERT_EQ(run.Run({"remap", dither, "--to=raw", "art/ramp.tga", "-o", "ramp.raw"}), 0)
        << dither << run.err.str();
    const std::vector<MipTexture> textures = run.Textures("tex.wad");
    ASSERT_EQ(textures.size(), 1u);
    const std::vector<std::uint8_t>& level = textures[0].levels[0];
    // A raw file is the bare indices, row by row, so it can be compared whole with level 0.
    EXPECT_EQ(std::string(level.begin(), level.end()), run.dir.ReadFile("ramp.raw")) << dither;
    levels.emplace_back(level.begin(), level.end());
  }
  // The loop alone would also pass if both commands ignored the option, since they would still
  // agree with each other.
  EXPECT_NE(levels[0], levels[1]);  // the dither was not left out
  EXPECT_NE(levels[0], levels[2]);
}

TEST(WadCommandTest, PicturesAWadCannotTakeAreRefusedAndNothingIsWritten) {
  // `error` is the start of the expected line, so the last case can leave the reason open. The
  // first name has 17 characters in spite of what it says, two over the limit. The `Wall`/`wall`
  // case needs a file system that tells upper from lower case, or the two files would be one.
  const struct {
    const char* what;
    std::vector<std::pair<std::string, IndexedImage>> files;
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {"long name",
       {{"a_name_of_sixteen.png", Pattern(16, 16, false)}},
       {"a_name_of_sixteen.png"},
       "quakepal: a_name_of_sixteen.png: its lump name \"a_name_of_sixteen\" is a name of 17 "
       "characters (a lump name has at most 15); rename the file, names are never cut (error 13)"},
      {"size",
       {{"odd.png", Pattern(40, 16, false)}},
       {"odd.png"},
       "quakepal: odd.png: 40x16 is no texture size: width and height must be multiples of 16 "
       "(--pad grows it) (error 13)"},
      {"two of one name",
       {{"Wall.png", Pattern(16, 16, false)}, {"wall.png", Pattern(16, 16, false)}},
       {"Wall.png", "wall.png"},
       "quakepal: wall.png: names the lump \"wall\", as Wall.png does (error 13)"},
      {"not a picture", {}, {"PALETTE.LMP"}, "quakepal: PALETTE.LMP: "},
  };
  for (const auto& c : cases) {
    WadRun run;
    for (const auto& [name, image] : c.files) run.Picture(name, image);
    // An output file that is already there shows that a refusal neither truncates nor replaces it.
    run.dir.WriteFile("out.wad", "the WAD of yesterday");
    std::vector<std::string> args = {"wad", "build", "out.wad"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(run.Run(args), 13) << c.what;
    EXPECT_EQ(run.ErrorLine().substr(0, c.error.size()), c.error) << c.what;
    EXPECT_EQ(run.dir.ReadFile("out.wad"), "the WAD of yesterday") << c.what;
    // The two extra files are PALETTE.LMP from the constructor and `out.wad`. Anything more would
    // be left over from the refused write.
    EXPECT_EQ(run.dir.List().size(), c.files.size() + 2) << c.what << ": a temporary left";
  }
  // Asked to, a texture grows to multiples of 16 by its edge.
  WadRun run;
  run.Picture("odd.png", Pattern(40, 20, false));
  // Each side grows to the next multiple of 16: 40 becomes 48 and 20 becomes 32.
  ASSERT_EQ(run.Run({"wad", "build", "out.wad", "odd.png", "--pad"}), 0) << run.err.str();
  const MipTexture padded = run.Textures("out.wad")[0];
  EXPECT_EQ(padded.width, 48);
  EXPECT_EQ(padded.height, 32);
  // Position 47 is the last pixel of the padded top row and repeats position 39, the last one of
  // the source's top row.
  EXPECT_EQ(padded.levels[0][47], Pattern(40, 20, false).indices[39]);
}

TEST(WadCommandTest, DamagedWadsAndMapsAreRefusedNamingTheLump) {
  WadRun run;
  Wad wad;
  // A 16x16 texture takes 40 + 256 + 64 + 16 + 4 = 380 bytes, the lump size the error line gives.
  // Level 2 is 4x4, hence its 16 bytes.
  wad.lumps.push_back(test::TextureLump(test::PatternTexture("wall", 16, 16)));
  std::string damaged = WriteWad(wad);
  // The texture's level 2 past the end of its lump.
  test::PutLittleEndian32(damaged, 12 + 24 + 8, 5000);
  run.dir.WriteFile("bad.wad", damaged);
  std::string map = WriteBspWithTextures({test::PatternTexture("sky1", 16, 16)});
  // After the 4-byte version come entries of offset and size, 8 bytes each, so 4 + 16 is the
  // offset of the third entry, the textures. The value is 15 below the largest signed 32-bit
  // number: adding a larger size to it in that type would overflow, so a bounds check must not
  // rely on such a sum.
  test::PutLittleEndian32(map, 4 + 16, 0x7FFFFFF0);
  run.dir.WriteFile("bad.bsp", map);
  // Listing and extracting must both refuse the damage, with the same words. The file name goes
  // last, behind any options.
  for (std::vector<std::string> command :
       {std::vector<std::string>{"wad", "list"}, {"wad", "extract", "--out-dir", "x"}}) {
    auto with = [&](const char* file) {
      std::vector<std::string> args = command;
      args.push_back(file);
      return args;
    };
    EXPECT_EQ(run.Run(with("bad.wad")), 13);
    // The message counts lumps from 1 but mip levels from 0.
    EXPECT_EQ(run.ErrorLine(),
              "quakepal: bad.wad: lump 1 (wall): mip level 2 (16 bytes at offset 5000) lies "
              "outside its 380 bytes (error 13)");
    EXPECT_EQ(run.Run(with("bad.bsp")), 13);
    EXPECT_NE(run.ErrorLine().find("bad.bsp: the texture lump ("), std::string::npos)
        << run.ErrorLine();
  }
  // The output folder must not appear when the input is refused, so the damage has to be found
  // before anything is created.
  EXPECT_FALSE(run.dir.Exists("x"));
}

TEST(WadCommandTest, AGfxWadOfPicturesAndAMapsTexturesAreListedAndExtracted) {
  WadRun run;
  Wad gfx;
  // The three lumps cover the types a graphics WAD mixes. `conchars` is 128 x 128 = 16384 bare
  // pixels with no size of its own in the data, while `num_1` has 8 bytes of width and height
  // before its 576 pixels.
  gfx.lumps.push_back({"palette", 0x40, test::AsBytes(run.palette)});
  gfx.lumps.push_back({"conchars", 0x44, std::string(128 * 128, '\x05')});
  gfx.lumps.push_back({"num_1", 0x42, test::Qpic(24, 24, 255)});
  run.dir.WriteFile("gfx.wad", WriteWad(gfx));
  ASSERT_EQ(run.Run({"wad", "list", "gfx.wad"}), 0) << run.err.str();
  EXPECT_EQ(run.out.str(),
            "NAME            TYPE        SIZE      PICTURE\n"
            "palette         palette     768       \n"
            "conchars        raw 128x128 16384     128x128\n"
            "num_1           picture     584       24x24\n");
  ASSERT_EQ(run.Run({"wad", "extract", "gfx.wad", "--out-dir", "gfx", "--to", "raw"}), 0);
  // Extracting a whole WAD passes over the palette without an error, because no name asked for it.
  EXPECT_EQ(run.dir.List("gfx"), (std::vector<std::string>{"conchars.raw", "num_1.raw"}));
  EXPECT_EQ(run.dir.ReadFile("gfx/num_1.raw"), std::string(24 * 24, '\xFF'));
  // Asked for by name, the same lump is an error, 13. A name the WAD does not hold gives 2
  // instead.
  EXPECT_EQ(run.Run({"wad", "extract", "gfx.wad", "palette", "--out-dir", "gfx"}), 13);
  EXPECT_EQ(run.ErrorLine(), "quakepal: palette: holds no picture to extract (error 13)");
  EXPECT_EQ(run.Run({"wad", "extract", "gfx.wad", "nothing", "--out-dir", "gfx"}), 2);

  // A map's textures, one of them left to the WADs.
  MipTexture external = test::PatternTexture("city4_2", 64, 32);
  // Emptying the levels keeps the name and size, so the lump is a bare header of 40 bytes, as the
  // listing below shows.
  for (auto& level : external.levels) level.clear();
  run.dir.WriteFile("e1m1.bsp",
                    WriteBspWithTextures({test::PatternTexture("*slime", 16, 16), external}));
  ASSERT_EQ(run.Run({"wad", "list", "e1m1.bsp"}), 0) << run.err.str();
  EXPECT_EQ(run.out.str(),
            "NAME            TYPE        SIZE      PICTURE\n"
            "*slime          texture     380       16x16\n"
            "city4_2         texture     40        64x32 (no pixels: left to the WADs)\n");
  ASSERT_EQ(run.Run({"wad", "extract", "e1m1.bsp", "--out-dir", "map", "--to", "raw"}), 0);
  // The texture without pixels is skipped and the command still succeeds.
  EXPECT_EQ(run.dir.List("map"), std::vector<std::string>{"#slime.raw"});
}

TEST(WadCommandTest, AddReplacesAndAddsLumpsInANewFile) {
  WadRun run;
  Wad gfx;
  // This lump is a 16x16 picture and its replacement is 8x8. The multiple-of-16 rule does not stop
  // it, because the lump stays a picture and does not become a texture.
  gfx.lumps.push_back({"num_1", 0x42, test::Qpic(16, 16, 3)});
  gfx.lumps.push_back(test::TextureLump(test::PatternTexture("wall", 16, 16)));
  const std::string old_bytes = WriteWad(gfx);
  run.dir.WriteFile("old.wad", old_bytes);
  run.Picture("NUM_1.png", Pattern(8, 8, false));
  run.Picture("floor.png", Pattern(16, 16, true));
  // `NUM_1` matches `num_1` regardless of case and replaces it in place. `floor` matches nothing
  // and goes to the end as a texture, which makes three lumps.
  ASSERT_EQ(run.Run({"wad", "add", "old.wad", "new.wad", "NUM_1.png", "floor.png"}), 0)
      << run.err.str();
  EXPECT_EQ(run.dir.ReadFile("old.wad"), old_bytes);
  const Wad read = ReadWad(run.dir.ReadFile("new.wad"));
  ASSERT_EQ(read.lumps.size(), 3u);
  EXPECT_EQ(read.lumps[0].name, "num_1");  // as the WAD spelt it, still a picture
  EXPECT_EQ(read.lumps[0].type, 0x42);
  EXPECT_EQ(DecodeQpic(read.lumps[0].data).indices, Pattern(8, 8, false).indices);
  // A lump that no picture names is carried over byte for byte.
  EXPECT_EQ(read.lumps[1].data, gfx.lumps[1].data);
  EXPECT_EQ(ReadMipTexture(read.lumps[2].data, "floor").levels[0], Pattern(16, 16, true).indices);
  // Naming one file as both input and output is refused with 5, and the file keeps its bytes.
  EXPECT_EQ(run.Run({"wad", "add", "old.wad", "old.wad", "floor.png"}), 5);
  EXPECT_EQ(run.dir.ReadFile("old.wad"), old_bytes);
}

TEST(WadCommandTest, QpicMakesPicturesWithHolesWhereAlphaIsLow) {
  WadRun run;
  IndexedImage image = Pattern(10, 6, false);
  // One hole in the first pixel is enough to see whether transparency comes back as index 255.
  image.indices[0] = 255;
  run.Picture("sb_ammo.png", image);  // 255 written as transparent
  // 10x6 would be no texture size, so the build succeeds only because `--qpic` makes pictures.
  ASSERT_EQ(run.Run({"wad", "build", "gfx.wad", "--qpic", "sb_ammo.png"}), 0) << run.err.str();
  const Wad read = ReadWad(run.dir.ReadFile("gfx.wad"));
  ASSERT_EQ(read.lumps.size(), 1u);
  EXPECT_EQ(read.lumps[0].type, 0x42);
  EXPECT_EQ(DecodeQpic(read.lumps[0].data).indices, image.indices);
}

TEST(WadCommandTest, RepaletteKeepsFullbrightsAndHolesApartAndReportsTheError) {
  WadRun run;
  Palette shifted = run.palette;
  // Halving and adding 40 puts each component between 40 and 167. Nothing wraps, but the colours
  // move, so keeping every index would not be a faithful result.
  for (std::uint8_t& c : shifted) c = static_cast<std::uint8_t>(c / 2 + 40);
  run.dir.WriteFile("new.lmp", test::AsBytes(shifted));
  MipTexture grate = test::PatternTexture("{grate", 16, 16);
  grate.levels[0][5] = 255;
  // Level 1 gets a hole of its own: its pixel 0 covers pixels 0, 1, 16 and 17 of level 0, and not
  // the hole at 5. This shows that holes are kept level by level.
  grate.levels[1][0] = 255;
  run.dir.WriteFile("old.wad",
                    test::TextureWad({test::PatternTexture("light_fbr", 32, 32), grate}));
  ASSERT_EQ(run.Run({"wad", "repalette", "old.wad", "moved.wad", "--from", "PALETTE.LMP",
                     "--palette", "new.lmp"}),
            0)
      << run.err.str();
  const std::string report = run.out.str();
  // The name is padded to 16 characters and the words after it take 15, which makes 31. The figure
  // that follows is left unchecked here.
  EXPECT_EQ(report.substr(0, 31), "light_fbr       mean CIEDE2000 ");
  EXPECT_NE(report.find("\n{grate          mean CIEDE2000 "), std::string::npos) << report;
  const std::vector<MipTexture> before = run.Textures("old.wad");
  const std::vector<MipTexture> after = run.Textures("moved.wad");
  for (std::size_t t = 0; t < 2; ++t) {
    for (int k = 0; k < 4; ++k) {
      for (std::size_t i = 0; i < before[t].levels[k].size(); ++i) {
        const std::uint8_t was = before[t].levels[k][i], now = after[t].levels[k][i];
        // Index 255 is a hole only in the second texture, whose name starts with `{`.
        if (t == 1 && was == 255) {
          EXPECT_EQ(now, 255);
        } else {
          // Other pixels stay on their side of 224, so a glowing one still glows and an ordinary
          // one does not start to. Neither may turn into 255, which would punch a hole into the
          // grate.
          EXPECT_EQ(was >= 224, now >= 224) << "texture " << t << " level " << k;
          EXPECT_NE(now, 255);
        }
      }
    }
  }
  // Into the palette it is in, nothing moves.
  ASSERT_EQ(run.Run({"wad", "repalette", "old.wad", "same.wad", "--from", "PALETTE.LMP",
                     "--palette", "PALETTE.LMP"}),
            0);
  // The text equals this run's report alone, so the tests rely on `out` starting empty for each
  // run.
  EXPECT_EQ(run.out.str(),
            "light_fbr       mean CIEDE2000 0.00\n{grate          mean CIEDE2000 0.00\n");
  // Equal bytes mean that the smaller levels were kept too, and not made anew from level 0.
  EXPECT_EQ(run.dir.ReadFile("same.wad"), run.dir.ReadFile("old.wad"));
}

TEST(WadCommandTest, AuditReportsWhatABuildShouldNotShipAndFailsIt) {
  WadRun run;
  run.dir.MakeDir("tree");
  run.dir.MakeDir("tree/maps");
  // The next three pictures have the same 16 glowing pixels and differ in name alone. Only `glow`
  // is reported, since `_fbr` and the liquid's `#` account for the glow of the other two.
  run.Picture("tree/light_fbr.png", Pattern(16, 16, true));
  run.Picture("tree/glow.png", Pattern(16, 16, true));
  run.Picture("tree/#lava.png", Pattern(16, 16, true));
  run.dir.WriteFile("tree/odd.tga", Tga(Pattern(24, 16, false), run.palette));
  IndexedImage foreign = Pattern(16, 16, false);
  Palette other = run.palette;
  // Only entry 17 differs from the palette, so only the pixels with that index are off it. The PNG
  // below is written with this changed palette, which is how the foreign colour gets into the
  // file.
  other[3 * 17] = 1, other[3 * 17 + 1] = 2, other[3 * 17 + 2] = 3;  // no colour of the palette
  run.dir.WriteFile("tree/stray.png", EncodeIndexedPng(foreign, other));
  run.dir.WriteFile("tree/num_0.lmp", test::Qpic(8, 8, 250));  // a 2D picture may glow
  run.dir.WriteFile("tree/palette.lmp", test::AsBytes(run.palette));
  run.dir.WriteFile("tree/readme.txt", "not looked at");
  run.dir.WriteFile("tree/tex.wad", test::TextureWad({test::PatternTexture("button", 16, 16)}));
  run.dir.WriteFile("tree/maps/e1m1.bsp",
                    WriteBspWithTextures({test::PatternTexture("*04water", 16, 16)}));
  // The length is given because the text holds zero bytes, at the first of which a plain C string
  // would end. 4 + 17 characters make the 21 bytes the report names.
  run.dir.WriteFile("tree/maps/broken.bsp", std::string("\x1d\0\0\0 and nothing more", 21));

  // Status 1 says that the audit ran and found something. The broken map does not stop it or turn
  // the status into 13.
  EXPECT_EQ(run.Run({"audit", "tree"}), 1);
  const std::string glow_words =
      " fullbright pixels (unmarked: they glow, and the _fbr rule turns them into ordinary "
      "colours)\n";
  // The ten files leave out `readme.txt`. The eight pictures are the five image files, `num_0` and
  // one texture each from the WAD and the map; the palette and the broken map add none. Clean
  // files get no line here.
  EXPECT_EQ(run.out.str(),
            "tree/glow.png: 16x16, 16" + glow_words +
                "tree/maps/broken.bsp: refused: a map's header has 124 bytes, the file 21\n"
                "tree/odd.tga: 24x16, 24x16 is no texture size: width and height must be "
                "multiples of 16\n"
                "tree/stray.png: 16x16, 2 pixels in 1 colours not in the palette\n"
                "tree/tex.wad:button: 16x16, 16" +
                glow_words +
                "audit: 10 files, 8 pictures: 2 with fullbrights their name does not keep, 1 "
                "with colours not in the palette, 1 of a size a map compiler refuses, 1 files "
                "refused\n");
  EXPECT_EQ(run.ErrorLine(), "quakepal: audit: 5 of 10 files need a look");

  // --all shows the clean ones too, with the rule that keeps their glow;
  // one worker says the same as many.
  ASSERT_EQ(run.Run({"audit", "tree/#lava.png", "tree/light_fbr.png", "tree/num_0.lmp",
                     "tree/maps/e1m1.bsp", "--all", "--jobs", "1"}),
            0)
      << run.err.str();
  EXPECT_EQ(run.out.str(),
            "tree/#lava.png: 16x16, 16 fullbright pixels (liquid: drawn unlit anyway)\n"
            "tree/light_fbr.png: 16x16, 16 fullbright pixels (_fbr: kept, they glow)\n"
            "tree/num_0.lmp: 8x8, 64 fullbright pixels (picture: drawn as they are)\n"
            "tree/maps/e1m1.bsp:*04water: 16x16, 16 fullbright pixels (liquid: drawn unlit "
            "anyway)\n"
            "audit: 4 files, 4 pictures: 0 with fullbrights their name does not keep, 0 with "
            "colours not in the palette, 0 of a size a map compiler refuses, 0 files refused\n");

  // The status stays 1 with `--json`, so a build script can test it without reading the report.
  // The whole text is compared, so a renamed, added or moved field fails here.
  ASSERT_EQ(run.Run({"audit", "tree/glow.png", "--json"}), 1);
  EXPECT_EQ(run.out.str(),
            "{\"files\":[\n{\"path\":\"tree/glow.png\",\"format\":\"PNG\",\"wrong\":true,"
            "\"pictures\":[{\"name\":\"glow\",\"kind\":\"texture\",\"width\":16,\"height\":16,"
            "\"has_pixels\":true,\"fullbright\":16,\"rule\":\"unmarked\",\"unmarked_glow\":true,"
            "\"off_palette\":0,\"off_palette_colours\":0,\"size_problem\":null,\"wrong\":true}]}\n"
            "],\"total\":{\"files\":1,\"pictures\":1,\"wrong_files\":1,\"unmarked_glow\":1,"
            "\"off_palette\":0,\"bad_size\":0,\"refused\":0,\"fullbright_pixels\":16}}\n");
}

}  // namespace
}  // namespace qp
