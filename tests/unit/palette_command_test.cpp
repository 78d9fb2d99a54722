// convert, colormap and info on the command line: a palette from a PAK to
// every format and back, what is said on standard error, and failures that
// leave every file as it was.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "images/image.h"
#include "palette/formats/codecs.h"
#include "palette/formats/colormap.h"
#include "palette/formats/formats.h"
#include "palette/lump.h"
#include "support/command_run.h"
#include "support/pak_builder.h"
#include "support/palettes.h"

namespace qp {
namespace {

using test::AsBytes;
using test::CommandRun;
using test::RandomPalette;

std::string GamePak(const Palette& palette) {
  return test::PakBuilder()
      .Add("gfx/colormap.lmp", std::string(16384, '\x01'))
      .Add("gfx/palette.lmp", AsBytes(palette))
      .Add("pics/colormap.pcx", WritePcx(RandomPalette(2), 1))
      .Add("gfx/broken.pal", "JASC-PAL\r\n0100\r\n1\r\n1 2\r\n")
      .Build();
}

// The parameter is an extension with its dot; it alone tells the command which format to write and
// later to read.
class ConvertEveryFormatTest : public testing::TestWithParam<const char*> {};

TEST_P(ConvertEveryFormatTest, FromThePakAndBackIsThePalette) {
  const std::string name = std::string("out") + GetParam();
  // Skipped before anything is run, as a build without PNG support can neither write nor read that
  // file.
  if (name.ends_with(".png") && !PngSupported()) GTEST_SKIP() << "no PNG in this build";
  CommandRun run;
  const Palette palette = RandomPalette(7);
  run.dir.WriteFile("pak0.pak", GamePak(palette), 0444);
  // No entry is named, so the command has to pick gfx/palette.lmp from the PAK by itself.
  ASSERT_EQ(run.Run({"convert", "pak0.pak", name}), 0) << run.err.str();
  EXPECT_EQ(run.err.str(), "");
  ASSERT_EQ(run.Run({"convert", name, "back.lmp"}), 0) << run.err.str();
  // Comparing the lump byte for byte shows that the format between lost or reordered none of the
  // 256 colours.
  EXPECT_EQ(run.dir.ReadFile("back.lmp"), AsBytes(palette));
}

// The test's name is the extension from its second character on, since GoogleTest does not accept
// a dot in a name.
INSTANTIATE_TEST_SUITE_P(Formats, ConvertEveryFormatTest,
                         testing::Values(".lmp", ".txt", ".act", ".pal", ".gpl", ".hex", ".png",
                                         ".pcx"),
                         [](const auto& info) { return std::string(info.param + 1); });

TEST(ConvertTest, OptionsNameFormatsTheFilesDoNotTell) {
  CommandRun run;
  const Palette palette = RandomPalette(8);
  run.dir.WriteFile("palette", WriteRiff(palette));  // a signature, no extension
  // The input is recognised by its content. The output needs --to, because .pal is the extension
  // of both JASC and RIFF palettes.
  ASSERT_EQ(run.Run({"convert", "palette", "--to=riff", "out.pal"}), 0) << run.err.str();
  EXPECT_EQ(run.dir.ReadFile("out.pal"), WriteRiff(palette));
  // Plain hex lines carry no signature and .bin names no format, so this file can be read only
  // with --from.
  run.dir.WriteFile("colours.bin", WriteHex(palette));
  ASSERT_EQ(
      run.Run({"convert", "--from", "hex", "colours.bin", "--to", "gpl", "--name=Base", "out"}), 0);
  EXPECT_EQ(run.dir.ReadFile("out"), WriteGimp(palette, "Base"));
  // The file named out has no extension and is recognised as a GIMP palette by its first line; the
  // output's format comes from .pcx, and the scale reaches its writer.
  ASSERT_EQ(run.Run({"convert", "--scale=2", "out", "out.pcx"}), 0);
  EXPECT_EQ(run.dir.ReadFile("out.pcx"), WritePcx(palette, 2));
}

// A GIMP palette's name belongs to the file: converting or mapping it keeps
// the name, as a copy would, and only --name gives a new one.
TEST(ConvertTest, AGimpPalettesNameIsKeptUnlessANewOneIsGiven) {
  CommandRun run;
  const Palette palette = RandomPalette(9);
  run.dir.WriteFile("mod.gpl", WriteGimp(palette, "Mod colours"));
  ASSERT_EQ(run.Run({"convert", "mod.gpl", "copy.gpl"}), 0) << run.err.str();
  EXPECT_EQ(run.dir.ReadFile("copy.gpl"), WriteGimp(palette, "Mod colours"));
  ASSERT_EQ(run.Run({"convert", "mod.gpl", "--name=Other", "renamed.gpl"}), 0) << run.err.str();
  EXPECT_EQ(run.dir.ReadFile("renamed.gpl"), WriteGimp(palette, "Other"));
  ASSERT_EQ(run.Run({"invert", "mod.gpl", "inverted.gpl"}), 0) << run.err.str();
  // Only the head is compared, since the colours below it are inverted. The name must survive an
  // operation that changes the colours, not just a plain conversion.
  EXPECT_TRUE(run.dir.ReadFile("inverted.gpl").starts_with("GIMP Palette\nName: Mod colours\n"));
  // A palette with no name of its own is named as before.
  run.dir.WriteFile("palette.lmp", AsBytes(palette));
  ASSERT_EQ(run.Run({"convert", "palette.lmp", "plain.gpl"}), 0) << run.err.str();
  EXPECT_EQ(run.dir.ReadFile("plain.gpl"), WriteGimp(palette, "Quake"));
}

// Commands other than convert accept the archive:entry form too, with the entry found ignoring
// case, as the dump below shows.
TEST(PakEntryTest, TheMenusOperationsTakeAPaksEntry) {
  CommandRun run;
  const Palette palette = RandomPalette(12);
  run.dir.WriteFile("pak0.pak", GamePak(palette), 0444);
  ASSERT_EQ(run.Run({"invert", "pak0.pak:gfx/palette.lmp", "NEWPAL.LMP"}), 0) << run.err.str();
  std::string inverted = AsBytes(palette);
  // Byte 200 becomes 55. The cast keeps the difference within 0 to 255 where char is signed.
  for (char& c : inverted) c = static_cast<char>(255 - static_cast<unsigned char>(c));
  EXPECT_EQ(run.dir.ReadFile("NEWPAL.LMP"), inverted);
  ASSERT_EQ(run.Run({"dump", "pak0.pak:GFX/PALETTE.LMP", "table.txt"}), 0) << run.err.str();
  EXPECT_EQ(run.dir.ReadFile("table.txt"), WriteTable(palette));
}

TEST(ConvertTest, FewerColoursAreFilledWithBlackAndSaidSo) {
  CommandRun run;
  // Two colours are given, so 254 are missing.
  run.dir.WriteFile("few.hex", "0116ff\nabcdef\n");
  // Missing colours are worth a notice but no failure: the status stays 0 and the file is written.
  ASSERT_EQ(run.Run({"convert", "few.hex", "out.lmp"}), 0);
  EXPECT_EQ(run.err.str(), "quakepal: few.hex: 2 colours read; colours 2 to 255 are black\n");
  // Starting from 768 zero bytes makes colours 2 to 255 black; the six bytes put in next are
  // colours 0 and 1, red first.
  std::string expected(768, '\0');
  expected.replace(0, 6, "\x01\x16\xff\xab\xcd\xef");
  EXPECT_EQ(run.dir.ReadFile("out.lmp"), expected);
}

// One command line that must fail, without the program's name.
struct FailureCase {
  std::vector<std::string> args;
  // The exit status, which is also the error number at the end of the expected line; change both
  // together.
  int status;
  const char* line;
};

// Shows the command line in a failed test's report, in place of the raw bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* os) {
  for (const std::string& arg : c.args) *os << arg << " ";
}

class PaletteCommandFailureTest : public testing::TestWithParam<FailureCase> {};

// The same three files are laid out for each case, so a case may name any of them as input or
// output. Most outputs are either old.lmp, whose content must survive, or a new name, which must
// not appear in the directory.
TEST_P(PaletteCommandFailureTest, SaysWhyAndLeavesEveryFileAsItWas) {
  CommandRun run;
  const std::string pak = GamePak(RandomPalette(9));
  run.dir.WriteFile("pak0.pak", pak);
  run.dir.WriteFile("bad.gpl", "GIMP Palette\n1 2 3\n4 5 x\n");
  // These 14 bytes are no palette either: four whole colours and two bytes of colour 4, which the
  // last info case relies on.
  run.dir.WriteFile("old.lmp", "the old result");
  EXPECT_EQ(run.Run(GetParam().args), GetParam().status);
  EXPECT_EQ(run.ErrorLine(), GetParam().line);
  EXPECT_EQ(run.dir.ReadFile("pak0.pak"), pak);
  EXPECT_EQ(run.dir.ReadFile("old.lmp"), "the old result");
  // The exact list also catches a partly written output or a temporary file left behind.
  EXPECT_EQ(run.dir.List(), (std::vector<std::string>{"bad.gpl", "old.lmp", "pak0.pak"}));
}

// Some cases depend on which check comes first. Converting pak0.pak onto itself needs --to=lmp, or
// the unknown output format would be reported instead of the same file. Inverting old.lmp into
// new.pak:x must complain of the output, although old.lmp is no palette. The colormap entry is
// recognised as one unless --from=lmp forces it to be read as a lump, where its 16384 bytes are
// too many.
INSTANTIATE_TEST_SUITE_P(
    Cases, PaletteCommandFailureTest,
    testing::Values(
        FailureCase{{"convert", "bad.gpl", "old.lmp"},
                    106,
                    "quakepal: bad.gpl: line 3: expected three numbers 0..255 (red, green, "
                    "blue), found \"x\" (error 106)"},
        FailureCase{{"convert", "pak0.pak:gfx/broken.pal", "old.lmp"},
                    106,
                    "quakepal: pak0.pak: gfx/broken.pal: line 4: expected three numbers 0..255 "
                    "(red, green, blue), found the end of the line (error 106)"},
        FailureCase{{"convert", "pak0.pak:gfx/colormap.lmp", "old.lmp"},
                    13,
                    "quakepal: old.lmp: a colormap converts to a PNG picture only (error 13)"},
        FailureCase{{"convert", "--from=lmp", "pak0.pak:gfx/colormap.lmp", "old.lmp"},
                    13,
                    "quakepal: pak0.pak: gfx/colormap.lmp: byte 768: more than 256 colours: a "
                    "lump has 768 bytes, the file 16384 bytes (error 13)"},
        FailureCase{{"colormap", "--style=quake", "pak0.pak", "x.lmp"},
                    13,
                    "quakepal: --style 'quake': no such style (styles: community id overbright) "
                    "(error 13)"},
        FailureCase{{"colormap", "--range=1", "pak0.pak", "x.lmp"},
                    106,
                    "quakepal: --range: only the overbright style takes a range (error 106)"},
        FailureCase{{"colormap", "--size=16000", "pak0.pak", "x.lmp"},
                    106,
                    "quakepal: --size '16000': not a whole number from 16384 to 16385 (error "
                    "106)"},
        FailureCase{{"colormap", "--metric=lab", "pak0.pak", "x.lmp"},
                    13,
                    "quakepal: --metric 'lab': no such metric (metrics: rgb oklab) (error 13)"},
        FailureCase{{"convert", "pak0.pak:gfx/none.lmp", "old.lmp"},
                    2,
                    "quakepal: pak0.pak: no entry gfx/none.lmp in the PAK (error 2)"},
        FailureCase{{"convert", "old.lmp", "pak0.pak"},
                    13,
                    "quakepal: cannot tell the format to write from the name pak0.pak (name it "
                    "with --to) (error 13)"},
        FailureCase{{"convert", "pak0.pak", "--to=lmp", "pak0.pak"},
                    5,
                    "quakepal: pak0.pak: is the same file as the input pak0.pak (error 5)"},
        FailureCase{{"invert", "pak0.pak:gfx/palette.lmp", "pak0.pak"},
                    5,
                    "quakepal: pak0.pak: is the same file as the input pak0.pak:gfx/palette.lmp "
                    "(error 5)"},
        FailureCase{{"convert", "pak0.pak", "pak0.pak:gfx/palette.lmp"},
                    5,
                    "quakepal: pak0.pak:gfx/palette.lmp: is a PAK's entry: PAKs are only read "
                    "(error 5)"},
        FailureCase{{"invert", "old.lmp", "new.pak:x"},
                    5,
                    "quakepal: new.pak:x: is a PAK's entry: PAKs are only read (error 5)"},
        FailureCase{
            {"convert", "none.gpl", "x.lmp"}, 2, "quakepal: none.gpl: file not found (error 2)"},
        FailureCase{{"convert", "--from=bmp", "bad.gpl", "x.lmp"},
                    13,
                    "quakepal: --from 'bmp': no such format (formats: lmp txt act jasc riff gpl "
                    "hex png pcx) (error 13)"},
        FailureCase{{"convert", "--scale=65", "pak0.pak", "x.png"},
                    106,
                    "quakepal: --scale '65': not a whole number from 1 to 64 (error 106)"},
        FailureCase{{"colormap", "--fullbrights=256", "pak0.pak", "x.lmp"},
                    106,
                    "quakepal: --fullbrights '256': not a whole number from 0 to 255 (error 106)"},
        FailureCase{{"colormap", "--style=overbright", "--range=0", "pak0.pak", "x.lmp"},
                    106,
                    "quakepal: --range '0': not a number above 0 and at most 16 (error 106)"},
        FailureCase{{"colormap", "--style=overbright", "--range=2x", "pak0.pak", "x.lmp"},
                    106,
                    "quakepal: --range '2x': not a number above 0 and at most 16 (error 106)"},
        FailureCase{{"colormap", "bad.gpl", "old.lmp"},
                    106,
                    "quakepal: bad.gpl: line 3: expected three numbers 0..255 (red, green, "
                    "blue), found \"x\" (error 106)"},
        FailureCase{{"info"}, 2, "quakepal: PALETTE.LMP: file not found (error 2)"},
        // Not of a colormap's size: a second palette, and no lump.
        FailureCase{{"info", "pak0.pak", "old.lmp"},
                    100,
                    "quakepal: old.lmp: byte 14: the file ends inside colour 4 (a lump holds three "
                    "bytes a colour) (error 100)"}));

TEST(ColormapCommandTest, WritesTheTableOfThePaletteWithItsOptions) {
  CommandRun run;
  const Palette palette = RandomPalette(10);
  run.dir.WriteFile("PALETTE.LMP", AsBytes(palette));
  // Without arguments the command reads PALETTE.LMP and writes COLORMAP.LMP in the working
  // directory.
  ASSERT_EQ(run.Run({"colormap"}), 0) << run.err.str();
  EXPECT_EQ(run.dir.ReadFile("COLORMAP.LMP"), WriteColormap(MakeColormap(palette), 32));
  // 64 rows of 256 entries make 16384 bytes, and the count of fullbrights adds one.
  EXPECT_EQ(run.dir.ReadFile("COLORMAP.LMP").size(), 16385u);
  run.dir.WriteFile("pak0.pak", GamePak(palette));
  // The values differ from the defaults, so an option that was parsed but not passed on would
  // change the table or the count byte after it.
  ASSERT_EQ(run.Run({"colormap", "--style=overbright", "--fullbrights=16", "--range=1.5",
                     "pak0.pak", "soft.lmp"}),
            0);
  EXPECT_EQ(run.dir.ReadFile("soft.lmp"),
            WriteColormap(MakeColormap(palette, {ColormapStyle::kOverbright, 16, 1.5}), 16));
  // Pairs options as typed with the options the library gets directly; the command must write the
  // same bytes as the library call.
  struct Case {
    std::vector<std::string> options;
    ColormapOptions made;
    // False for --size=16384, which leaves out the count byte after the table.
    bool with_count;
  } cases[] = {
      {{"--style=id"}, {ColormapStyle::kId}, true},
      {{"--style", "community", "--size=16384"}, {}, false},
      {{"--size=16385", "--fullbrights=0"}, {.fullbrights = 0}, true},
      {{"--metric=oklab"}, {.metric = ColourMetric::kOkLab}, true},
      {{"--smooth", "--style=id"}, {.style = ColormapStyle::kId, .smooth = true}, true},
  };
  // The same made.lmp is written in each round, so this also shows that an existing output is
  // replaced completely: the round without the count byte must leave 16384 bytes, not 16385.
  for (const Case& c : cases) {
    std::vector<std::string> args = {"colormap"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    // The options go between the command and the file names, so an option that takes its value
    // from the next argument must not swallow PALETTE.LMP.
    args.insert(args.end(), {"PALETTE.LMP", "made.lmp"});
    ASSERT_EQ(run.Run(args), 0) << run.err.str();
    EXPECT_EQ(run.dir.ReadFile("made.lmp"),
              WriteColormap(MakeColormap(palette, c.made), c.made.fullbrights, c.with_count))
        << c.options[0];
  }
}

TEST(InfoCommandTest, ReportsOnAnyPaletteFile) {
  CommandRun run;
  Palette palette = RandomPalette(11);
  // Sets the red of colour 0, which makes it other than black and gives the report something to
  // warn of.
  palette[0] = 5;
  run.dir.WriteFile("pak0.pak", GamePak(palette));
  ASSERT_EQ(run.Run({"info", "pak0.pak"}), 0);
  // Kept for the comparison below, as the next run replaces what run.out holds.
  const std::string out = run.out.str();
  EXPECT_TRUE(out.starts_with("pak0.pak:gfx/palette.lmp (Quake palette lump)\n  colour 0: (5, "))
      << out;
  EXPECT_NE(out.find("not black (the game expects black)"), std::string::npos);
  // The PAK alone is checked as it ships, with its colormap, whose every
  // entry is 1: the fullbrights moved. Named as an entry, the same.
  const std::string moved =
      "\n  colormap: 32 fullbrights are not their own colour in every row (2048 entries): they "
      "would be shaded, dim in the dark (colours 224 and 31 more)\n";
  // Colours 224 to 255 should map to themselves in all 64 rows, and 32 * 64 = 2048 entries do not,
  // because the table holds nothing but 1. The text names the first colour and counts the 31
  // others.
  EXPECT_NE(out.find(moved), std::string::npos) << out;
  ASSERT_EQ(run.Run({"info", "pak0.pak", "pak0.pak:gfx/colormap.lmp"}), 0) << run.err.str();
  // The whole report must be equal, so naming the colormap entry gives no other result than
  // letting the command find it.
  EXPECT_EQ(run.out.str(), out);
  // A colormap of the user's own after the PAK is checked instead of the PAK's.
  run.dir.WriteFile("COLORMAP.LMP", std::string(16384, '\x02'));
  ASSERT_EQ(run.Run({"info", "--json", "pak0.pak", "COLORMAP.LMP"}), 0) << run.err.str();
  EXPECT_NE(run.out.str().find("\"colormap\": \"COLORMAP.LMP\""), std::string::npos)
      << run.out.str();
  // COLORMAP.LMP now lies in the working directory, but it must not be picked up unasked: the PAK
  // alone is still reported with its own colormap.
  ASSERT_EQ(run.Run({"info", "--json", "pak0.pak"}), 0) << run.err.str();
  EXPECT_NE(run.out.str().find("\"colormap\": \"pak0.pak:gfx/colormap.lmp\""), std::string::npos)
      << run.out.str();
  // A PAK without a colormap, or its palette named as an entry: the palette alone.
  run.dir.WriteFile("pak1.pak",
                    test::PakBuilder().Add("gfx/palette.lmp", AsBytes(palette)).Build());
  // The second name is in a PAK that does have a colormap; naming the palette's entry must keep it
  // out of the report.
  for (const char* name : {"pak1.pak", "pak0.pak:gfx/palette.lmp"}) {
    ASSERT_EQ(run.Run({"info", name}), 0) << run.err.str();
    // Searching for the bare word excludes any line on a colormap, whatever it would say.
    EXPECT_EQ(run.out.str().find("colormap"), std::string::npos) << name << "\n" << run.out.str();
  }
}

// Each round makes a colormap with the given options and lets info work out from the table alone
// how it was made.
TEST(InfoCommandTest, NamesTheStyleThatMadeAColormapAndWarnsOfTheShortForm) {
  CommandRun run;
  const Palette palette = test::RampPalette();
  run.dir.WriteFile("PALETTE.LMP", AsBytes(palette));
  struct Case {
    std::vector<std::string> made_with;
    // A part of the report to look for, not the whole of it. That is why the same options can
    // appear twice: once for the line on the style, once for the line on the count byte.
    std::string says;
  } cases[] = {
      {{}, "  colormap: made by the community generator (32 fullbrights)\n"},
      {{"--style=id", "--fullbrights=16"}, "  colormap: made by id's tool (16 fullbrights)\n"},
      {{"--style=overbright"},
       "  colormap: made by id's overbright variant (range 2, 32 "
       "fullbrights)\n"},
      {{"--size=16384"},
       "  colormap: 16384 bytes, no fullbright count after the table: DarkPlaces then has no "
       "fullbrights"},
      {{"--style=id", "--fullbrights=16"},
       "  colormap: 16385 bytes, the count byte 16 agrees: the last 16 colours keep"},
      {{"--smooth"}, "  colormap: made by none of the generators (community, id, overbright)\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"colormap"};
    args.insert(args.end(), c.made_with.begin(), c.made_with.end());
    // Writes over the COLORMAP.LMP of the round before, so info sees the table made with these
    // options.
    ASSERT_EQ(run.Run(args), 0) << run.err.str();
    ASSERT_EQ(run.Run({"info", "PALETTE.LMP", "COLORMAP.LMP"}), 0) << run.err.str();
    EXPECT_NE(run.out.str().find(c.says), std::string::npos) << run.out.str();
    // These words belong to the warning about fullbrights that are not their own colour. Tables
    // from the generators keep them, so the warning must stay away, also for the smooth and the
    // short one.
    EXPECT_EQ(run.out.str().find("would be shaded"), std::string::npos) << run.out.str();
  }
  // Compared with a chosen style: how many entries differ from it.
  ASSERT_EQ(run.Run({"colormap", "--smooth"}), 0);
  // The table on disk was made with --smooth and the default style, so it cannot equal the one of
  // the id style.
  ASSERT_EQ(run.Run({"info", "--style=id", "PALETTE.LMP", "COLORMAP.LMP"}), 0);
  // The text starts after the number, which leaves the exact count of differing entries open.
  EXPECT_NE(run.out.str().find(
                " of 16384 entries differ from the one id's tool (32 fullbrights) makes\n"),
            std::string::npos)
      << run.out.str();
}

TEST(ConvertTest, AColormapBecomesThePictureOfItsRowsInThePalette) {
  if (!PngSupported()) GTEST_SKIP() << "no PNG in this build";
  CommandRun run;
  const Palette palette = test::RampPalette(), other = RandomPalette(12);
  run.dir.WriteFile("PALETTE.LMP", AsBytes(palette));
  run.dir.WriteFile("other.lmp", AsBytes(other));
  ASSERT_EQ(run.Run({"colormap"}), 0) << run.err.str();
  // The library's own table is the reference: the file was made by the command from the same
  // palette with default options.
  const Colormap table = MakeColormap(palette);
  struct Case {
    std::vector<std::string> args;
    // A reference to one of the two palettes above, which outlive the cases.
    const Palette& colours;
    // Picture pixels per table entry along each side. The first case gives no --scale and expects
    // 4, and with no --palette it expects the colours of PALETTE.LMP.
    int scale;
  } cases[] = {
      {{"convert", "COLORMAP.LMP", "shading.png"}, palette, 4},
      {{"convert", "--scale=1", "--palette=other.lmp", "COLORMAP.LMP", "shading.png"}, other, 1},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(run.Run(c.args), 0) << run.err.str();
    EXPECT_EQ(run.err.str(), "");
    const RgbaImage image = DecodeImage(run.dir.ReadFile("shading.png"));
    // Columns are the 256 colours and rows the 64 light levels, so scale 4 gives 1024 by 256. The
    // sizes are asserted because the loops below index the pixels by them.
    ASSERT_EQ(image.width, 256 * c.scale);
    ASSERT_EQ(image.height, 64 * c.scale);
    // Steps of 3 and 5 are no multiples of the scale 4, so the samples fall on different places
    // within the 4 by 4 blocks, edges included.
    for (int y = 0; y < image.height; y += 3) {
      for (int x = 0; x < image.width; x += 5) {
        // Whole division leads from a pixel back to its entry. At scale 4, x 10 and y 6 give
        // column 2 of row 1, entry 258.
        const int entry = table[(y / c.scale) * 256 + x / c.scale];
        const std::uint8_t* pixel =
            &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
        // The entry is looked up in the palette of this case. With --palette=other.lmp the table
        // stays the same and only the colours shown change.
        ASSERT_EQ((Rgb{pixel[0], pixel[1], pixel[2]}), ColourOf(c.colours, entry)) << x << "," << y;
        ASSERT_EQ(pixel[3], 255) << "colour 255 is opaque here";
      }
    }
  }
}

// The commands of the README's example of palette files, one argument
// list each, comments left out.
std::vector<std::vector<std::string>> ReadmeExample() {
  // QP_SOURCE_DIR has to come from the build. If the file cannot be opened the text is empty, the
  // searches fail and the result is an empty list, which the test below refuses.
  std::ifstream in(std::string(QP_SOURCE_DIR) + "/README.md", std::ios::binary);
  const std::string readme{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The newline before the heading makes sure it starts a line and is not a mention within the
  // text.
  const std::size_t section = readme.find("\n## Palette files");
  const std::size_t begin = readme.find("```sh\n", section);
  // The opening fence with its newline is 6 characters long, so the search for the closing one
  // starts behind it.
  const std::size_t end = readme.find("```\n", begin + 6);
  std::vector<std::vector<std::string>> commands;
  // All three are checked, not just the last: with begin at npos, begin + 6 wraps round to a small
  // number and end could still be found somewhere.
  if (section == std::string::npos || begin == std::string::npos || end == std::string::npos) {
    return commands;
  }
  std::istringstream lines(readme.substr(begin + 6, end - begin - 6));
  for (std::string line; std::getline(lines, line);) {
    // Cuts a trailing comment off; where there is none, find gives npos and substr keeps the whole
    // line. Words are split at white space with no regard to quotes, so the README's example must
    // do without arguments that contain spaces.
    std::istringstream words(line.substr(0, line.find(" #")));
    std::vector<std::string> args;
    for (std::string word; words >> word;) args.push_back(word);
    // Skips empty lines, comment lines and other programs' commands; the program's name is
    // dropped, as CommandRun takes the arguments alone.
    if (!args.empty() && args[0] == "quakepal") {
      commands.emplace_back(args.begin() + 1, args.end());
    }
  }
  return commands;
}

// The round trip a modder makes, as the README shows it: every command
// runs as written, quietly, and each file holds the palette it should.
TEST(ReadmeExampleTest, FromThePakThroughEveryToolAndBackWithItsColormap) {
  if (!PngSupported()) GTEST_SKIP() << "the example writes a PNG";
  const std::vector<std::vector<std::string>> commands = ReadmeExample();
  // Without this, a renamed heading or a changed fence would leave no commands to run.
  ASSERT_GE(commands.size(), 5u) << "no example found in README.md";
  CommandRun run;
  // The second palette is the one GamePak also puts into pics/colormap.pcx, so in the second PAK
  // both entries hold the same colours.
  const Palette palette = RandomPalette(13), quake2 = RandomPalette(2);
  run.dir.MakeDir("id1");
  run.dir.MakeDir("baseq2");
  // The directories and file names are those the README's commands use; a changed example may need
  // changes here and in the checks below.
  run.dir.WriteFile("id1/pak0.pak", GamePak(palette), 0444);
  run.dir.WriteFile("baseq2/pak0.pak", GamePak(quake2), 0444);
  // The commands share one directory and run in the README's order, so a later one can read what
  // an earlier one wrote. A failure does not end the loop, and its message shows the whole
  // command.
  for (const std::vector<std::string>& args : commands) {
    std::string shown;
    for (const std::string& arg : args) shown += " " + arg;
    EXPECT_EQ(run.Run(args), 0) << "quakepal" << shown << ": " << run.err.str();
    EXPECT_EQ(run.err.str(), "") << "quakepal" << shown;
  }
  // Each file is read back with the reader its extension names, and must give the PAK's palette
  // unchanged.
  for (const char* name : {"quake.gpl", "quake.pal", "quake.act", "swatch.png", "edited.lmp"}) {
    EXPECT_EQ(ReadPaletteAs(*FormatByExtension(name), run.dir.ReadFile(name)).palette, palette)
        << name;
  }
  // The expected palettes are worked out here byte by byte with the same maps, since these bytes
  // are what the tools change.
  Palette bright = palette, negative = palette;
  const ByteMap brighter = ByteMap::Factor(1.2), complement = ByteMap::Complement();
  for (std::uint8_t& c : bright) c = brighter[c];
  for (std::uint8_t& c : negative) c = complement[c];
  EXPECT_EQ(run.dir.ReadFile("BRIGHT.LMP"), AsBytes(bright));
  // The colormap must be made from the brightened palette, not from the PAK's, so the order of
  // those two steps in the README matters.
  EXPECT_EQ(run.dir.ReadFile("COLORMAP.LMP"), WriteColormap(MakeColormap(bright), 32));
  EXPECT_EQ(ReadHex(run.dir.ReadFile("bright.hex")).palette, bright);
  EXPECT_EQ(run.dir.ReadFile("NEGATIVE.LMP"), AsBytes(negative));
  EXPECT_EQ(ReadAct(run.dir.ReadFile("q2.act")).palette, quake2);
}

}  // namespace
}  // namespace qp
