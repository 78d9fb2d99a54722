// `quakepal remap` as a script runs it: pictures of every format made by
// Pillow and ImageMagick, results of every format read back by Pillow
// (tests/e2e/scripts/remap_pictures.py), a folder with a broken file in it,
// and pipes.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace qp {
namespace {

// Drives the real program through a shell and judges each result by what a separate Python checker
// counts, so the expectations don't rest on the program's own reading of its output. The fixture
// makes the pictures and the palette anew in a scratch folder before each test. A test then calls
// Remap, which gives the exit status, and afterwards Checked, which compares source and result
// pixel by pixel. Many tests write the same out.png again and again, so a result has to be checked
// before the next Remap replaces it.
constexpr const char* kPython = "/usr/bin/python3";
const std::string kScript = std::string(QP_SOURCE_DIR) + "/tests/e2e/scripts/remap_pictures.py";

struct Ran {
  int status = -1;
  // Standard output only; a command that wants its errors here has to redirect them itself.
  std::string out;
};

Ran Shell(const std::string& dir, const std::string& command) {
  Ran ran;
  // `timeout` runs the first program of the command, so the command has to begin with a program,
  // and in a pipeline or an && list the limit covers only that first one.
  FILE* pipe = popen(("cd '" + dir + "' && timeout 120 " + command).c_str(), "r");
  if (pipe == nullptr) return ran;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) ran.out.append(buffer, n);
  const int status = pclose(pipe);
  // Death by a signal gives -1, as a failed popen does, so neither can pass for an exit status a
  // test expects.
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ran;
}

// What the checker tells of a result.
struct Check {
  // Starting at -1 makes counts that the checker never printed fail the tests, where 0 would pass
  // for "no stray pixels".
  long pixels = -1, changed = -1, stray_fullbrights = -1, fullbrights = -1, opaque_255 = -1,
       transparent_not_255 = -1, kept_index = -1;
};

class RemapE2e : public testing::Test {
 protected:
  static bool HaveTools() {
    return Shell("/", std::string(kPython) + " -c 'import PIL' 2>/dev/null").status == 0 &&
           Shell("/", "convert -version >/dev/null 2>&1").status == 0;
  }
  void SetUp() override {
    // Skipping or failing here keeps the test body from running, so no test meets a folder without
    // its pictures.
    if (!HaveTools()) GTEST_SKIP() << "Pillow or ImageMagick is not installed";
    ASSERT_EQ(Shell(dir_.path(), std::string(kPython) + " " + kScript + " make .").status, 0);
  }
  // quakepal remap with the test palette; its standard error in `err`.
  int Remap(const std::string& args, std::string* err = nullptr) {
    // The order of the redirections matters: standard error goes to the pipe first, then standard
    // output is dropped. The other way round both would be lost.
    const Ran ran = Shell(dir_.path(), std::string(QP_PROGRAM) + " remap --palette palette.lmp " +
                                           args + " 2>&1 >/dev/null");
    if (err) *err = ran.out;
    return ran.status;
  }
  Check Checked(const std::string& source, const std::string& result, int width = 0,
                int fullbrights = 32) {
    const Ran ran = Shell(dir_.path(), std::string(kPython) + " " + kScript + " check " + source +
                                           " " + result + " palette.lmp " + std::to_string(width) +
                                           " " + std::to_string(fullbrights));
    // Not an ASSERT, which can't be used in a function that returns a value; the parsing goes on
    // and missing counts stay at -1.
    EXPECT_EQ(ran.status, 0) << ran.out;
    Check c;
    // The order has to match the order in which the script prints its counts.
    std::istringstream(ran.out) >> c.pixels >> c.changed >> c.stray_fullbrights >> c.fullbrights >>
        c.opaque_255 >> c.transparent_not_255 >> c.kept_index;
    return c;
  }
  ScratchDir dir_;
};

