// What a build script relies on from the subcommands: a table edited by
// hand or by awk reads as its numbers say, a palette is 256 colours unless
// asked otherwise, every input is read as the palette it is, and a
// picture gives the palette it holds.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "palette/formats/codecs.h"
#include "palette/formats/colormap.h"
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
  // Builds the whole 256-line table and swaps in one line, so a refusal can only come from that
  // line. The caller passes `line` without a line end. An index outside 0 to 255 replaces nothing.
  std::string table;
  const std::string written = WriteTable(palette);
  for (int i = 0; i < kPaletteColours; ++i) {
    // Cutting at multiples of kTableLineLength works because the dump pads each number, so every
    // written line has the same length, its "\r\n" included.
    table += i == index ? line + "\r\n" : written.substr(i * kTableLineLength, kTableLineLength);
  }
  return table;
}

// awk '{ $1 = $1; print }': every line rebuilt with single blanks.
std::string AsAwkRebuildsIt(const std::string& table) {
  std::string out;
  std::size_t at = 0;
  while (at < table.size()) {
    // Each line of the input, the last one too, must end in "\r\n". Otherwise `end` is npos, `end
    // + 2` wraps round to 1 and the loop starts over near the top of the table.
    const std::size_t end = table.find("\r\n", at);
    std::string line = table.substr(at, end - at), rebuilt;
    for (std::size_t i = 0; i < line.size();) {
      if (line[i] == ' ') {
        ++i;
        continue;
      }
      // The last field has no blank after it, so find gives npos and the length of the line stands
      // in. "  7:  27  17  17" becomes "7: 27 17 17".
      const std::size_t stop = std::min(line.find(' ', i), line.size());
      rebuilt += (rebuilt.empty() ? "" : " ") + line.substr(i, stop - i);
      i = stop;
    }
    // The line goes out with a bare "\n", so the reader meets another line end as well as other
    // blanks.
    out += rebuilt + "\n";
    at = end + 2;
  }
  return out;
}

// One spelling of a table line and what the build must make of it. `error` leaves out the closing
// " (error N)", which the test adds from `status`.
struct LineCase {
  std::string line;   // colour 1's line
  int status;         // 0: read as (27, 17, 17)
  std::string error;  // the failure line's words after "NEWPAL.TXT: "
};

