// What a build script relies on from the subcommands: a table edited by
// hand or by awk reads as its numbers say, a palette is 256 colours unless
// asked otherwise, every input is read as the palette it is, and a
// picture gives the palette it holds.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "palette/formats/codecs.h"
#include "palette/formats/formats.h"
#include "palette/table.h"
#include "support/command_run.h"
#include "support/pak_builder.h"
#include "support/palettes.h"
#include "support/table_reading.h"

namespace qp {
namespace {

using test::AsBytes;
using test::CommandRun;
using test::RandomPalette;

// The dump's table of a palette, with line `index` (0-based) replaced.
std::string TableWithLine(const Palette& palette, int index, const std::string& line) {
  std::string table;
  const std::string written = WriteTable(palette);
  for (int i = 0; i < kPaletteColours; ++i) {
    table += i == index ? line + "\r\n" : written.substr(i * kTableLineLength, kTableLineLength);
  }
  return table;
}

// awk '{ $1 = $1; print }': every line rebuilt with single blanks.
std::string AsAwkRebuildsIt(const std::string& table) {
  std::string out;
  std::size_t at = 0;
  while (at < table.size()) {
    const std::size_t end = table.find("\r\n", at);
    std::string line = table.substr(at, end - at), rebuilt;
    for (std::size_t i = 0; i < line.size();) {
      if (line[i] == ' ') {
        ++i;
        continue;
      }
      const std::size_t stop = std::min(line.find(' ', i), line.size());
      rebuilt += (rebuilt.empty() ? "" : " ") + line.substr(i, stop - i);
      i = stop;
    }
    out += rebuilt + "\n";
    at = end + 2;
  }
  return out;
}

struct LineCase {
  std::string line;   // colour 1's line
  int status;         // 0: read as (27, 17, 17)
  std::string error;  // the failure line's words after "NEWPAL.TXT: "
};

TEST(TableLines, ALineIsALabelOrNoneAndThreeNumbersWithBlanksFree) {
  const std::string expected_refusal =
      "line 2: expected a colour: three numbers 0 to 255, after a label such as \"7:\" or none, "
      "found ";
  const LineCase cases[] = {
      {"  1:  27  17  17", 0, ""},
      {"1: 27 17 17", 0, ""},
      {"27 17 17", 0, ""},
      {"\t001:27\t17 17\t ", 0, ""},
      {"300: 27 17 17", 0, ""},  // a label is a number, never checked against the line
      {"1: 27 17", 13, expected_refusal + "the end of the line"},
      {"1: 27 17 17 0", 13, expected_refusal + "\"0\""},
      {"1: 27 17 17 # dark red", 13, expected_refusal + "\"#\""},
      {"x: 27 17 17", 13, expected_refusal + "\"x:\""},
      {"1: $1B 17 17", 13, expected_refusal + "\"$1B\""},
      {"1: -1 17 17", 13, expected_refusal + "\"-1\""},
      {"1:: 27 17 17", 13, expected_refusal + "\":\""},
      {"1: 27 256 17", 106, "line 2: expected a number 0 to 255, found 256"},
      {"", 13, expected_refusal + "a blank line"},
  };
  Palette palette = RandomPalette(3);
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.line);
    CommandRun run;
    run.dir.WriteFile("NEWPAL.TXT", TableWithLine(palette, 1, c.line));
    ASSERT_EQ(run.Run({"build"}), c.status) << run.err.str();
    if (c.status == 0) {
      Palette expected = palette;
      expected[3] = 27, expected[4] = 17, expected[5] = 17;
      EXPECT_EQ(run.dir.ReadFile("NEWPAL.LMP"), AsBytes(expected));
      EXPECT_EQ(run.err.str(), "");
    } else {
      EXPECT_EQ(run.ErrorLine(),
                "quakepal: NEWPAL.TXT: " + c.error + " (error " + std::to_string(c.status) + ")");
      EXPECT_FALSE(run.dir.Exists("NEWPAL.LMP"));
    }
    // Streamed, the same line reads the same, or is refused the same.
    EXPECT_EQ(run.Run({"build", "--stream"}), c.status) << run.err.str();
  }
}