TEST_F(RemapE2e, EveryInputFormatOfPaletteColoursComesBackUnchanged) {
  for (const char* input : {"exact.png", "exact_rgba.png", "exact_16.png", "indexed.png",
                            "exact.tga", "exact.bmp", "exact_24.pcx", "indexed.pcx"}) {
    SCOPED_TRACE(input);
    std::string err;
    ASSERT_EQ(Remap(std::string(input) + " -o out.png", &err), 0) << err;
    const Check c = Checked(input, "out.png");
    EXPECT_EQ(c.pixels, 67 * 45);
    EXPECT_EQ(c.changed, 0);
    EXPECT_EQ(c.kept_index, c.pixels);
  }
}

// Every pixel exactly a palette colour keeps its index, fullbrights too,
// whatever the dither, in every result format.
TEST_F(RemapE2e, TheExactRoundTripHoldsUnderEveryDitherInEveryFormat) {
  for (const char* dither : {"none", "fs", "fs=0.5", "ordered"}) {
    for (const char* result : {"out.png", "out.pcx", "out.lmp", "out.raw"}) {
      SCOPED_TRACE(std::string(dither) + " " + result);
      std::string err;
      ASSERT_EQ(Remap(std::string("exact.png --dither=") + dither + " -o " + result, &err), 0)
          << err;
      // 67 is the picture's width, from its 67 * 45 = 3015 pixels.
      const Check c = Checked("exact.png", result, 67);
      EXPECT_EQ(c.changed, 0);
      EXPECT_EQ(c.kept_index, 67 * 45);
      // Guards the test itself: without such pixels the checks above would say nothing about
      // fullbrights.
      EXPECT_GT(c.fullbrights, 0) << "the picture has exact fullbright pixels";
    }
  }
}

TEST_F(RemapE2e, FullbrightsOnlyWhereTheRuleAllowsThemUnderEveryDither) {
  for (const char* dither : {"none", "fs", "ordered"}) {
    for (const char* metric : {"rgb", "oklab"}) {
      SCOPED_TRACE(std::string(dither) + " " + metric);
      const std::string common =
          std::string("dark.png -o out.png --metric=") + metric + " --dither=" + dither;
      ASSERT_EQ(Remap(common), 0);
      // With the default of 32, fullbrights are the indices from 256 - 32 = 224 up.
      Check c = Checked("dark.png", "out.png");
      EXPECT_EQ(c.stray_fullbrights, 0);
      EXPECT_EQ(c.fullbrights, 5) << "the five pixels exactly fullbright colours";
      // With "none" even the five exact matches have to give way to ordinary colours.
      ASSERT_EQ(Remap(common + " --fullbright-pixels=none"), 0);
      EXPECT_EQ(Checked("dark.png", "out.png").fullbrights, 0);
      ASSERT_EQ(Remap(common + " --fullbright-pixels=any"), 0);
      EXPECT_GT(Checked("dark.png", "out.png").fullbrights, 5) << "the bright spot";
      // Fewer fullbrights: the colours above them are ordinary ones.
      ASSERT_EQ(Remap(common + " --fullbrights=16"), 0);
      // With 16 the fullbrights begin at 256 - 16 = 240. The same out.png is checked twice:
      // counted with 16 nothing is stray, counted with 32 the pixels at 224..239 are.
      c = Checked("dark.png", "out.png", 0, 16);
      EXPECT_EQ(c.stray_fullbrights, 0);
      EXPECT_EQ(Checked("dark.png", "out.png").stray_fullbrights > 0, true)
          << "224..239 are ordinary colours now, and the bright spot takes them";
    }
  }
}