TEST(TableLines, ALineIsALabelOrNoneAndThreeNumbersWithBlanksFree) {
  const std::string expected_refusal =
      "line 2: expected a colour: three numbers 0 to 255, after a label such as \"7:\" or none, "
      "found ";
  // A number that is well formed but too large has its own status, 106, and its own message; what
  // is not a plain number, "-1" and "$1B" included, is a 13. In "1:: 27 17 17" the first colon
  // ends the label, so it is the second that is reported.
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
    // A new directory for each case: a refused build leaves an existing result alone, so the
    // NEWPAL.LMP of an accepted line would spoil the check that a refused one writes none.
    CommandRun run;
    run.dir.WriteFile("NEWPAL.TXT", TableWithLine(palette, 1, c.line));
    ASSERT_EQ(run.Run({"build"}), c.status) << run.err.str();
    if (c.status == 0) {
      Palette expected = palette;
      // Colour 1 is bytes 3 to 5 of the lump. The label has no say in where a colour goes: "300:
      // 27 17 17" fills the same three bytes.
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

// A streamed table far longer than one read names the line it is refused
// at, whichever line ends came before it and whether the fast scan or the
// line rule read them.
TEST(TableLines, AStreamedRefusalNamesItsLineFarIntoTheTable) {
  // 40,000 colours of three equal bytes, a line each. The line edited by hand is therefore 40001
  // and the one with the "x" 40002, which is the number the refusal must give.
  const std::string dumped_lump(3 * 40000, '\x07');
  for (const std::string_view line_end : {"\r\n", "\n", "\r"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(line_end)));
    std::string table = test::DumpedTable(dumped_lump, line_end);
    table += "27 17 17";  // a line edited by hand, read by the line rule
    table += line_end;
    table += "  1: 27 x 17";
    table += line_end;
    CommandRun run;
    run.dir.WriteFile("NEWPAL.TXT", table);
    ASSERT_EQ(run.Run({"build", "--stream"}), 13);
    // The streamed build gives the same status as the whole-table build, but its message only
    // places the line and does not say what was found there.
    EXPECT_EQ(run.ErrorLine(),
              "quakepal: NEWPAL.TXT: line 40002: not a line of the table (error 13)");
    EXPECT_FALSE(run.dir.Exists("NEWPAL.LMP"));
  }
}

TEST(TableLines, WhatTheDumpWritesReadsAsTheMenuReadsItAndAwkChangesNothing) {
  std::mt19937 random(19);
  for (int round = 0; round < 30; ++round) {
    // Of any length, labels wrapping past 255; a lump of 256 every third round.
    const std::size_t colours = round % 3 == 0 ? 256 : random() % 2000;
    std::string lump;
    // All 256 byte values can occur, so numbers of one, two and three digits are mixed within the
    // lines.
    for (std::size_t i = 0; i < 3 * colours; ++i) lump += static_cast<char>(random() & 0xFF);
    SCOPED_TRACE(std::to_string(colours) + " colours");
    CommandRun run;
    run.dir.WriteFile("PALETTE.LMP", lump);
    // With no names given, dump reads PALETTE.LMP and writes PALETTE.TXT, and build reads
    // NEWPAL.TXT and writes NEWPAL.LMP. The table is therefore copied from one name to the other
    // below.
    ASSERT_EQ(run.Run({"dump", "--stream"}), 0) << run.err.str();
    const std::string table = run.dir.ReadFile("PALETTE.TXT");
    // Two readers of the menu's format must agree with the lump, one going through a buffer and
    // one character by character, so a slip in the buffering shows up apart from a slip in the
    // rules.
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
    // Only a table of exactly 256 colours gets through build without --stream, so the plain
    // command is tried in those rounds alone.
    if (colours == 256) {
      ASSERT_EQ(run.Run({"build"}), 0) << run.err.str();
      EXPECT_EQ(run.dir.ReadFile("NEWPAL.LMP"), lump);
      // Shows that the rebuilt table is a real test. In "7: 27 17 17" the menu skips the four
      // characters "7: 2" as the label and reads 7 where the command line reads 27.
      EXPECT_NE(test::ReadTableCharByChar(AsAwkRebuildsIt(table)).bytes, lump);
    }
  }
}

// The scan of written lines is a shortcut: whatever the text, the reader
// with it reads what the reader alone reads, the same failure included.
TEST(TableLines, TheScanOfWrittenLinesChangesNothing) {
  std::mt19937 random(23);
  // Parts of written lines, the three line ends, stray blanks, a number out of range, a Ctrl-Z and
  // a byte order mark. There are 17 of them, and the `% 17` below must change with the list.
  const std::string pieces[] = {"  7:", " 255", "   0", " 17", "\r\n",        "\n",
                                "\r",   " ",    "\t",   "1:",  "x",           "256",
                                "\x1a", "12:",  "  ",   "0",   "\xEF\xBB\xBF"};
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int lines = static_cast<int>(random() % 40);
    for (int i = 0; i < lines; ++i) {
      // Mostly the dump's lines, now and then a piece of another.
      if (random() % 4 != 0) {
        // One random line of a random palette's table. The 18 is the length of a written line with
        // its "\r\n": four characters of label, three numbers of four characters each, and two for
        // the line end.
        text += WriteTable(RandomPalette(random())).substr(18 * (random() % 256), 18);
      } else {
        // Up to five pieces, or none, and not always a line end among them, so the next written
        // line may continue a broken one. That is where a scan for whole lines could start in the
        // wrong place.
        for (int k = static_cast<int>(random() % 6); k > 0; --k) text += pieces[random() % 17];
      }
    }
    ASSERT_EQ(test::ReadTableLinesBuffered(InputFile::FromBytes(text)),
              test::ReadTableLinesOneByOne(text))
        << testing::PrintToString(text);
  }
}

