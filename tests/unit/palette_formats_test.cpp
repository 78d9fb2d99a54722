// The palette file formats: every writer's output reads back as the same
// palette, the written forms are the ones the owning tools expect, and the
// readers take each format's odd but valid files and refuse broken ones
// naming the line or byte.

#include "palette/formats/formats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "palette/formats/codecs.h"
#include "support/palettes.h"

#if defined(QP_HAVE_PNG)
#include <zlib.h>
#endif

namespace qp {
namespace {

using test::AsBytes;
using test::RandomPalette;

// Tests the palette readers and writers from both sides: palettes are written and read back, and
// files built byte by byte are fed to the readers. The tables of odd and broken files turn each
// file into a test of its own. A reader hands back a palette with a warning, or throws a Failure
// whose code and message are compared. Several swatch pictures store their palette in reversed
// order, so that reading by squares and reading the stored palette give different answers. The
// tests on hand-made PNG files need zlib and QP_HAVE_PNG; without it one test checks the refusal
// instead.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  // Each int keeps only its low byte, so the caller has to split a number of two bytes: 257 passed
  // whole would give 1.
  for (int v : values) out += static_cast<char>(v);
  return out;
}

std::string Repeat(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

bool NeedsPng(PaletteFormat format) { return format == PaletteFormat::kPng && !PngSupported(); }

// ---------------------------------------------------------------- round trips

class RoundTripTest : public testing::TestWithParam<PaletteFormat> {};

TEST_P(RoundTripTest, RandomPalettesReadBackUnchanged) {
  if (NeedsPng(GetParam())) GTEST_SKIP() << "this build has no PNG support";
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    const Palette palette = RandomPalette(seed);
    const std::string written = WritePaletteAs(GetParam(), palette);
    const ReadPalette read = ReadPaletteAs(GetParam(), written);
    EXPECT_EQ(read.palette, palette) << "seed " << seed;
    EXPECT_EQ(read.warning, "");
    // What is written is recognised as itself.
    if (const auto by_signature = FormatBySignature(written)) {
      // Formats without a signature give no value and pass; the check only forbids that one
      // format's output is taken for another.
      EXPECT_EQ(*by_signature, GetParam());
    }
  }
}

TEST_P(RoundTripTest, ExtremeComponentsReadBackUnchanged) {
  if (NeedsPng(GetParam())) GTEST_SKIP() << "this build has no PNG support";
  Palette palette;
  for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = (i / 3) % 2 ? 255 : 0;
  palette[3] = 0xC0;  // a byte PCX must escape
  EXPECT_EQ(ReadPaletteAs(GetParam(), WritePaletteAs(GetParam(), palette)).palette, palette);
}

// The last argument names each test after its format. GoogleTest wants these names unique and made
// of letters, digits or underscores, which binds the names in FactsOf.
INSTANTIATE_TEST_SUITE_P(EveryFormat, RoundTripTest,
                         testing::Values(PaletteFormat::kLump, PaletteFormat::kTable,
                                         PaletteFormat::kAct, PaletteFormat::kJasc,
                                         PaletteFormat::kRiff, PaletteFormat::kGimp,
                                         PaletteFormat::kHex, PaletteFormat::kPng,
                                         PaletteFormat::kPcx),
                         [](const auto& info) { return std::string(FactsOf(info.param).name); });

TEST(SwatchTest, EveryScaleReadsBackAndOutsideScalesAreRefused) {
  const Palette palette = RandomPalette(9);
  // 64 is the largest scale taken. Its swatch is 16 x 64 = 1024 pixels wide, so the sizes in the
  // header no longer fit in one byte, which scales 1 and 3 would not show.
  for (int scale : {1, 3, 64}) {
    EXPECT_EQ(ReadPcx(WritePcx(palette, scale)).palette, palette) << scale;
    if (PngSupported()) {
      EXPECT_EQ(ReadPng(WritePng(palette, scale)).palette, palette) << scale;
    }
  }
  for (int scale : {0, 65, -1}) {
    try {
      WritePcx(palette, scale);
      ADD_FAILURE() << "scale " << scale << " accepted";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.code(), kInvalidNumber);
      EXPECT_NE(failure.message().find("scale"), std::string::npos);
    }
  }
}

// ---------------------------------------------------------------- written forms

Palette FirstColours() {
  // Value initialisation makes every byte 0, so colours 3 to 255 stay black. The numbers set below
  // have one, two and three decimal digits, which shows the padding, and the third colour is
  // abcdef in hexadecimal, which shows letter case and byte order.
  Palette palette{};
  const int firsts[] = {0, 0, 0, 1, 22, 255, 171, 205, 239};
  for (int i = 0; i < 9; ++i) palette[i] = static_cast<std::uint8_t>(firsts[i]);
  return palette;
}

TEST(WrittenFormTest, TextFormatsStartAsTheirToolsWriteThem) {
  const Palette palette = FirstColours();
  EXPECT_TRUE(
      WriteJasc(palette).starts_with("JASC-PAL\r\n0100\r\n256\r\n0 0 0\r\n1 22 255\r\n"
                                     "171 205 239\r\n0 0 0\r\n"));
  EXPECT_TRUE(WriteGimp(palette, "Quake")
                  .starts_with("GIMP Palette\nName: Quake\nColumns: 16\n#\n  0   0   0\tIndex 0\n  "
                               "1  22 255\tIndex 1\n"));
  // CR and LF each become a space, hence the two spaces. A line break kept in the name would put
  // the rest of it on a header line of its own.
  EXPECT_TRUE(WriteGimp(palette, "two\r\nlines").starts_with("GIMP Palette\nName: two  lines\n"));
  EXPECT_TRUE(WriteHex(palette).starts_with("000000\n0116ff\nabcdef\n000000\n"));
  EXPECT_TRUE(WriteTable(palette).starts_with("  0:   0   0   0\r\n  1:   1  22 255\r\n"));
  // The header is 10 + 6 + 5 = 21 bytes with its CR LF ends. The three known colours take 7, 10
  // and 13 bytes and the 253 black ones 7 each, 1822 in all.
  EXPECT_EQ(WriteJasc(palette).size(), 21 + 7 + 10 + 13 + 253 * 7);
  // A table line has a fixed width: 4 for the label, 3 x 4 for the numbers and 2 for CR LF make
  // 18.
  EXPECT_EQ(WriteTable(palette).size(), 256u * 18);
}

