// The real program on a folder of pictures: to a WAD, listed, back out and
// to the same WAD again; audited with the exit status a build stops at; a
// damaged WAD refused with nothing written.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "images/image.h"
#include "support/palettes.h"
#include "support/scratch_dir.h"
#include "support/textures.h"

namespace qp {
namespace {

struct Ran {
  int status = -1;
  std::string out, err;
};

// `args` (already quoted for the shell) in `dir`, no terminal, no input.
Ran RunIn(const ScratchDir& dir, const std::string& args) {
  const std::string command =
      "cd '" + dir.path() + "' && '" + QP_PROGRAM + "' " + args + " </dev/null >out.txt 2>err.txt";
  const int status = std::system(command.c_str());
  Ran ran;
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  ran.out = dir.ReadFile("out.txt");
  ran.err = dir.ReadFile("err.txt");
  return ran;
}

IndexedImage Picture(int width, int height, bool glow) {
  IndexedImage image{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      image.indices.push_back(glow && x < 8 && y < 8 ? 230 : test::OrdinaryIndex(x + 3 * y));
    }
  }
  return image;
}

TEST(WadE2eTest, AFolderOfPicturesToAWadAndBackAndAudited) {
  ScratchDir dir;
  const Palette palette = test::RampPalette();
  dir.WriteFile("PALETTE.LMP", test::AsBytes(palette));
  dir.MakeDir("textures");
  dir.WriteFile("textures/brick1.png", EncodeIndexedPng(Picture(64, 32, false), palette));
  dir.WriteFile("textures/tech_panel.png", EncodeIndexedPng(Picture(32, 32, true), palette));
  dir.WriteFile("textures/#slime1.png", EncodeIndexedPng(Picture(16, 16, true), palette));

  Ran ran = RunIn(dir, "wad build mymod.wad textures");
  ASSERT_EQ(ran.status, 0) << ran.err;
  ran = RunIn(dir, "wad list mymod.wad");
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.out,
            "NAME            TYPE        SIZE      PICTURE\n"
            "*slime1         texture     380       16x16\n"
            "brick1          texture     2760      64x32\n"
            "tech_panel      texture     1400      32x32\n");
  ran = RunIn(dir, "wad extract mymod.wad --out-dir back");
  ASSERT_EQ(ran.status, 0) << ran.err;
  ASSERT_EQ(RunIn(dir, "wad build again.wad back").status, 0);
  EXPECT_EQ(dir.ReadFile("again.wad"), dir.ReadFile("mymod.wad"));

  ran = RunIn(dir, "audit textures mymod.wad --json");
  EXPECT_EQ(ran.status, 1);
  EXPECT_NE(ran.out.find("\"path\":\"textures/tech_panel.png\""), std::string::npos) << ran.out;
  EXPECT_NE(ran.out.find("\"name\":\"tech_panel\",\"kind\":\"texture\""), std::string::npos);
  EXPECT_EQ(ran.out.find("\"path\":\"textures/#slime1.png\""), std::string::npos)
      << "a liquid's glow is no finding";
  EXPECT_EQ(ran.err, "quakepal: audit: 2 of 4 files need a look\n");
  EXPECT_EQ(RunIn(dir, "audit textures/brick1.png 'textures/#slime1.png'").status, 0);

  std::string damaged = dir.ReadFile("mymod.wad");
  damaged.resize(damaged.size() - 40);  // the directory's end cut off
  dir.WriteFile("damaged.wad", damaged);
  ran = RunIn(dir, "wad extract damaged.wad --out-dir never");
  EXPECT_EQ(ran.status, 13);
  EXPECT_NE(ran.err.find("quakepal: damaged.wad: the directory of 3 lumps at byte"),
            std::string::npos)
      << ran.err;
  EXPECT_FALSE(dir.Exists("never"));
}

}  // namespace
}  // namespace qp