TEST(BuildCommand, APaletteIsTwoHundredAndFiftySixColours) {
  const Palette palette = RandomPalette(4);
  const std::string table = WriteTable(palette);
  // One colour short of a palette here, one colour over in the next table: the nearest counts on
  // either side of 256.
  const std::string short_table = table.substr(0, 255 * kTableLineLength);
  const std::string long_table = table + table.substr(0, kTableLineLength);
  // --fill only adds black, so it does not help a table of 257 colours, and the message for that
  // one no longer offers it. --stream takes either count and writes just what it read: 255 colours
  // give 765 bytes. A filled palette still succeeds, but standard error says which colours were
  // made up.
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
    // An older result is in place before each run, so the checks below can tell a refused build
    // that leaves it alone from one that empties or removes it.
    run.dir.WriteFile("NEWPAL.LMP", "yesterday's");
    EXPECT_EQ(run.Run(c.args), c.status);
    EXPECT_EQ(run.err.str(), c.err);
    EXPECT_EQ(run.dir.ReadFile("NEWPAL.LMP"), c.status == 0 ? c.lump : "yesterday's");
    // The listing also catches a temporary file left behind, after a success or a refusal.
    EXPECT_EQ(run.dir.List(), (std::vector<std::string>{"NEWPAL.LMP", "NEWPAL.TXT"}));
  }
}

// Works out the expected negative without the command under test: each byte v becomes 255 - v, so
// 200 becomes 55.
std::string Inverted(const Palette& palette) {
  std::string bytes = AsBytes(palette);
  for (char& c : bytes) c = static_cast<char>(255 - static_cast<unsigned char>(c));
  return bytes;
}

// `bytes` may hold no more than a palette does, 768, as std::copy does not check the room at its
// destination.
Palette PaletteOf(const std::string& bytes) {
  Palette palette;
  std::copy(bytes.begin(), bytes.end(), palette.begin());
  return palette;
}

TEST(AnyPaletteIn, EachSubcommandReadsThePaletteAndWritesTheResultsFormat) {
  const Palette palette = RandomPalette(5);
  const Palette negative = PaletteOf(Inverted(palette));
  // The colormap comes first in the pak, so taking the first entry instead of looking for the
  // palette would fail.
  const std::string pak = test::PakBuilder()
                              .Add("gfx/colormap.lmp", std::string(16384, '\x01'))
                              .Add("gfx/palette.lmp", AsBytes(palette))
                              .Build();
  // The result's extension chooses its format, and a name without one, "neg", keeps the input's.
  // Contents count on the way in: "raw.pal" is 768 plain bytes and "j.pal" is JASC text, though
  // both end in .pal. "data" holds hex without an extension and needs --from. A GIMP palette keeps
  // its name, "Quake", through the edit, while a PCX written with squares of 2 comes out with
  // squares of 16.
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
    // Compared inside EXPECT_TRUE, so a mismatch does not print two binary files.
    EXPECT_TRUE(run.dir.ReadFile(c.result_name) == c.result);
    EXPECT_EQ(run.dir.ReadFile(c.input_name), c.input);
  }
  // A PNG in, a PNG out, where the build has them.
  if (!PngSupported()) return;
  CommandRun run;
  run.dir.WriteFile("q.png", WritePng(palette, 4));
  ASSERT_EQ(run.Run({"invert", "q.png", "neg.png"}), 0) << run.err.str();
  // The PNG is compared by the palette read back from it, not byte for byte.
  EXPECT_EQ(ReadPng(run.dir.ReadFile("neg.png")).palette, negative);
}