TEST(TableLines, WhatTheDumpWritesReadsAsTheMenuReadsItAndAwkChangesNothing) {
  std::mt19937 random(19);
  for (int round = 0; round < 30; ++round) {
    // Of any length, labels wrapping past 255; a lump of 256 every third round.
    const std::size_t colours = round % 3 == 0 ? 256 : random() % 2000;
    std::string lump;
    for (std::size_t i = 0; i < 3 * colours; ++i) lump += static_cast<char>(random() & 0xFF);
    SCOPED_TRACE(std::to_string(colours) + " colours");
    CommandRun run;
    run.dir.WriteFile("PALETTE.LMP", lump);
    ASSERT_EQ(run.Run({"dump", "--stream"}), 0) << run.err.str();
    const std::string table = run.dir.ReadFile("PALETTE.TXT");
    EXPECT_EQ(test::ReadTableBuffered(InputFile::FromBytes(table)).bytes, lump) << "the menu";
    EXPECT_EQ(test::ReadTableCharByChar(table).bytes, lump) << "the menu, by its rules alone";
    run.dir.WriteFile("NEWPAL.TXT", table);
    ASSERT_EQ(run.Run({"build", "--stream"}), 0) << run.err.str();
    EXPECT_EQ(run.dir.ReadFile("NEWPAL.LMP"), lump) << "the command line";
    // awk's single blanks: the command line reads the same colours, where
    // the menu's four label characters take a digit of colours 0 to 9.
    run.dir.WriteFile("NEWPAL.TXT", AsAwkRebuildsIt(table));
    ASSERT_EQ(run.Run({"build", "--stream"}), 0) << run.err.str();
    EXPECT_EQ(run.dir.ReadFile("NEWPAL.LMP"), lump) << "awk's lines";
    if (colours == 256) {
      ASSERT_EQ(run.Run({"build"}), 0) << run.err.str();
      EXPECT_EQ(run.dir.ReadFile("NEWPAL.LMP"), lump);
      EXPECT_NE(test::ReadTableCharByChar(AsAwkRebuildsIt(table)).bytes, lump);
    }
  }
}

TEST(BuildCommand, APaletteIsTwoHundredAndFiftySixColours) {
  const Palette palette = RandomPalette(4);
  const std::string table = WriteTable(palette);
  const std::string short_table = table.substr(0, 255 * kTableLineLength);
  const std::string long_table = table + table.substr(0, kTableLineLength);
  struct Case {
    std::vector<std::string> args;
    std::string table;
    int status;
    std::string lump;  // the result, or else
    std::string err;   // standard error
  } cases[] = {
      {{"build"}, table, 0, AsBytes(palette), ""},
      {{"build"},
       short_table,
       13,
       "",
       "quakepal: NEWPAL.TXT: the table has 255 colours; a palette has 256 (--fill makes the rest "
       "black, --stream writes any number) (error 13)\n"},
      {{"build", "--fill"},
       long_table,
       13,
       "",
       "quakepal: NEWPAL.TXT: the table has 257 colours; a palette has 256 (--stream writes any "
       "number) (error 13)\n"},
      {{"build", "--fill"},
       short_table,
       0,
       AsBytes(palette).substr(0, 765) + std::string(3, '\0'),
       "quakepal: NEWPAL.TXT: 255 colours read; colour 255 is black\n"},
      {{"build", "--stream"}, short_table, 0, AsBytes(palette).substr(0, 765), ""},
      {{"build", "--stream"}, long_table, 0, AsBytes(palette) + AsBytes(palette).substr(0, 3), ""},
      {{"build", "--fill"},
       "12 34 56\n",
       0,
       "\x0c\x22\x38" + std::string(765, '\0'),
       "quakepal: NEWPAL.TXT: 1 colour read; colours 1 to 255 are black\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back() + ", " + std::to_string(c.table.size()) + " bytes");
    CommandRun run;
    run.dir.WriteFile("NEWPAL.TXT", c.table);
    run.dir.WriteFile("NEWPAL.LMP", "yesterday's");
    EXPECT_EQ(run.Run(c.args), c.status);
    EXPECT_EQ(run.err.str(), c.err);
    EXPECT_EQ(run.dir.ReadFile("NEWPAL.LMP"), c.status == 0 ? c.lump : "yesterday's");
    EXPECT_EQ(run.dir.List(), (std::vector<std::string>{"NEWPAL.LMP", "NEWPAL.TXT"}));
  }
}

std::string Inverted(const Palette& palette) {
  std::string bytes = AsBytes(palette);
  for (char& c : bytes) c = static_cast<char>(255 - static_cast<unsigned char>(c));
  return bytes;
}

Palette PaletteOf(const std::string& bytes) {
  Palette palette;
  std::copy(bytes.begin(), bytes.end(), palette.begin());
  return palette;
}

TEST(AnyPaletteIn, EachSubcommandReadsThePaletteAndWritesTheResultsFormat) {
  const Palette palette = RandomPalette(5);
  const Palette negative = PaletteOf(Inverted(palette));
  const std::string pak = test::PakBuilder()
                              .Add("gfx/colormap.lmp", std::string(16384, '\x01'))
                              .Add("gfx/palette.lmp", AsBytes(palette))
                              .Build();
  struct Case {
    std::string input_name;
    std::string input;
    std::vector<std::string> args;  // before the input and the result
    std::string result_name;
    std::string result;
  } cases[] = {
      {"pak0.pak", pak, {"invert"}, "x.lmp", Inverted(palette)},
      {"pak0.pak", pak, {"dump"}, "x.txt", WriteTable(palette)},
      {"q.gpl", WriteGimp(palette, "Quake"), {"invert"}, "neg.gpl", WriteGimp(negative, "Quake")},
      {"q.gpl", WriteGimp(palette, "Quake"), {"invert"}, "neg", WriteGimp(negative, "Quake")},
      {"q.gpl", WriteGimp(palette, "Quake"), {"invert"}, "neg.hex", WriteHex(negative)},
      {"raw.pal", AsBytes(palette), {"invert"}, "neg.lmp", Inverted(palette)},
      {"q.txt", WriteTable(palette), {"multiply", "0"}, "black.act", std::string(768, '\0')},
      {"j.pal", WriteJasc(palette), {"invert"}, "neg.pal", WriteJasc(negative)},
      {"j.pal", WriteJasc(palette), {"add", "--stream", "0"}, "same.pal", WriteJasc(palette)},
      {"data", WriteHex(palette), {"invert", "--from=hex"}, "neg.lmp", Inverted(palette)},
      {"q.pcx", WritePcx(palette, 2), {"invert"}, "neg.pcx", WritePcx(negative, 16)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.input_name + " " + c.result_name);
    CommandRun run;
    run.dir.WriteFile(c.input_name, c.input);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {c.input_name, c.result_name});
    ASSERT_EQ(run.Run(args), 0) << run.err.str();
    EXPECT_EQ(run.err.str(), "");
    EXPECT_TRUE(run.dir.ReadFile(c.result_name) == c.result);
    EXPECT_EQ(run.dir.ReadFile(c.input_name), c.input);
  }
  // A PNG in, a PNG out, where the build has them.
  if (!PngSupported()) return;
  CommandRun run;
  run.dir.WriteFile("q.png", WritePng(palette, 4));
  ASSERT_EQ(run.Run({"invert", "q.png", "neg.png"}), 0) << run.err.str();
  EXPECT_EQ(ReadPng(run.dir.ReadFile("neg.png")).palette, negative);
}