TEST(WrittenFormTest, BinaryFormatsHaveTheirSizesAndHeaders) {
  const Palette palette = FirstColours();
  EXPECT_EQ(WriteLump(palette), AsBytes(palette));
  EXPECT_EQ(WriteAct(palette), AsBytes(palette));
  const std::string riff = WriteRiff(palette);
  // 12 bytes of RIFF header, 8 of chunk header, 4 for version and count and 256 x 4 for the
  // colours make 1048. ASSERT ends the test on a wrong size, before the pieces below are cut out.
  ASSERT_EQ(riff.size(), 1048u);
  // Numbers are little-endian. The RIFF size 0x0410 is 1040, the file without its first 8 bytes;
  // the chunk size 0x0404 is 1028, that is 4 + 256 x 4; then come version 0x0300 and the count
  // 0x0100, or 256.
  EXPECT_EQ(riff.substr(0, 24),
            Bytes({'R', 'I', 'F', 'F', 0x10, 0x04, 0, 0, 'P',  'A',  'L',  ' ',
                   'd', 'a', 't', 'a', 0x04, 0x04, 0, 0, 0x00, 0x03, 0x00, 0x01}));
  EXPECT_EQ(riff.substr(24, 8), Bytes({0, 0, 0, 0, 1, 22, 255, 0}));
  const std::string pcx = WritePcx(palette, 1);
  EXPECT_EQ(pcx.substr(0, 4), Bytes({0x0A, 5, 1, 8}));
  // The header holds the largest coordinates, not the sizes, so 16 pixels are stored as 15.
  EXPECT_EQ(pcx.substr(8, 4), Bytes({15, 0, 15, 0}));  // 16 x 16 pixels
  EXPECT_EQ(pcx.substr(pcx.size() - 769), "\x0C" + AsBytes(palette));
}

// ---------------------------------------------------------------- odd but valid files

struct ReadCase {
  const char* what;
  PaletteFormat format;
  std::string bytes;
  std::vector<Rgb> colours;  // the first colours expected
  // When true, `colours` has to list every colour of the file, since the expected warning and the
  // start of the black part are both computed from its size. When false it may be just the first
  // few.
  bool filled;               // fewer than 256: black after, and a warning
};

// GoogleTest finds this overload by the argument's type, so it has to stay in the same namespace
// as the struct. It prints the title instead of the raw bytes of the case.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.what; }

class ReadCaseTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadCaseTest, ReadsTheColours) {
  const ReadCase& c = GetParam();
  const ReadPalette read = ReadPaletteAs(c.format, c.bytes);
  for (std::size_t i = 0; i < c.colours.size(); ++i) {
    EXPECT_EQ(ColourOf(read.palette, int(i)), c.colours[i]) << "colour " << i;
  }
  if (c.filled) {
    EXPECT_EQ(read.warning, std::to_string(c.colours.size()) + " colours read; colours " +
                                std::to_string(c.colours.size()) + " to 255 are black");
    for (std::size_t i = 3 * c.colours.size(); i < read.palette.size(); ++i) {
      EXPECT_EQ(read.palette[i], 0) << "byte " << i;
    }
  } else {
    EXPECT_EQ(read.warning, "");
  }
}

const Rgb kA{1, 22, 255}, kB{171, 205, 239}, kBlack{};

// Builds the 772-byte form: 768 bytes of colours, then the colour count and the transparent index,
// each with its high byte first. A count of 2 becomes 0, 2 and an index of 0xFFFF, meaning none,
// becomes 255, 255. Neither is checked here, so the refusal cases can ask for a count of 257 or an
// index of 300.
std::string Act772(std::uint16_t count, std::uint16_t transparent) {
  std::string act(768, '\0');
  act[0] = 1, act[1] = 22, act[2] = static_cast<char>(255);
  act[3] = static_cast<char>(171), act[4] = static_cast<char>(205), act[5] = static_cast<char>(239);
  return act + Bytes({count >> 8, count & 0xFF, transparent >> 8, transparent & 0xFF});
}

std::string RiffWithChunkBeforeData() {
  // An odd-sized "LIST" chunk (padded to even) before the data.
  std::string riff = "RIFF";
  // The size counts what follows it: 4 for the form, 8 + 3 + 1 for the LIST chunk with its padding
  // and 8 + 4 + 8 for the data chunk, 36 in all.
  riff += Bytes({4 + 8 + 3 + 1 + 8 + 4 + 8, 0, 0, 0});
  // The four-byte form "PAL " and the chunk name LIST run together here. The chunk says 3 bytes,
  // without the padding, so a reader has to round up to 4 before it looks for the next chunk.
  riff += "PAL LIST" + Bytes({3, 0, 0, 0}) + "abc" + Bytes({0});
  // The chunk's 12 bytes are version, count and two colours of four bytes. The fourth byte is 0 in
  // one and 1 in the other and must not change the colour read.
  riff += "data" + Bytes({12, 0, 0, 0, 0x00, 0x03, 2, 0, 1, 22, 255, 0, 171, 205, 239, 0x01});
  return riff;
}