// A 256 x 256 PCX of one index, 0, over `palette`: flat blocks, as a
// texture of one colour or pixel art scaled up has, and no swatch.
std::string FlatPcx(const Palette& palette) {
  // Only the 128-byte header is taken from a real swatch. At a scale of 16 its 16 x 16 squares
  // make a picture of 256 x 256, the size the rows below fill.
  std::string pcx = WritePcx(palette, 16).substr(0, 128);
  for (int row = 0; row < 256; ++row) {
    // A PCX run is a byte of 0xC0 plus the count, then the value. The count has six bits, so 63 is
    // the longest run, and a row takes 4 * 63 + 4 = 256 pixels. The braces append both bytes; a
    // string literal would stop at the zero.
    for (int run : {63, 63, 63, 63, 4}) pcx += {static_cast<char>(0xC0 + run), '\0'};
  }
  // A 256-colour PCX ends in the marker byte 0x0C and the 768 bytes of its palette.
  return pcx + '\x0c' + AsBytes(palette);
}

TEST(PicturesIn, AnIndexedPictureGivesItsOwnPaletteAndItsSquaresOnlyWhenAsked) {
  const Palette palette = RandomPalette(6);
  CommandRun run;
  run.dir.WriteFile("flat.pcx", FlatPcx(palette));
  // Both ways of reading must take the palette stored in the file. Sampling the picture would give
  // colour 0 for all 256 entries.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"dump", "flat.pcx", "out.txt"},
        std::vector<std::string>{"convert", "--from=pcx", "flat.pcx", "out.txt"}}) {
    ASSERT_EQ(run.Run(args), 0) << run.err.str();
    EXPECT_EQ(run.dir.ReadFile("out.txt"), WriteTable(palette));
  }
  // Every pixel has index 0, so each of the 256 squares shows colour 0, and --squares must return
  // that colour 256 times.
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
    // "--from=" is completed with the extension less its dot, as in "--from=pcx"; "--squares" is
    // passed as it stands. In our own swatch, square i shows colour i, so both give the same
    // palette.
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