TEST_F(RemapE2e, TransparentPixelsAndOnlyThoseGetIndex255) {
  for (const char* dither : {"none", "fs", "ordered"}) {
    SCOPED_TRACE(dither);
    ASSERT_EQ(Remap(std::string("alpha.png -o out.lmp --dither=") + dither), 0);
    const Check c = Checked("alpha.png", "out.lmp");
    EXPECT_EQ(c.transparent_not_255, 0);
    EXPECT_EQ(c.opaque_255, 0) << "opaque pixels of colour 255's own colour too";
    EXPECT_EQ(c.changed, 20 * 27) << "only those, which must leave 255";
  }
  // At threshold 0 no pixel counts as transparent, so index 255 must not occur at all; the search
  // works because a raw result holds one index per byte.
  ASSERT_EQ(Remap("alpha.png -o all.raw --alpha-threshold=0"), 0);
  EXPECT_EQ(dir_.ReadFile("all.raw").find('\xff'), std::string::npos);
}

TEST_F(RemapE2e, AJpegIsReadAndPutIntoThePalette) {
  ASSERT_EQ(Remap("gradient.jpg -o out.png --dither=fs"), 0);
  // The colours aren't the palette's own, so `changed` and `kept_index` say nothing here; only the
  // size and the fullbright rule are checked.
  const Check c = Checked("gradient.jpg", "out.png");
  EXPECT_EQ(c.pixels, 128 * 64);
  EXPECT_EQ(c.stray_fullbrights, 0);
}

TEST_F(RemapE2e, AFolderGoesOnPastABrokenFileAndSaysSo) {
  ASSERT_EQ(Shell(dir_.path(),
                  "mkdir -p art/more && cp exact.png bad.png dark.png art/ && "
                  "cp alpha.png art/more/ && cp dark.png art/more/ && "
                  "echo notes > art/readme.txt")
                .status,
            0);
  dir_.MakeDir("out");
  dir_.WriteFile("out/bad.lmp", "kept");
  std::string err;
  // Of five pictures, exact, dark and alpha succeed; bad.png and the second dark.png fail. The
  // status is 13 although three results were written.
  EXPECT_EQ(Remap("--out-dir out --to lmp art", &err), 13);
  EXPECT_NE(err.find("quakepal: art/bad.png: "), std::string::npos) << err;
  EXPECT_NE(err.find("art/more/dark.png: would be written to out/dark.lmp, as art/dark.png is"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("3 files, "), std::string::npos) << err;
  EXPECT_NE(err.find("2 failed"), std::string::npos) << err;
  // Four names for three results, since bad.lmp was put there beforehand.
  EXPECT_EQ(dir_.List("out"),
            (std::vector<std::string>{"alpha.lmp", "bad.lmp", "dark.lmp", "exact.lmp"}));
  EXPECT_EQ(dir_.ReadFile("out/bad.lmp"), "kept");
  EXPECT_EQ(Checked("exact.png", "out/exact.lmp").changed, 0);
  // The folder for the results is made when missing.
  ASSERT_EQ(Remap("--out-dir new exact.png dark.png"), 0);
  // Without --to the results here stay PNG, under their own names.
  EXPECT_EQ(dir_.List("new"), (std::vector<std::string>{"dark.png", "exact.png"}));
  // A failing single picture leaves its result as it was too.
  dir_.WriteFile("one.png", "kept");
  EXPECT_EQ(Remap("bad.png -o one.png"), 13);
  EXPECT_EQ(dir_.ReadFile("one.png"), "kept");
}

TEST_F(RemapE2e, PipesGiveWhatFilesGive) {
  ASSERT_EQ(Remap("dark.png --dither=fs -o file.lmp"), 0);
  // Called through Shell because Remap throws standard output away. The status is that of the
  // pipeline's last command, the program.
  ASSERT_EQ(Shell(dir_.path(), "cat dark.png | " + std::string(QP_PROGRAM) +
                                   " remap --palette palette.lmp --dither=fs - -o - --to lmp"
                                   " > piped.lmp")
                .status,
            0);
  EXPECT_EQ(dir_.ReadFile("piped.lmp"), dir_.ReadFile("file.lmp"));
  std::string err;
  // Standard output has no file extension to take the format from, so the error has to name the
  // option that gives it.
  EXPECT_NE(Remap("dark.png -o -", &err), 0);
  EXPECT_NE(err.find("--to"), std::string::npos) << err;
}

}  // namespace
}  // namespace qp