// Makes a bare PCX: a 128-byte header, the pixels as given, the mark 12 and a palette with only
// colour 0 set. The size fields stay 0, so the pixels belong to no real picture; PcxPicture fills
// those fields in for the tests that read pixels.
std::string PcxWithPalette(std::string_view pixels) {
  std::string pcx(128, '\0');
  pcx[0] = 0x0A, pcx[1] = 5, pcx[2] = 1, pcx[3] = 8, pcx[65] = 1;
  Palette palette{};
  palette[0] = 1, palette[1] = 22, palette[2] = 255;
  return pcx + std::string(pixels) + "\x0C" + AsBytes(palette);
}

// Where two colours are expected, the count in the warning shows that blank lines, comments and
// the text after Ctrl-Z were not read as colours. The ACT file with a count of 2 still has 768
// bytes of colours, so the warning has to come from the count and not from the size. Tests are
// named by index because the titles hold spaces and commas, which test names may not.
INSTANTIATE_TEST_SUITE_P(
    OddFiles, ReadCaseTest,
    testing::Values(
        ReadCase{"jasc with CR LF",
                 PaletteFormat::kJasc,
                 "JASC-PAL\r\n0100\r\n2\r\n1 22 255\r\n171 205 239\r\n",
                 {kA, kB},
                 true},
        ReadCase{"jasc with LF and no end on the last line",
                 PaletteFormat::kJasc,
                 "JASC-PAL\n0100\n2\n1 22 255\n171 205 239",
                 {kA, kB},
                 true},
        ReadCase{"jasc with blank lines after the colours",
                 PaletteFormat::kJasc,
                 "JASC-PAL\r\n0100\r\n2\r\n1  22\t255\r\n171 205 239 \r\n\r\n",
                 {kA, kB},
                 true},
        ReadCase{"gimp with name, columns, comments and CR LF",
                 PaletteFormat::kGimp,
                 "GIMP Palette\r\nName: Quake\r\nColumns: 16\r\n#\r\n# a comment\r\n"
                 "  1  22 255\tIndex 0\r\n\r\n171 205 239 pale blue, cold\r\n",
                 {kA, kB},
                 true},
        ReadCase{"gimp without names or a last line end",
                 PaletteFormat::kGimp,
                 "GIMP Palette\n1 22 255\n  171\t205   239",
                 {kA, kB},
                 true},
        ReadCase{"hex with and without #, any case, CR LF",
                 PaletteFormat::kHex,
                 "#0116FF\r\nabcdef\r\n\r\n",
                 {kA, kB},
                 true},
        ReadCase{
            "hex without a last line end", PaletteFormat::kHex, "0116ff\n#ABCDEF", {kA, kB}, true},
        ReadCase{"table line by line: labels of any width or none, blanks free, Ctrl-Z",
                 PaletteFormat::kTable,
                 "  0:   1  22 255\n 1:171 205\t239 \n\x1a garbage",
                 {kA, kB},
                 true},
        ReadCase{"table with CR line ends and trailing blank lines",
                 PaletteFormat::kTable,
                 "  0:   1  22 255\r  1: 171 205 239\r\r\n  \r\n",
                 {kA, kB},
                 true},
        ReadCase{"act of 772 bytes with a count of 2",
                 PaletteFormat::kAct,
                 Act772(2, 0xFFFF),
                 {kA, kB},
                 true},
        ReadCase{"act of 772 bytes with all colours and a transparent index",
                 PaletteFormat::kAct,
                 Act772(256, 255),
                 {kA, kB, kBlack},
                 false},
        ReadCase{"riff with another chunk before the data",
                 PaletteFormat::kRiff,
                 RiffWithChunkBeforeData(),
                 {kA, kB},
                 true},
        ReadCase{"lump of two colours",
                 PaletteFormat::kLump,
                 Bytes({1, 22, 255, 171, 205, 239}),
                 {kA, kB},
                 true},
        ReadCase{"pcx of a picture that is no swatch, whatever its pixels",
                 PaletteFormat::kPcx,
                 PcxWithPalette("\xC3\x01"),
                 {kA, kBlack},
                 false}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// ---------------------------------------------------------------- refusals

struct RefusalCase {
  const char* what;
  PaletteFormat format;
  std::string bytes;
  // The code depends on the format as well as on the mistake: a word in place of a number is
  // kInvalidNumber in GIMP text but kInvalidData in a table.
  int code;
  const char* message;  // the whole message
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.what; }

class RefusalTest : public testing::TestWithParam<RefusalCase> {};

// Lines in the messages count from 1, bytes from 0. A reader that returns at all has failed the
// case, whatever palette it gives.
TEST_P(RefusalTest, SaysWhereAndWhatWasExpected) {
  const RefusalCase& c = GetParam();
  try {
    ReadPaletteAs(c.format, c.bytes);
    ADD_FAILURE() << "read without complaint";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.code(), c.code);
    EXPECT_EQ(failure.message(), c.message);
  }
}

// Wraps `data` in a RIFF file with a single data chunk. Both sizes are written as one byte and
// three zeros, so `data` can be at most 243 bytes long (4 + 8 + 243 = 255), and an odd length is
// not padded. The chunk size stands at byte 16 and the data starts at byte 20, the offsets that
// the version and count messages name.
std::string Riff(std::string_view form, std::string_view data) {
  std::string riff = "RIFF" + Bytes({int(4 + 8 + data.size()), 0, 0, 0}) + std::string(form);
  return riff + "data" + Bytes({int(data.size()), 0, 0, 0}) + std::string(data);
}

std::string PcxHeader(int version, int bits) {
  std::string pcx = PcxWithPalette("");
  pcx[1] = static_cast<char>(version);
  pcx[3] = static_cast<char>(bits);
  return pcx;
}

INSTANTIATE_TEST_SUITE_P(
    BrokenFiles, RefusalTest,
    testing::Values(
        RefusalCase{"jasc mark", PaletteFormat::kJasc, "JASC-PAX\r\n", kInvalidData,
                    "line 1: expected JASC-PAL, found \"JASC-PAX\""},
        RefusalCase{"jasc empty", PaletteFormat::kJasc, "", kInvalidData,
                    "line 1: expected JASC-PAL, found the end of the file"},
        RefusalCase{"jasc version", PaletteFormat::kJasc, "JASC-PAL\r\n0101\r\n", kInvalidData,
                    "line 2: expected the version 0100, found \"0101\""},
        RefusalCase{"jasc count", PaletteFormat::kJasc, "JASC-PAL\n0100\n1x\n", kInvalidData,
                    "line 3: expected the number of colours, found \"1x\""},
        RefusalCase{"jasc too many announced", PaletteFormat::kJasc, "JASC-PAL\n0100\n300\n",
                    kInvalidData,
                    "line 3: the file announces 300 colours; a palette has at most 256"},
        RefusalCase{"jasc two components", PaletteFormat::kJasc, "JASC-PAL\n0100\n2\n1 2 3\n1 2\n",
                    kInvalidNumber,
                    "line 5: expected three numbers 0..255 (red, green, blue), found the end of "
                    "the line"},
        RefusalCase{"jasc component above 255", PaletteFormat::kJasc,
                    "JASC-PAL\n0100\n1\n1 2 256\n", kInvalidNumber,
                    "line 4: expected three numbers 0..255 (red, green, blue), found \"256\""},
        RefusalCase{"jasc a fourth number", PaletteFormat::kJasc, "JASC-PAL\n0100\n1\n1 2 3 4\n",
                    kInvalidData,
                    "line 4: expected the end of the line after red, green and blue, found \"4\""},
        RefusalCase{"jasc fewer than announced", PaletteFormat::kJasc, "JASC-PAL\n0100\n3\n1 2 3\n",
                    kDiskReadPastEnd,
                    "line 5: the file ends after 1 of the 3 colours line 3 announces"},
        RefusalCase{"jasc more than announced", PaletteFormat::kJasc,
                    "JASC-PAL\n0100\n1\n1 2 3\n4 5 6\n", kInvalidData,
                    "line 5: more colours than the 1 line 3 announces"},
        RefusalCase{"gimp mark", PaletteFormat::kGimp, "GIMP palette\n", kInvalidData,
                    "line 1: expected GIMP Palette, found \"GIMP palette\""},
        RefusalCase{"gimp word for a number", PaletteFormat::kGimp,
                    "GIMP Palette\nName: x\n# c\n1 2 3\n12 34 x\n", kInvalidNumber,
                    "line 5: expected three numbers 0..255 (red, green, blue), found \"x\""},
        RefusalCase{"gimp name glued to blue", PaletteFormat::kGimp, "GIMP Palette\n12 34 56x\n",
                    kInvalidNumber,
                    "line 2: expected three numbers 0..255 (red, green, blue), found \"56x\""},
        RefusalCase{"gimp header only", PaletteFormat::kGimp, "GIMP Palette\nName: x\n",
                    kInvalidData, "the file holds no colours"},
        RefusalCase{"gimp 257 colours", PaletteFormat::kGimp,
                    "GIMP Palette\nColumns: 16\n" + Repeat("1 2 3\n", 257), kInvalidData,
                    "line 259: a 257th colour; a palette has at most 256"},
        RefusalCase{
            "hex short", PaletteFormat::kHex, "0116ff\n12345\n", kInvalidNumber,
            "line 2: expected a colour as RRGGBB (six hexadecimal digits), found \"12345\""},
        RefusalCase{
            "hex not hex", PaletteFormat::kHex, "#GG0000", kInvalidNumber,
            "line 1: expected a colour as RRGGBB (six hexadecimal digits), found \"#GG0000\""},
        RefusalCase{"table word for a number", PaletteFormat::kTable,
                    "  0: 1 2 3\r\n  1: 4 abc 6\r\n", kInvalidData,
                    "line 2: expected a colour: three numbers 0 to 255, after a label such as "
                    "\"7:\" or none, found \"abc\""},
        RefusalCase{"table number above 255", PaletteFormat::kTable, "  0: 1 2 300\r\n",
                    kInvalidNumber, "line 1: expected a number 0 to 255, found 300"},
        RefusalCase{"table of 257 lines", PaletteFormat::kTable,
                    Repeat("  0:   1   2   3\r\n", 257), kInvalidData,
                    "line 257: a 257th colour; a palette has at most 256 (the table has 257)"},
        RefusalCase{"lump too long", PaletteFormat::kLump, std::string(771, '\0'), kInvalidData,
                    "byte 768: more than 256 colours: a lump has 768 bytes, the file 771 bytes"},
        RefusalCase{
            "lump inside a colour", PaletteFormat::kLump, std::string(767, '\0'), kDiskReadPastEnd,
            "byte 767: the file ends inside colour 255 (a lump holds three bytes a colour)"},
        RefusalCase{"lump empty", PaletteFormat::kLump, "", kInvalidData,
                    "the file holds no colours"},
        RefusalCase{"act size", PaletteFormat::kAct, std::string(770, '\0'), kInvalidData,
                    "byte 0: expected a colour table of 768 or 772 bytes, the file has 770 bytes"},
        RefusalCase{"act count", PaletteFormat::kAct, Act772(257, 0xFFFF), kInvalidData,
                    "byte 768: expected a colour count 1..256, found 257"},
        RefusalCase{"act transparent index", PaletteFormat::kAct, Act772(16, 300), kInvalidData,
                    "byte 770: expected a transparent index 0..255 or 65535 for none, found 300"},
        RefusalCase{"riff form", PaletteFormat::kRiff, Riff("WAVE", ""), kInvalidData,
                    "byte 8: expected \"PAL \" (a RIFF palette)"},
        RefusalCase{"riff size past the end", PaletteFormat::kRiff,
                    "RIFF" + Bytes({0xFF, 0, 0, 0}) + "PAL ", kDiskReadPastEnd,
                    "byte 4: the RIFF size says 263 bytes, the file has 12"},
        RefusalCase{"riff without data", PaletteFormat::kRiff,
                    "RIFF" + Bytes({4, 0, 0, 0}) + "PAL ", kInvalidData,
                    "byte 12: expected a \"data\" chunk before the end of the form"},
        RefusalCase{"riff version", PaletteFormat::kRiff,
                    Riff("PAL ", Bytes({0, 1, 1, 0, 1, 2, 3, 0})), kInvalidData,
                    "byte 20: expected the palette version 0x0300, found 256"},
        RefusalCase{"riff count past the chunk", PaletteFormat::kRiff,
                    Riff("PAL ", Bytes({0, 3, 2, 0, 1, 2, 3, 0})), kDiskReadPastEnd,
                    "byte 16: the data chunk is too short for its 2 colours"},
        RefusalCase{"pcx version", PaletteFormat::kPcx, PcxHeader(3, 8), kInvalidData,
                    "byte 1: expected 5 (version 5, the one with a 256-colour palette), found 3"},
        RefusalCase{"pcx bits", PaletteFormat::kPcx, PcxHeader(5, 4), kInvalidData,
                    "byte 3: expected 8 (8 bits a pixel), found 4"},
        RefusalCase{"pcx palette mark", PaletteFormat::kPcx, PcxHeader(5, 8) + "\x01", kInvalidData,
                    "byte 129: expected 12, the mark of the palette at the end of the file, "
                    "found 1"},
        RefusalCase{"pcx too short", PaletteFormat::kPcx, Bytes({0x0A, 5, 1, 8}), kDiskReadPastEnd,
                    "byte 4: the file ends before a PCX header and a 256-colour palette"},
        RefusalCase{"not a pcx", PaletteFormat::kPcx, "GIMP Palette\n", kInvalidData,
                    "byte 0: expected 10 (the PCX mark), found 71"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// A PCX of `side` pixels square, `bytes_per_line` a row, whose run-length
// data is `data`, with `palette` at the end.
std::string PcxPicture(int side, int bytes_per_line, std::string_view data,
                       const Palette& palette) {
  std::string pcx = PcxWithPalette(data);
  // Bytes 8 and 10 take the low bytes of the largest x and y, 9 and 11 the high ones: a side of 48
  // is stored as 47, 0. The smallest x and y stay 0.
  pcx[8] = pcx[10] = static_cast<char>((side - 1) & 0xFF);
  pcx[9] = pcx[11] = static_cast<char>((side - 1) >> 8);
  // The row length is stored apart from the width: 50 bytes for 48 pixels makes the last two of
  // each row padding.
  pcx[66] = static_cast<char>(bytes_per_line & 0xFF);
  pcx[67] = static_cast<char>(bytes_per_line >> 8);
  pcx.replace(pcx.size() - 768, 768, AsBytes(palette));
  return pcx;
}

// Indices as PCX packs them: runs of up to 63, whatever the rows.
std::string PcxRuns(const std::vector<std::uint8_t>& indices) {
  std::string out;
  for (std::size_t i = 0; i < indices.size();) {
    std::size_t n = 1;
    while (i + n < indices.size() && n < 63 && indices[i + n] == indices[i]) ++n;
    // A byte with its two top bits set is a run count, so an index of 0xC0 or more needs a count
    // even when it stands alone: 200 is written as 0xC1, 0xC8, while a single 9 is written as
    // itself. The count has six bits, which limits a run to 63.
    if (n > 1 || indices[i] >= 0xC0) out += static_cast<char>(0xC0 + n);
    out += static_cast<char>(indices[i]);
    i += n;
  }
  return out;
}

// Square i of `square` pixels showing index 255 - i, rows padded to `pad`
// bytes more.
std::vector<std::uint8_t> FlippedGrid(int square, int pad) {
  std::vector<std::uint8_t> indices;
  for (int y = 0; y < 16 * square; ++y) {
    for (int x = 0; x < 16 * square; ++x) {
      // Integer division gives neighbouring pixels the same square. With squares of 2, pixel (5,
      // 3) lies in square 1 x 16 + 2 = 18 and gets index 237.
      indices.push_back(static_cast<std::uint8_t>(255 - ((y / square) * 16 + x / square)));
    }
    // Every row is padded, so 48 pixels and a pad of 2 give 50 bytes a row, which the caller has
    // to pass to PcxPicture as the row length.
    indices.insert(indices.end(), pad, 0);
  }
  return indices;
}

TEST(PcxReadTest, ASwatchIsReadInTheOrderOfItsSquares) {
  const Palette palette = RandomPalette(15);
  Palette reversed;
  for (int i = 0; i < 256; ++i) {
    // Square i shows index 255 - i, and entry 255 - i of `reversed` is colour i of `palette`.
    // Reading by squares therefore gives `palette` and reading the stored palette gives
    // `reversed`.
    for (int k = 0; k < 3; ++k) reversed[3 * i + k] = palette[3 * (255 - i) + k];
  }
  struct Case {
    const char* what;
    std::string pcx;
    PictureRead read;
    Palette expected;
  } cases[] = {
      {"squares of 2, runs across rows", PcxPicture(32, 32, PcxRuns(FlippedGrid(2, 0)), reversed),
       PictureRead::kSquares, palette},
      {"squares of 3, rows padded to an even length",
       PcxPicture(48, 50, PcxRuns(FlippedGrid(3, 2)), reversed), PictureRead::kSquares, palette},
      {"the same swatch by its own palette",
       PcxPicture(32, 32, PcxRuns(FlippedGrid(2, 0)), reversed), PictureRead::kOwnPalette,
       reversed},
      {"a 32 x 32 picture of no squares",
       PcxPicture(32, 32, PcxRuns(std::vector<std::uint8_t>(32 * 32 - 1, 9)) + "\x01", reversed),
       PictureRead::kOwnPalette, reversed},
  };
  for (const Case& c : cases) {
    const ReadPalette read = ReadPcx(c.pcx, c.read);
    EXPECT_EQ(read.palette, c.expected) << c.what;
    EXPECT_EQ(read.warning, "") << c.what;
  }
  // The pixels of a swatch are read, so data that ends too soon is refused.
  const std::string runs = PcxRuns(FlippedGrid(2, 0));
  try {
    // Each row packs into 16 runs of two bytes, so `runs` has 32 x 32 = 1024 bytes. Cutting off
    // two removes the final run, pixels 30 and 31 of row 31, and the mark moves to byte 128 + 1022
    // = 1150, the place the message names.
    ReadPcx(PcxPicture(32, 32, runs.substr(0, runs.size() - 2), reversed), PictureRead::kSquares);
    ADD_FAILURE() << "read a swatch without its last pixels";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.code(), kInvalidData);
    EXPECT_EQ(failure.message(), "byte " + std::to_string(128 + runs.size() - 2) +
                                     ": the pixels end in row 31 of 32, before the palette's mark");
  }
}

// ---------------------------------------------------------------- which format

TEST(DetectFormatTest, SignatureFirstThenExtension) {
  const Palette palette = RandomPalette(5);
  struct Case {
    const char* name;
    std::string bytes;
    PaletteFormat format;
  } cases[] = {
      {"x.pal", WriteRiff(palette), PaletteFormat::kRiff},
      {"x.pal", WriteJasc(palette), PaletteFormat::kJasc},
      {"x.txt", WriteGimp(palette, "x"), PaletteFormat::kGimp},  // content wins
      {"-", WriteJasc(palette), PaletteFormat::kJasc},
      {"PALETTE.LMP", WriteLump(palette), PaletteFormat::kLump},
      {"dir.v2/NEWPAL.TXT", WriteTable(palette), PaletteFormat::kTable},
      {"x.ACT", WriteAct(palette), PaletteFormat::kAct},
      {"x.gpl", "", PaletteFormat::kGimp},
      {"x.Hex", WriteHex(palette), PaletteFormat::kHex},
      {"colormap.pcx", WritePcx(palette, 1), PaletteFormat::kPcx},
      {"x.png", "", PaletteFormat::kPng},
      {"noextension", "\x89PNG\r\n\x1a\n", PaletteFormat::kPng},
  };
  // The RIFF and JASC files share the name x.pal and are told apart by content alone. The empty
  // x.gpl and x.png have no content to go by, so there the extension decides.
  for (const Case& c : cases) EXPECT_EQ(DetectFormat(c.name, c.bytes), c.format) << c.name;
  // The dot has to be in the last part of the path and not at its start: .lmp is a name without an
  // extension, and in dir.lmp/x the dot belongs to the directory. A lump's bytes tell nothing
  // either, so each of these is refused.
  for (const char* unknown : {"x.bin", "x", ".lmp", "dir.lmp/x"}) {
    EXPECT_THROW(DetectFormat(unknown, WriteLump(palette)), Failure) << unknown;
  }
}

TEST(DetectFormatTest, NamesForFromAndToAreTheFormatsOrTheirExtensions) {
  EXPECT_EQ(FormatNamed("gpl"), PaletteFormat::kGimp);
  EXPECT_EQ(FormatNamed(".GPL"), PaletteFormat::kGimp);
  EXPECT_EQ(FormatNamed("riff"), PaletteFormat::kRiff);
  // JASC and RIFF files share the extension pal. As a format name it means JASC, so RIFF has to be
  // asked for by its own name.
  EXPECT_EQ(FormatNamed("pal"), PaletteFormat::kJasc);
  EXPECT_EQ(FormatNamed("lmp"), PaletteFormat::kLump);
  EXPECT_EQ(FormatNamed("bmp"), std::nullopt);
  // Fails if a format's name is already taken by the name or extension of another.
  for (const FormatFacts& facts : AllFormats()) EXPECT_EQ(FormatNamed(facts.name), facts.format);
}

// ---------------------------------------------------------------- PNG files of others

#if defined(QP_HAVE_PNG)

std::string PngChunk(std::string_view type, std::string_view data) {
  std::string chunk;
  const auto be32 = [&chunk](std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) chunk += static_cast<char>((v >> shift) & 0xFF);
  };
  be32(static_cast<std::uint32_t>(data.size()));
  // The CRC covers type and data but not the length, so the two are joined before it is computed.
  // The length above counts the data alone.
  const std::string body = std::string(type) + std::string(data);
  chunk += body;
  be32(static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
  return chunk;
}

// A PNG made by hand: colour type 3 (indexed) or 2 (RGB), 8 bits, the
// given rows (each with its filter byte added here).
std::string HandMadePng(int width, int height, int colour_type, std::string_view plte,
                        const std::vector<std::string>& rows) {
  std::string raw;
  // Filter 0 leaves the bytes as they are, so a row needs nothing but this zero byte in front.
  for (const std::string& row : rows) raw += '\0' + row;
  // compressBound gives the largest size the packed data can have. compress then puts the real
  // size into `size`, and the resize drops the unused rest, which would otherwise go into IDAT.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(size, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &size,
           reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()));
  packed.resize(size);
  // 13 bytes: width and height in four bytes each, high byte first, then 8 bits, the colour type
  // and zeros for compression, filter method and interlace. Only the low 16 bits of the sizes are
  // written, so a side can be at most 65535.
  const std::string ihdr = Bytes(
      {0, 0, width >> 8, width & 0xFF, 0, 0, height >> 8, height & 0xFF, 8, colour_type, 0, 0, 0});
  std::string png = "\x89PNG\r\n\x1a\n" + PngChunk("IHDR", ihdr);
  if (!plte.empty()) png += PngChunk("PLTE", plte);
  return png + PngChunk("IDAT", packed) + PngChunk("IEND", "");
}

// An RGB grid of 16 x 16 squares of `square` pixels, colour i from `palette`.
std::vector<std::string> GridRows(const Palette& palette, int square) {
  std::vector<std::string> rows;
  for (int y = 0; y < 16 * square; ++y) {
    std::string row;
    for (int x = 0; x < 16 * square; ++x) {
      const int i = (y / square) * 16 + x / square;
      // Three bytes a pixel, so squares of 2 give rows of 32 x 3 = 96 bytes.
      row += std::string(reinterpret_cast<const char*>(palette.data() + 3 * i), 3);
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(PngReadTest, IndexedPngWithFewerColoursFillsWithBlack) {
  const std::string plte = Bytes({1, 22, 255, 171, 205, 239, 9, 9, 9});
  // The pixels use only indices 0 and 2, yet colour 1 is expected too: the colours and their
  // number come from PLTE, 9 bytes or 3 colours, and not from what the picture shows.
  const ReadPalette read = ReadPng(HandMadePng(2, 1, 3, plte, {Bytes({0, 2})}));
  EXPECT_EQ(ColourOf(read.palette, 0), kA);
  EXPECT_EQ(ColourOf(read.palette, 1), kB);
  EXPECT_EQ(ColourOf(read.palette, 2), (Rgb{9, 9, 9}));
  EXPECT_EQ(ColourOf(read.palette, 3), kBlack);
  EXPECT_EQ(read.warning, "3 colours read; colours 3 to 255 are black");
}

// Indexed rows of 16 x 16 squares of `square` pixels, square i showing
// index index_of(i).
template <class IndexOf>
std::vector<std::string> IndexedGridRows(int square, IndexOf index_of) {
  std::vector<std::string> rows;
  for (int y = 0; y < 16 * square; ++y) {
    std::string row;
    for (int x = 0; x < 16 * square; ++x) {
      // One byte is kept, so index_of has to return 0 to 255.
      row += static_cast<char>(index_of((y / square) * 16 + x / square));
    }
    rows.push_back(row);
  }
  return rows;
}

std::string PlteOf(const Palette& palette, int colours) {
  return AsBytes(palette).substr(0, 3 * static_cast<std::size_t>(colours));
}

TEST(PngReadTest, AnIndexedSwatchIsReadInTheOrderOfItsSquares) {
  const Palette palette = RandomPalette(14);
  Palette reversed;
  for (int i = 0; i < 256; ++i) {
    for (int k = 0; k < 3; ++k) reversed[3 * i + k] = palette[3 * (255 - i) + k];
  }
  // The same palette with colour 7 repeated at 200: an editor keeps it once.
  Palette repeated = palette;
  for (int k = 0; k < 3; ++k) repeated[3 * 200 + k] = palette[3 * 7 + k];
  Palette merged{};
  for (int i = 0, j = 0; i < 256; ++i) {
    if (i == 200) continue;
    // `merged` is `repeated` without entry 200. From there j is one behind i, so colour 201 moves
    // to entry 200 and colour 255 to entry 254. The last entry stays black, and PlteOf cuts it
    // off.
    for (int k = 0; k < 3; ++k) merged[3 * j + k] = repeated[3 * i + k];
    ++j;
  }
  const auto flip = [](int i) { return 255 - i; };
  // The indices that go with `merged`: 200 becomes 7, its twin, 201 becomes 200 and 255 becomes
  // 254, so each square still shows its colour from `repeated`.
  const auto skip_200 = [](int i) { return i == 200 ? 7 : i < 200 ? i : i - 1; };
  // 32 rows of 0, 1, 2, 3 over and over. Cut into squares of 2 pixels, square 0 holds indices 0
  // and 1 side by side, so the picture is no swatch.
  const std::vector<std::string> two_indices(32, Repeat(Bytes({0, 1, 2, 3}), 8));
  Palette first_four{};
  for (int i = 0; i < 12; ++i) first_four[i] = reversed[i];
  constexpr PictureRead kOwn = PictureRead::kOwnPalette, kSquares = PictureRead::kSquares;
  struct Case {
    const char* what;
    std::string png;
    PictureRead read;
    Palette expected;
    std::string warning;
  } cases[] = {
      // By its squares, when asked: an editor's reordered or merged PLTE.
      {"PLTE reversed, squares of 2",
       HandMadePng(32, 32, 3, AsBytes(reversed), IndexedGridRows(2, flip)), kSquares, palette, ""},
      {"PLTE reversed, squares of 1",
       HandMadePng(16, 16, 3, AsBytes(reversed), IndexedGridRows(1, flip)), kSquares, palette, ""},
      {"a repeated colour kept once in PLTE",
       HandMadePng(48, 48, 3, PlteOf(merged, 255), IndexedGridRows(3, skip_200)), kSquares,
       repeated, ""},
      // Otherwise by its own palette, however square and flat its blocks.
      {"the reversed swatch by its PLTE",
       HandMadePng(32, 32, 3, AsBytes(reversed), IndexedGridRows(2, flip)), kOwn, reversed, ""},
      {"a flat picture of one index",
       HandMadePng(32, 32, 3, AsBytes(reversed),
                   std::vector<std::string>(32, std::string(32, '\0'))),
       kOwn, reversed, ""},
      {"squares of two indices", HandMadePng(32, 32, 3, PlteOf(reversed, 4), two_indices), kOwn,
       first_four, "4 colours read; colours 4 to 255 are black"},
  };
  // The merged PLTE has only 255 colours, but reading it by squares gives no warning, because the
  // 256 squares supply all the colours. The PLTE of 4 colours, read as the picture's own palette,
  // does warn.
  for (const Case& c : cases) {
    const ReadPalette read = ReadPng(c.png, c.read);
    EXPECT_EQ(read.palette, c.expected) << c.what;
    EXPECT_EQ(read.warning, c.warning) << c.what;
  }
  struct Refusal {
    std::string png;
    std::string message;
  } refusals[] = {
      {HandMadePng(32, 32, 3, PlteOf(reversed, 100), IndexedGridRows(2, flip)),
       "pixel (0, 0): index 255 is past the 100 colours of the palette"},
      {HandMadePng(32, 32, 3, PlteOf(reversed, 4), two_indices),
       "pixel (1, 0): square 0 of the swatch is not one colour (expected 2 x 2 pixels like its "
       "top left corner)"},
      {HandMadePng(32, 16, 3, PlteOf(reversed, 4),
                   std::vector<std::string>(16, std::string(32, '\0'))),
       "the picture is no swatch to read by its squares: expected a square of 16N x 16N pixels "
       "(N up to 256), found 32 x 16"},
  };
  // Squares are asked for each time, so the reader has to fail rather than fall back to PLTE. In
  // the first picture square 0 shows index 255 while PLTE has 100 colours; the third is all one
  // index but not square.
  for (const Refusal& c : refusals) {
    try {
      ReadPng(c.png, kSquares);
      ADD_FAILURE() << c.message;
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.message(), c.message);
    }
  }
}

TEST(PngReadTest, RgbGridOfSquaresIsReadRowByRow) {
  const Palette palette = RandomPalette(11);
  for (int square : {1, 2, 5}) {
    const int side = 16 * square;
    // An RGB picture brings no PLTE, so its squares are read without kSquares being asked for.
    const ReadPalette read = ReadPng(HandMadePng(side, side, 2, "", GridRows(palette, square)));
    EXPECT_EQ(read.palette, palette) << square;
    EXPECT_EQ(read.warning, "");
  }
}

TEST(PngReadTest, PicturesThatAreNoSwatchAreRefused) {
  const Palette palette = RandomPalette(12);
  std::vector<std::string> spotted = GridRows(palette, 2);
  // Byte 15 of row 1 is the red of pixel 5. That pixel is the corner opposite the square's top
  // left one, so comparing only the first row or column of a square would miss it.
  spotted[1][3 * 5] ^= 1;  // pixel (5, 1): square 2 of the first row
  struct Case {
    std::string png;
    const char* message;
  } cases[] = {
      {HandMadePng(32, 32, 2, "", spotted),
       "pixel (5, 1): square 2 of the swatch is not one colour (expected 2 x 2 pixels like its "
       "top left corner)"},
      {HandMadePng(17, 17, 2, "", std::vector<std::string>(17, std::string(51, 'x'))),
       "the PNG is neither indexed nor a swatch: expected a square of 16N x 16N pixels (N up to "
       "256), found 17 x 17"},
      {HandMadePng(32, 16, 2, "", std::vector<std::string>(16, std::string(96, 'x'))),
       "the PNG is neither indexed nor a swatch: expected a square of 16N x 16N pixels (N up to "
       "256), found 32 x 16"},
  };
  // A side of 17 is no multiple of 16, and 32 x 16 is not square. Their rows have the right length
  // at three bytes a pixel, 51 and 96, so the shape alone is refused.
  for (const Case& c : cases) {
    try {
      ReadPng(c.png);
      ADD_FAILURE() << "read: " << c.message;
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.code(), kInvalidData);
      EXPECT_EQ(failure.message(), c.message);
    }
  }
}

TEST(PngReadTest, DamagedPngIsRefusedNamingTheByte) {
  const std::string good = WritePng(RandomPalette(13), 1);
  std::string bad_crc = good;
  // The signature, the chunk's length and type and the width take 20 bytes, so this is the high
  // byte of the height. The 13 bytes of IHDR end at 29 and the CRC at 33. The message has to blame
  // the CRC, not the huge height.
  bad_crc[20] ^= 0x55;  // inside IHDR, which ends with its CRC at byte 33
  struct Case {
    std::string png;
    int code;
    std::string message;
  } cases[] = {
      {good.substr(0, 300), kDiskReadPastEnd, "byte 300: the file ends inside the PNG"},
      {bad_crc, kInvalidData, "not a readable PNG (read up to byte 33): IHDR: CRC error"},
      {"\x89PNG", kDiskReadPastEnd, "byte 4: the file ends inside the PNG signature"},
      {"\x89PNG\n\x1a\n", kInvalidData,
       "byte 4: expected the PNG signature (137, then \"PNG\", CR LF, 26, LF)"},
      {"GIF89a", kInvalidData,
       "byte 0: expected the PNG signature (137, then \"PNG\", CR LF, 26, LF)"},
  };
  // A signature cut short is a read past the end, while one that differs is invalid data, named at
  // its first wrong byte: LF in place of CR at byte 4, or G in place of 137 at byte 0.
  for (const Case& c : cases) {
    try {
      ReadPng(c.png);
      ADD_FAILURE() << "read: " << c.message;
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.code(), c.code) << c.message;
      EXPECT_EQ(failure.message(), c.message);
    }
  }
}

#else

TEST(PngReadTest, ThisBuildSaysItHasNoPngSupport) {
  try {
    // The bytes are a correct signature with nothing after it. The code has to be kNotSupported,
    // which blames the build, and not one that blames the file.
    ReadPng("\x89PNG\r\n\x1a\n");
    ADD_FAILURE();
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.code(), kNotSupported);
    EXPECT_EQ(failure.message(), "this build of quakepal has no PNG support");
  }
}

#endif

}  // namespace
}  // namespace qp