namespace qp {
namespace {

TEST(InfoCheck, AFaultFailsTheBuildANoteDoesNot) {
  const Palette palette = test::RampPalette();
  std::string good = WriteColormap(MakeColormap(palette, {}), 32);
  std::string bad = good, noted = good;
  // A colormap is rows of 256 entries, a row for each light level. Here row 5 sends colour 250,
  // one of the last 32 and so a fullbright, to index 3 instead of itself: a fault.
  bad[5 * 256 + 250] = 3;
  // The opposite change: ordinary colour 17 lands on fullbright index 240 in row 9, which is worth
  // a note and must not fail the check.
  noted[9 * 256 + 17] = static_cast<char>(240);
  CommandRun run;
  run.dir.WriteFile("p.lmp", AsBytes(palette));
  run.dir.WriteFile("good.lmp", good);
  run.dir.WriteFile("bad.lmp", bad);
  run.dir.WriteFile("noted.lmp", noted);
  // Without --check even a faulty colormap gives status 0. With it, one faulty pair among several
  // palettes is enough for 1, and the count covers all of them.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"info", "--check", "p.lmp", "good.lmp"}, 0, ""},
      {{"info", "--check", "p.lmp", "noted.lmp"}, 0, ""},
      {{"info", "p.lmp", "bad.lmp"}, 0, ""},
      {{"info", "--check", "p.lmp", "bad.lmp"}, 1, "quakepal: info --check: 1 fault found\n"},
      // Several palettes, each with the colormap after it, or none.
      {{"info", "--check", "p.lmp", "good.lmp", "p.lmp", "p.lmp", "bad.lmp"},
       1,
       "quakepal: info --check: 1 fault found\n"},
      {{"info", "--check", "--strict", "p.lmp"}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    EXPECT_EQ(run.Run(c.args), c.status);
    EXPECT_EQ(run.err.str(), c.err);
  }
  ASSERT_EQ(run.Run({"info", "p.lmp", "noted.lmp", "p.lmp", "bad.lmp"}), 0);
  const std::string out = run.out.str();
  // The community generator's own bright rows shade some colours onto
  // fullbrights' indices already: how many is the note's, one more here.
  EXPECT_NE(out.find(" entries shade an ordinary colour onto a fullbright's index "
                     "(that colour at that light only; the game's own tools allowed it)\n"),
            std::string::npos)
      << out;
  // A note must not be worded as a fault.
  EXPECT_EQ(out.find("(it would glow)"), std::string::npos);
  EXPECT_NE(out.find("\n  colormap: 1 fullbright is not its own colour in every row (1 entry): it "
                     "would be shaded, dim in the dark (colour 250)\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\n  colormap: 1 of 16384 entries differs from the one the community "
                     "generator (32 fullbrights) makes"),
            std::string::npos);

  // A warning fails only a strict check.
  Palette red_first = palette;
  // Colour 0 is expected to be black, so some red in it draws a warning.
  red_first[0] = 200;
  run.dir.WriteFile("red.lmp", AsBytes(red_first));
  EXPECT_EQ(run.Run({"info", "--check", "red.lmp"}), 0);
  EXPECT_EQ(run.Run({"info", "--check", "--strict", "red.lmp"}), 1);
  EXPECT_EQ(run.err.str(), "quakepal: info --check: 1 fault or warning found\n");
}

TEST(InfoCheck, JsonGivesEveryFindingWithItsKindIndicesAndFigures) {
  const Palette palette = test::RampPalette();
  std::string bad = WriteColormap(MakeColormap(palette, {}), 32);
  // The same fullbright is wrong in two rows. That is one fault with two entries, so "entries" is
  // 2 while "fullbrights" and "faults" stay 1.
  bad[5 * 256 + 250] = 3;
  bad[6 * 256 + 250] = 3;
  CommandRun run;
  run.dir.WriteFile("p.gpl", WriteGimp(palette, "x"));
  run.dir.WriteFile("bad.lmp", bad);
  run.dir.WriteFile("few.hex", "000000\nffffff\n");
  // bad.lmp goes with the palette before it, while few.hex is a palette with no colormap, reported
  // as null. The status of 1 comes from the fault; the warning about the 254 filled colours would
  // not cause it without --strict.
  ASSERT_EQ(run.Run({"info", "--json", "--check", "p.gpl", "bad.lmp", "few.hex"}), 1);
  const std::string json = run.out.str();
  // Each fragment is looked for on its own, so other findings may come between them. The last is
  // told from a palette's own counts by its smaller indent: it holds the totals.
  for (const char* expected : {
           "{\n  \"palettes\": [\n    {\n      \"name\": \"p.gpl\",\n      \"format\": \"gpl\",\n"
           "      \"colormap\": \"bad.lmp\",\n      \"faults\": 1,\n",
           "{\"kind\": \"fullbright-shaded\", \"severity\": \"fault\", \"indices\": [250], "
           "\"figures\": {\"entries\": 2, \"fullbrights\": 1}, \"text\": \"colormap: 1 fullbright "
           "is not its own colour in every row (2 entries): it would be shaded, dim in the dark "
           "(colour 250)\"}",
           "{\"kind\": \"colour-0\", \"severity\": \"pass\", \"indices\": [0], \"figures\": "
           "{\"red\": 0, \"green\": 0, \"blue\": 0}, \"text\": \"colour 0: (0, 0, 0), black\"}",
           "\"name\": \"few.hex\",\n      \"format\": \"hex\",\n      \"colormap\": null,\n",
           "{\"kind\": \"filled-with-black\", \"severity\": \"warning\", \"indices\": [2, 3, 4,",
           "\"figures\": {\"colours_read\": 2}, \"text\": \"2 colours read; colours 2 to 255 are "
           "black\"}",
           "\n  ],\n  \"faults\": 1,\n  \"warnings\": ",
       }) {
    EXPECT_NE(json.find(expected), std::string::npos) << expected << "\n" << json;
  }
}

TEST(DiffCommand, ListsEachDifferenceWithBothColoursAndTheDistanceAsCmpWould) {
  const Palette palette = RandomPalette(8);
  Palette other = palette;
  // Flipping low bits keeps the byte in range, but ^ 3 changes it by 3 only where its two low bits
  // are equal, and by 1 otherwise (4 becomes 7, 5 becomes 6). The distance of 3.0 below therefore
  // depends on the palette of seed 8. ^ 4 flips a single bit and always changes the value by 4.
  other[3 * 12] = static_cast<std::uint8_t>(palette[3 * 12] ^ 3);
  other[3 * 200 + 2] = static_cast<std::uint8_t>(palette[3 * 200 + 2] ^ 4);
  CommandRun run;
  run.dir.WriteFile("a.lmp", AsBytes(palette));
  run.dir.WriteFile("a.gpl", WriteGimp(palette, "a"));
  run.dir.WriteFile("pak0.pak", test::PakBuilder().Add("gfx/palette.lmp", AsBytes(other)).Build());
  // A raw lump and a GIMP file of the same colours do not differ: the comparison is of colours,
  // not of bytes, and equality prints nothing.
  EXPECT_EQ(run.Run({"diff", "a.lmp", "a.gpl"}), 0);
  EXPECT_EQ(run.out.str(), "");
  EXPECT_EQ(run.Run({"diff", "a.gpl", "pak0.pak"}), 1);
  const auto colour = [](const Palette& p, int i) {
    return "(" + std::to_string(p[3 * i]) + ", " + std::to_string(p[3 * i + 1]) + ", " +
           std::to_string(p[3 * i + 2]) + ")";
  };
  // The pak is named in the summary with the entry the palette came from, although the command
  // gave only the pak.
  EXPECT_EQ(run.out.str(), "colour 12: " + colour(palette, 12) + " / " + colour(other, 12) +
                               ", distance 3.0\ncolour 200: " + colour(palette, 200) + " / " +
                               colour(other, 200) +
                               ", distance 4.0\na.gpl and pak0.pak:gfx/palette.lmp: 2 of 256 "
                               "colours differ\n");
  EXPECT_EQ(run.err.str(), "");
  EXPECT_EQ(run.Run({"diff", "--quiet", "a.lmp", "pak0.pak:gfx/palette.lmp"}), 1);
  EXPECT_EQ(run.out.str(), "");
  // Trouble is a DOS error, as cmp's is 2: never 1.
  EXPECT_EQ(run.Run({"diff", "a.lmp", "missing.lmp"}), kFileNotFound);
}

TEST(EditorsFiles, AByteOrderMarkAndATrailingCtrlZAreTheEditorsNotColours) {
  const Palette palette = RandomPalette(9);
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"bom.pal", bom + WriteJasc(palette)},
      {"z.pal", WriteJasc(palette) + "\x1a"},
      {"bom-z.pal", bom + WriteJasc(palette) + "\x1a\x1a"},
      {"bom.hex", bom + WriteHex(palette)},
      {"z.hex", WriteHex(palette) + "\x1a"},
      {"bom.gpl", bom + WriteGimp(palette, "x")},
      {"bom.txt", bom + WriteTable(palette)},
  };
  for (const Case& c : cases) {
    CommandRun run;
    run.dir.WriteFile(c.name, c.bytes);
    // Named without an extension too: the signature after the mark tells.
    run.dir.WriteFile("noname", c.bytes);
    for (const char* name : {c.name, "noname"}) {
      // JASC and GIMP files open with a signature line that identifies them without an extension.
      // Hex and the dump's table have none, so those are tried under their own names only.
      if (std::string(name) == "noname" && std::string(c.name).ends_with(".hex")) continue;
      if (std::string(name) == "noname" && std::string(c.name).ends_with(".txt")) continue;
      ASSERT_EQ(run.Run({"convert", name, "out.lmp"}), 0) << c.name << ": " << run.err.str();
      EXPECT_EQ(run.dir.ReadFile("out.lmp"), AsBytes(palette)) << c.name;
      EXPECT_EQ(run.err.str(), "") << c.name;
    }
  }
}

}  // namespace
}  // namespace qp
