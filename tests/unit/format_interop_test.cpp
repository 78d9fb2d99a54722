// Files written here open in the programs that own their formats, where the
// machine has them (ImageMagick for PNG and PCX, Pillow for PNG and PCX,
// GIMP for its palettes),
// and files those programs write read back here. A missing program skips
// its test rather than failing it.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "palette/formats/codecs.h"
#include "support/palettes.h"
#include "support/scratch_dir.h"

namespace qp {
namespace {

constexpr const char* kPython = "/usr/bin/python3";

// The command's standard output (with its errors, if asked), and whether it
// ended well.
struct Ran {
  std::string out;
  bool ok = false;
};

Ran Capture(const std::string& command, bool with_errors = false) {
  Ran run;
  const std::string errors = with_errors ? " 2>&1" : " 2>/dev/null";
  FILE* pipe = popen(("timeout 60 " + command + errors).c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  run.ok = pclose(pipe) == 0;
  return run;
}

bool HaveImageMagick() { return Capture("convert -version").ok; }
bool HavePillow() { return Capture(std::string(kPython) + " -c 'import PIL'").ok; }

// The pixels of the swatch of `scale`, as RGB bytes row by row.
std::string SwatchPixels(const Palette& palette, int scale) {
  std::string out;
  const int side = 16 * scale;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const int i = (y / scale) * 16 + x / scale;
      out.append(reinterpret_cast<const char*>(palette.data() + 3 * i), 3);
    }
  }
  return out;
}

// Pillow's view of a picture: its mode, size and the palette's 768 bytes
// as hexadecimal digits.
std::string PillowView(const std::string& path) {
  const std::string script =
      "import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
      "p = bytes(im.getpalette()[:768]); "
      "print(im.mode, im.size[0], im.size[1], p.hex())";
  return Capture(std::string(kPython) + " -c '" + script + "' " + path).out;
}

std::string Hex(std::string_view bytes) {
  std::string out;
  char digits[3];
  for (unsigned char c : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", c);
    out += digits;
  }
  return out;
}

TEST(InteropTest, ImageMagickSeesTheSwatchOfPngAndPcx) {
  if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  ScratchDir dir;
  const Palette palette = test::RandomPalette(31);
  dir.WriteFile("swatch.pcx", WritePcx(palette, 3));
  const std::string expected = SwatchPixels(palette, 3);
  EXPECT_EQ(Capture("convert " + dir.PathOf("swatch.pcx") + " -depth 8 rgb:-").out, expected);
  if (!PngSupported()) return;
  dir.WriteFile("swatch.png", WritePng(palette, 3));
  EXPECT_EQ(Capture("convert " + dir.PathOf("swatch.png") + " -depth 8 rgb:-").out, expected);
}

TEST(InteropTest, PillowLoadsThePaletteOfPngAndPcx) {
  if (!HavePillow()) GTEST_SKIP() << "Pillow is not installed";
  ScratchDir dir;
  const Palette palette = test::RandomPalette(32);
  const std::string expected = "P 32 32 " + Hex(test::AsBytes(palette)) + "\n";
  dir.WriteFile("swatch.pcx", WritePcx(palette, 2));
  EXPECT_EQ(PillowView(dir.PathOf("swatch.pcx")), expected);
  if (!PngSupported()) return;
  dir.WriteFile("swatch.png", WritePng(palette, 2));
  EXPECT_EQ(PillowView(dir.PathOf("swatch.png")), expected);
}

TEST(InteropTest, PicturesImageMagickWritesReadBack) {
  if (!HaveImageMagick() || !PngSupported()) GTEST_SKIP() << "needs ImageMagick and PNG";
  ScratchDir dir;
  const Palette palette = test::RandomPalette(33);
  dir.WriteFile("swatch.png", WritePng(palette, 4));
  // The swatch as a true-colour PNG: read as a grid of squares.
  ASSERT_TRUE(
      Capture("convert " + dir.PathOf("swatch.png") + " PNG24:" + dir.PathOf("rgb.png")).ok);
  EXPECT_EQ(ReadPng(dir.ReadFile("rgb.png")).palette, palette);
  // As an indexed PNG and a PCX of ImageMagick's own making: its palette,
  // which keeps the swatch's order.
  const std::string swatch = dir.PathOf("swatch.png");
  ASSERT_TRUE(Capture("convert " + swatch + " PNG8:" + dir.PathOf("indexed.png")).ok);
  EXPECT_EQ(ReadPng(dir.ReadFile("indexed.png")).palette, palette);
  ASSERT_TRUE(Capture("convert " + swatch + " PCX:" + dir.PathOf("swatch.pcx")).ok);
  EXPECT_EQ(ReadPcx(dir.ReadFile("swatch.pcx")).palette, palette);
}

TEST(InteropTest, APillowPngOfFewColoursFillsWithBlack) {
  if (!HavePillow() || !PngSupported()) GTEST_SKIP() << "needs Pillow and PNG";
  ScratchDir dir;
  const std::string script =
      "import sys; from PIL import Image; im = Image.new(\"P\", (4, 4)); "
      "im.putpalette([1, 22, 255, 171, 205, 239, 9, 9, 9, 40, 50, 60]); "
      "im.save(sys.argv[1], bits=2)";
  ASSERT_TRUE(Capture(std::string(kPython) + " -c '" + script + "' " + dir.PathOf("few.png")).ok);
  const ReadPalette read = ReadPng(dir.ReadFile("few.png"));
  EXPECT_EQ(ColourOf(read.palette, 0), (Rgb{1, 22, 255}));
  EXPECT_EQ(ColourOf(read.palette, 3), (Rgb{40, 50, 60}));
  for (int i = 4; i < kPaletteColours; ++i) EXPECT_EQ(ColourOf(read.palette, i), Rgb{}) << i;
  EXPECT_EQ(read.warning, "4 colours read; colours 4 to 255 are black");
}

// GIMP without a display, its profile in `dir` (palettes/ holds the
// palettes it loads and saves): runs the Script-Fu `script`, then quits.
Ran Gimp(const ScratchDir& dir, const std::string& script) {
  for (const char* folder : {"palettes", "gradients", "brushes", "patterns"}) {
    if (!dir.Exists(folder)) dir.MakeDir(folder);
  }
  // Its messages come on standard error.
  return Capture("env GIMP2_DIRECTORY=" + dir.path() + " HOME=" + dir.path() +
                     " gimp-console -i -f -b '" + script + "' -b '(gimp-quit 0)'",
                 true);
}

bool HaveGimp() { return Capture("gimp-console --version").ok; }

TEST(InteropTest, GimpLoadsTheGimpPaletteWrittenHere) {
  if (!HaveGimp()) GTEST_SKIP() << "GIMP is not installed";
  ScratchDir dir;
  const Palette palette = test::RandomPalette(34);
  dir.MakeDir("palettes");
  dir.WriteFile("palettes/quake.gpl", WriteGimp(palette, "QuakeTest"));
  // Every colour's three numbers, and a space after each, on one line.
  const Ran run = Gimp(dir,
                       "(let loop ((i 0) (text \"\")) (if (< i 256) (loop (+ i 1) (string-append "
                       "text (apply string-append (map (lambda (c) (string-append (number->string "
                       "c) \" \")) (car (gimp-palette-entry-get-color \"QuakeTest\" i)))))) "
                       "(gimp-message (string-append \"COLOURS \" text))))");
  std::string expected = "COLOURS ";
  for (std::uint8_t c : palette) expected += std::to_string(c) + " ";
  EXPECT_NE(run.out.find(expected + "\n"), std::string::npos) << run.out;
}

TEST(InteropTest, APaletteGimpSavesReadsBack) {
  if (!HaveGimp()) GTEST_SKIP() << "GIMP is not installed";
  ScratchDir dir;
  Gimp(dir,
       "(let ((p (car (gimp-palette-new \"FromGimp\")))) "
       "(gimp-palette-add-entry p \"a\" (list 1 22 255)) "
       "(gimp-palette-add-entry p \"b\" (list 171 205 239)))");
  const ReadPalette read = ReadGimp(dir.ReadFile("palettes/FromGimp.gpl"));
  EXPECT_EQ(ColourOf(read.palette, 0), (Rgb{1, 22, 255}));
  EXPECT_EQ(ColourOf(read.palette, 1), (Rgb{171, 205, 239}));
  EXPECT_EQ(read.warning, "2 colours read; colours 2 to 255 are black");
}

TEST(InteropTest, ASwatchGimpIndexesAgainReadsBackInTheOrderOfItsSquares) {
  if (!HaveGimp() || !PngSupported()) GTEST_SKIP() << "needs GIMP and PNG";
  ScratchDir dir;
  const Palette palette = test::RandomPalette(35);
  dir.WriteFile("swatch.png", WritePng(palette, 2));
  // To RGB and back to an optimum palette of 256, as an artist who painted
  // in RGB would, then saved as PNG and PCX: GIMP orders the colours its
  // own way.
  const auto quoted = [&](const char* name) { return "\"" + dir.PathOf(name) + "\""; };
  const std::string script =
      "(let* ((img (car (gimp-file-load RUN-NONINTERACTIVE " + quoted("swatch.png") + " " +
      quoted("swatch.png") +
      "))) (d 0)) (gimp-image-convert-rgb img) (gimp-image-convert-indexed img "
      "CONVERT-DITHER-NONE CONVERT-PALETTE-GENERATE 256 FALSE FALSE \"\") "
      "(set! d (car (gimp-image-get-active-drawable img))) "
      "(file-png-save RUN-NONINTERACTIVE img d " +
      quoted("again.png") + " " + quoted("again.png") +
      " 0 9 0 0 0 0 0) (file-pcx-save RUN-NONINTERACTIVE img d " + quoted("again.pcx") + " " +
      quoted("again.pcx") + "))";
  const Ran run = Gimp(dir, script);
  ASSERT_TRUE(dir.Exists("again.png") && dir.Exists("again.pcx")) << run.out;
  for (const ReadPalette& read : {ReadPng(dir.ReadFile("again.png"), PictureRead::kSquares),
                                  ReadPcx(dir.ReadFile("again.pcx"), PictureRead::kSquares)}) {
    EXPECT_EQ(read.palette, palette);
    EXPECT_EQ(read.warning, "");
  }
}

}  // namespace
}  // namespace qp