// A 256 x 256 PCX of one index, 0, over `palette`: flat blocks, as a
// texture of one colour or pixel art scaled up has, and no swatch.
std::string FlatPcx(const Palette& palette) {
  std::string pcx = WritePcx(palette, 16).substr(0, 128);
  for (int row = 0; row < 256; ++row) {
    for (int run : {63, 63, 63, 63, 4}) pcx += {static_cast<char>(0xC0 + run), '\0'};
  }
  return pcx + '\x0c' + AsBytes(palette);
}

TEST(PicturesIn, AnIndexedPictureGivesItsOwnPaletteAndItsSquaresOnlyWhenAsked) {
  const Palette palette = RandomPalette(6);
  CommandRun run;
  run.dir.WriteFile("flat.pcx", FlatPcx(palette));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"dump", "flat.pcx", "out.txt"},
        std::vector<std::string>{"convert", "--from=pcx", "flat.pcx", "out.txt"}}) {
    ASSERT_EQ(run.Run(args), 0) << run.err.str();
    EXPECT_EQ(run.dir.ReadFile("out.txt"), WriteTable(palette));
  }
  Palette first_everywhere;
  for (int i = 0; i < kPaletteColours; ++i)
    std::copy_n(palette.begin(), 3, &first_everywhere[3 * i]);
  ASSERT_EQ(run.Run({"convert", "--squares", "flat.pcx", "out.lmp"}), 0) << run.err.str();
  EXPECT_EQ(run.dir.ReadFile("out.lmp"), AsBytes(first_everywhere));
  // Our own swatch reads back either way.
  std::vector<std::string> extensions = {".pcx"};
  if (PngSupported()) extensions.push_back(".png");
  for (const std::string& extension : extensions) {
    run.dir.WriteFile("swatch" + extension,
                      WritePaletteAs(*FormatNamed(extension.substr(1)), palette, {.scale = 3}));
    for (const char* how : {"--from=", "--squares"}) {
      const std::string option = how == std::string("--from=") ? how + extension.substr(1) : how;
      ASSERT_EQ(run.Run({"invert", option, "swatch" + extension, "neg.lmp"}), 0) << run.err.str();
      EXPECT_EQ(run.dir.ReadFile("neg.lmp"), Inverted(palette)) << extension << " " << option;
    }
  }
  // Squares asked of a picture that has none are refused, saying so.
  run.dir.WriteFile("not.pcx", FlatPcx(palette).replace(130, 1, "\x05"));
  EXPECT_EQ(run.Run({"invert", "--squares", "not.pcx", "neg.lmp"}), kInvalidData);
}

}  // namespace
}  // namespace qp
