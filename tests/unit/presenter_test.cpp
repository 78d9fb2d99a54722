// The three ways the frame reaches a terminal, each checked by decoding what
// the encoder wrote: base64 back to bytes, sixel through ImageMagick, cells
// through a small SGR reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/recording_display.h"
#include "support/scratch_dir.h"
#include "viewer/cells.h"
#include "viewer/kitty.h"
#include "viewer/picture.h"
#include "viewer/sixel.h"
#include "viewer/vga.h"

namespace qp {
namespace {

// Components are ints, not bytes, so a test can subtract them from a decoded value without
// wrapping.
struct Expected {
  int red, green, blue;
};

// Scales a 6-bit DAC level to 8 bits in floating point, apart from DacLevelTo8Bit, which is
// checked against it. Level 32 gives 129.52, so 130.
int To8Bit(int level) { return static_cast<int>(std::lround(level * 255.0 / 63.0)); }

// A card holding a picture that changes across and down (so bands and rows
// matter), with a DAC whose components differ from each other.
class FrameFixture : public ::testing::Test {
 protected:
  FrameFixture() {
    for (int i = 0; i < 256; ++i) {
      // The DAC takes an index and then red, green and blue in that order. Writing the index on
      // every pass keeps the loop from relying on the card to advance it.
      vga.OutPort(Vga::kDacWriteIndex, static_cast<std::uint8_t>(i));
      vga.OutPort(Vga::kDacData, static_cast<std::uint8_t>(i & 63));
      vga.OutPort(Vga::kDacData, static_cast<std::uint8_t>((i * 7) & 63));
      // i >> 2 runs from 0 to 63, so blue falls as red climbs and a swap of components shows.
      // Entry 100 gets the levels 36, 60 and 38.
      vga.OutPort(Vga::kDacData, static_cast<std::uint8_t>(63 - (i >> 2)));
    }
    for (int y = 0; y < Vga::kHeight; ++y) {
      for (int x = 0; x < Vga::kWidth; ++x) {
        // The index rises by one a column and by 3 every 7 rows, and the cast wraps it at 256:
        // (250, 14) holds 250 + 6, so 0. Sixel bands are 6 rows high, so the steps of 7 also fall
        // inside bands and not just between them. Columns 256 to 319 hold index 0.
        vga.memory()[y * Vga::kWidth + x] =
            x < 256 ? static_cast<std::uint8_t>(x + (y / 7) * 3) : 0;
      }
    }
  }

  // The reference the encoders' output is compared with: the index in the card's memory, looked up
  // in the DAC and widened by To8Bit. It reads the card at the time of the call.
  Expected At(int x, int y) const {
    const Rgb& dac = vga.dac(vga.memory()[y * Vga::kWidth + x]);
    return {To8Bit(dac.red), To8Bit(dac.green), To8Bit(dac.blue)};
  }

  // Must stay above vga, which is built from a reference to it: members are constructed in the
  // order they are declared.
  test::RecordingDisplay display;
  Vga vga{display};
};

TEST(DacLevels, SpreadRoundedOver0To255) {
  for (int v = 0; v < 64; ++v) {
    EXPECT_EQ(DacLevelTo8Bit(static_cast<std::uint8_t>(v)), To8Bit(v)) << v;
  }
  // Fixed values for both ends and a middle level, so the test does not rest on To8Bit alone.
  EXPECT_EQ(DacLevelTo8Bit(63), 255);
  EXPECT_EQ(DacLevelTo8Bit(1), 4);
  EXPECT_EQ(DacLevelTo8Bit(32), 130);
}

// ---- kitty ----------------------------------------------------------------

std::vector<std::uint8_t> DecodeBase64(std::string_view text) {
  auto digit = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::vector<std::uint8_t> out;
  // The low `count` bits are still waiting to be written out. Older bits are not cleared: they
  // move up, and the cast to a byte drops them. For "Zg==", 25 and 32 make 1632 with 12 bits;
  // shifted right by 4 that is 102, the letter f, and the 4 bits left over are dropped at the "=".
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    if (c == '=') break;
    const int d = digit(c);
    EXPECT_GE(d, 0) << "not base64: " << int(c);
    bits = (bits << 6) | static_cast<std::uint32_t>(d);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<std::uint8_t>(bits >> count));
    }
  }
  return out;
}

// One graphics escape sequence, its comma-separated key=value pairs apart from the base64 data
// after the semicolon.
struct KittyChunk {
  std::map<std::string, std::string> keys;
  std::string payload;
};

// Takes one sequence after another off the front of `out`, from ESC _ G to ESC \, until nothing is
// left. Output that breaks this form fails the test and ends the loop, and the chunks found so far
// are returned.
std::vector<KittyChunk> SplitKitty(std::string_view out) {
  std::vector<KittyChunk> chunks;
  while (!out.empty()) {
    EXPECT_TRUE(out.starts_with("\x1b_G")) << "stray bytes before a chunk";
    // EXPECT_TRUE lets the function run on, so the break is needed as well: without it the code
    // below would cut up bytes that are no chunk.
    if (!out.starts_with("\x1b_G")) break;
    const std::size_t end = out.find("\x1b\\");
    EXPECT_NE(end, std::string_view::npos);
    if (end == std::string_view::npos) break;
    const std::string_view body = out.substr(3, end - 3);
    out.remove_prefix(end + 2);
    KittyChunk chunk;
    const std::size_t semicolon = body.find(';');
    const std::string_view keys = body.substr(0, semicolon);
    chunk.payload = std::string(body.substr(semicolon + 1));
    std::size_t start = 0;
    while (start < keys.size()) {
      std::size_t comma = keys.find(',', start);
      // The last pair has no comma after it. Ending it at the size of `keys` puts `start` one past
      // the end, which stops the loop.
      if (comma == std::string_view::npos) comma = keys.size();
      const std::string_view kv = keys.substr(start, comma - start);
      const std::size_t eq = kv.find('=');
      chunk.keys[std::string(kv.substr(0, eq))] = std::string(kv.substr(eq + 1));
      start = comma + 1;
    }
    chunks.push_back(chunk);
  }
  return chunks;
}

// The inputs cover the three remainders of a length divided by 3, so no padding, one "=" and two.
// The last has bytes above 0x7F, which would go wrong if they were widened with their sign, and it
// reaches the digit 63, "/".
TEST(Base64, KnownVectors) {
  struct Case {
    std::string in, out;
  } cases[] = {{"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
               {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xff\xfe\xfd", "//79"}};
  for (const Case& c : cases) {
    const std::basic_string<std::uint8_t> bytes(c.in.begin(), c.in.end());
    EXPECT_EQ(Base64(bytes), c.out) << c.in;
  }
}

TEST_F(FrameFixture, KittyChunksDecodeToTheExactRgbBytes) {
  const std::string out = EncodeKittyFrame(vga, 132, 43);
  const std::vector<KittyChunk> chunks = SplitKitty(out);
  // The frame is 320 x 200 x 3 = 192000 bytes, or 256000 base64 characters, more than one chunk
  // may carry. The assertion also guards the call of front() below.
  ASSERT_GT(chunks.size(), 1u);
  const auto& first = chunks.front().keys;
  EXPECT_EQ(first.at("a"), "T");
  EXPECT_EQ(first.at("f"), "24");
  EXPECT_EQ(first.at("s"), "320");
  EXPECT_EQ(first.at("v"), "200");
  // q=2 keeps the terminal from replying, since a reply would arrive as input; C=1 leaves the
  // cursor where it was.
  EXPECT_EQ(first.at("q"), "2");
  EXPECT_EQ(first.at("C"), "1");
  EXPECT_EQ(first.at("c"), "132");
  EXPECT_EQ(first.at("r"), "43");
  EXPECT_EQ(first.at("i"), std::to_string(kKittyImageId));
  std::string payload;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    const KittyChunk& chunk = chunks[i];
    // m=1 says that more data follows; the 0 on the last chunk lets the terminal finish the image.
    EXPECT_EQ(chunk.keys.at("m"), i + 1 < chunks.size() ? "1" : "0") << i;
    if (i > 0) {
      EXPECT_EQ(chunk.keys.size(), 1u) << "later chunks carry only m";
    }
    EXPECT_LE(chunk.payload.size(), kKittyChunk);
    // DecodeBase64 stops at the first "=", so padding inside an earlier chunk would cut the joined
    // payload short and fail the size check below.
    EXPECT_EQ(chunk.payload.size() % 4, 0u) << "a chunk must hold whole base64 groups";
    payload += chunk.payload;
  }
  const std::vector<std::uint8_t> rgb = DecodeBase64(payload);
  ASSERT_EQ(rgb.size(), 320u * 200u * 3u);
  for (int y = 0; y < Vga::kHeight; ++y) {
    for (int x = 0; x < Vga::kWidth; ++x) {
      const Expected e = At(x, y);
      const std::size_t at = (static_cast<std::size_t>(y) * Vga::kWidth + x) * 3;
      ASSERT_EQ(rgb[at], e.red) << x << "," << y;
      ASSERT_EQ(rgb[at + 1], e.green) << x << "," << y;
      ASSERT_EQ(rgb[at + 2], e.blue) << x << "," << y;
    }
  }
}

TEST(Kitty, DeleteNamesOurImageQuietly) {
  const std::vector<KittyChunk> chunks = SplitKitty(KittyDeleteImage());
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(chunks[0].keys.at("a"), "d");
  EXPECT_EQ(chunks[0].keys.at("d"), "I");
  EXPECT_EQ(chunks[0].keys.at("i"), std::to_string(kKittyImageId));
  EXPECT_EQ(chunks[0].keys.at("q"), "2");
}

// ---- sixel ----------------------------------------------------------------

// Runs a command with a time limit; its standard output.
std::string Capture(const std::string& command) {
  std::string out;
  // `timeout` covers just the first program of a shell line, so each call should run a single
  // command. If the pipe cannot be opened the result is empty, and the callers' check of the pixel
  // count fails.
  FILE* pipe = popen(("timeout 60 " + command).c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[65536];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  // The exit status counts as well: a command that fails, or that `timeout` stops, gives a value
  // other than 0.
  EXPECT_EQ(pclose(pipe), 0) << command;
  return out;
}

// Sixel colour registers take components from 0 to 100. 127 is 49.8 % and 128 is 50.2 %, so both
// give 50, while 1 is 0.39 % and falls to 0.
TEST(Sixel, PercentOfALevelIsRounded) {
  struct Case {
    int level, percent;
  } cases[] = {{0, 0}, {255, 100}, {128, 50}, {127, 50}, {1, 0}, {2, 1}, {130, 51}};
  for (const Case& c : cases) EXPECT_EQ(SixelPercent(c.level), c.percent) << c.level;
}

// The source column output column `x` of `width` shows: the picture's
// columns split the width as evenly as whole pixels allow.
int SourceColumnOf(int x, int width) {
  // Source column s starts at output column s * width / 320, rounded down, and the loop takes the
  // last one that starts at or before x. At width 400, columns 3 and 4 both show source 3. At
  // width 200, sources 0 and 1 both start at 0, so column 0 shows source 1.
  int source = 0;
  while (source + 1 < Vga::kWidth && (source + 1) * width / Vga::kWidth <= x) ++source;
  return source;
}

TEST_F(FrameFixture, SixelFrameDecodesToThePicture) {
  ScratchDir scratch;
  // Sizes equal to, larger and smaller than the card's. Heights 300, 750 and 150 fill their last
  // band of 6 rows; 200, 400 and 31 leave it partly filled.
  struct Size {
    int width, height;
  } sizes[] = {{320, 200}, {640, 400}, {400, 300}, {1000, 750}, {200, 150}, {97, 31}};
  for (const Size& size : sizes) {
    const int width = size.width, height = size.height;
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    const std::string out = EncodeSixelFrame(vga, width, height);
    EXPECT_TRUE(
        out.starts_with("\x1bP0;1q\"1;1;" + std::to_string(width) + ";" + std::to_string(height)));
    EXPECT_TRUE(out.ends_with("\x1b\\"));
    // A new line there would open one more band below the picture and could make the terminal
    // scroll.
    EXPECT_FALSE(out.ends_with("-\x1b\\")) << "no graphics new line after the last band";
    scratch.WriteFile("f.six", out);
    // Straight from sixel to raw pixels this ImageMagick gives black; by way
    // of PNG the colours come through.
    Capture("convert " + scratch.PathOf("f.six") + " " + scratch.PathOf("f.png"));
    const std::string rgb = Capture("convert " + scratch.PathOf("f.png") + " -depth 8 rgb:-");
    ASSERT_EQ(rgb.size(), static_cast<std::size_t>(width) * height * 3);
    int bad = 0;
    // The scan ends after the pixel that brings the count of wrong components to five, so a broken
    // frame does not flood the log.
    for (int y = 0; y < height && bad < 5; ++y) {
      for (int x = 0; x < width && bad < 5; ++x) {
        const Expected e = At(SourceColumnOf(x, width), y * Vga::kHeight / height);
        const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
        // char may be signed, so without the cast a component of 255 could read as -1.
        const int got[3] = {static_cast<std::uint8_t>(rgb[at]),
                            static_cast<std::uint8_t>(rgb[at + 1]),
                            static_cast<std::uint8_t>(rgb[at + 2])};
        const int want[3] = {e.red, e.green, e.blue};
        for (int k = 0; k < 3; ++k) {
          // Whole percents cost up to half a percent, about 1.3 levels of 255, and converting back
          // rounds again. A difference of 2 is therefore allowed.
          if (std::abs(got[k] - want[k]) > 2) {
            ADD_FAILURE() << "pixel " << x << "," << y << " component " << k << ": " << got[k]
                          << " instead of " << want[k];
            ++bad;
          }
        }
      }
    }
  }
}

// ---- character cells ------------------------------------------------------

struct ShownCell {
  std::string fg, bg;  // SGR colour parameters, e.g. "2;10;20;30" or "5;196"
};

// Reads back what EncodeCellFrame drew: rows addressed by CUP, colours by
// SGR 38/48, each cell one U+258C.
std::vector<std::vector<ShownCell>> ReadCells(std::string_view out) {
  std::vector<std::vector<ShownCell>> rows;
  // The colours last set hold for the cells that follow, as on a terminal, so an encoder need not
  // repeat them. They stay empty until a sequence sets them.
  std::string fg, bg;
  std::size_t i = 0;
  while (i < out.size()) {
    // These three bytes are U+258C in UTF-8, the left half block: the foreground paints the left
    // half of the cell and the background the right.
    if (out.substr(i).starts_with("\xE2\x96\x8C")) {
      EXPECT_FALSE(rows.empty());
      if (rows.empty()) return rows;
      rows.back().push_back({fg, bg});
      i += 3;
      continue;
    }
    EXPECT_EQ(out.substr(i, 2), "\x1b[") << "at " << i;
    if (out.substr(i, 2) != "\x1b[") return rows;
    std::size_t end = i + 2;
    while (end < out.size() && !(out[end] >= 0x40 && out[end] <= 0x7E)) ++end;
    const std::string params(out.substr(i + 2, end - i - 2));
    const char final_byte = out[end];
    i = end + 1;
    if (final_byte == 'H') {
      // Rows must come in order, from 1 and at column 1, so this reader suits only areas that
      // start at the window's top left corner.
      EXPECT_EQ(params, std::to_string(rows.size() + 1) + ";1");
      rows.emplace_back();
      continue;
    }
    EXPECT_EQ(final_byte, 'm');
    if (params == "0") continue;
    // Split "38;2;r;g;b;48;2;r;g;b" (or the 5;n forms) into layers.
    std::vector<std::string> fields;
    std::size_t start = 0;
    // With <= the field after the last semicolon is taken too, even an empty one.
    while (start <= params.size()) {
      std::size_t semi = params.find(';', start);
      if (semi == std::string::npos) semi = params.size();
      fields.push_back(params.substr(start, semi - start));
      start = semi + 1;
    }
    for (std::size_t f = 0; f < fields.size();) {
      // A "2" is followed by three components, a "5" by one index; n counts the mode with them.
      // "38;2;10;20;30;48;5;196" gives the foreground "2;10;20;30", moves f from 0 to 5, and then
      // gives the background "5;196".
      const std::size_t n = fields[f + 1] == "2" ? 4 : 2;
      std::string value;
      for (std::size_t k = 1; k <= n; ++k) value += (k > 1 ? ";" : "") + fields[f + k];
      (fields[f] == "38" ? fg : bg) = value;
      f += n + 1;
    }
  }
  return rows;
}

// Written in the form ReadCells returns, so that colours can be compared as strings.
std::string TrueColour(const Expected& e) {
  return "2;" + std::to_string(e.red) + ";" + std::to_string(e.green) + ";" +
         std::to_string(e.blue);
}

TEST_F(FrameFixture, CellsFillTheWindowWithTwoPixelsPerCell) {
  struct Case {
    int columns, rows;
  } cases[] = {{160, 50}, {80, 24}, {200, 60}, {1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
    const std::string out =
        EncodeCellFrame(vga, Area{0, 0, c.columns, c.rows}, CellColours::kTrueColour);
    // The closing reset keeps the last cell's colours from spreading to whatever is drawn next.
    EXPECT_TRUE(out.ends_with("\x1b[0m"));
    const auto rows = ReadCells(out);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(c.rows));
    for (int r = 0; r < c.rows; ++r) {
      ASSERT_EQ(rows[r].size(), static_cast<std::size_t>(c.columns)) << r;
      const int y = SourceRow(r, c.rows);
      for (int col = 0; col < c.columns; ++col) {
        // A row of cells is sampled at 2 * columns points, the even ones in the foreground and the
        // odd ones in the background. SourceColumn and SourceRow come from the viewer, so this
        // checks where samples go; the Cells test below checks which columns and rows they reach.
        ASSERT_EQ(rows[r][col].fg, TrueColour(At(SourceColumn(2 * col, 2 * c.columns), y)));
        ASSERT_EQ(rows[r][col].bg, TrueColour(At(SourceColumn(2 * col + 1, 2 * c.columns), y)));
      }
    }
  }
}

TEST_F(FrameFixture, CellsWithoutHalfBlocksShowOnePixelPerCellAsBackground) {
  const std::string out =
      EncodeCellFrame(vga, Area{0, 0, 100, 4}, CellColours::kTrueColour, CellGlyphs::kBlanks);
  EXPECT_EQ(out.find("\xE2"), std::string::npos) << "nothing but ASCII";
  // Read back: blanks count as cells, the background is the pixel.
  std::string cells;
  // Escape sequences are copied unchanged and each blank becomes a half block, the only glyph
  // ReadCells counts as a cell.
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\x1b') {
      const std::size_t end = out.find_first_of("Hm", i);
      cells += out.substr(i, end - i + 1);
      i = end;
    } else {
      EXPECT_EQ(out[i], ' ');
      cells += "\xE2\x96\x8C";
    }
  }
  const auto rows = ReadCells(cells);
  ASSERT_EQ(rows.size(), 4u);
  for (int r = 0; r < 4; ++r) {
    ASSERT_EQ(rows[r].size(), 100u);
    for (int col = 0; col < 100; ++col) {
      ASSERT_EQ(rows[r][col].bg, TrueColour(At(SourceColumn(col, 100), SourceRow(r, 4))));
      // A blank shows nothing of the foreground, so the encoder must not set one; the string is
      // then still empty.
      ASSERT_EQ(rows[r][col].fg, "") << "no foreground needed";
    }
  }
}

TEST(Cells, From160ColumnsEveryStripeShows) {
  test::RecordingDisplay display;
  Vga vga(display);
  for (int x = 0; x < 256; ++x) vga.memory()[x] = static_cast<std::uint8_t>(x);
  // 160 columns give 320 half cells, one for each column of the card, which is the fewest that can
  // reach them all. The odd widths check that uneven steps skip none.
  for (int columns : {160, 161, 233}) {
    std::vector<bool> seen(Vga::kWidth, false);
    for (int half = 0; half < 2 * columns; ++half) {
      seen[SourceColumn(half, 2 * columns)] = true;
    }
    for (int x = 0; x < Vga::kWidth; ++x) ASSERT_TRUE(seen[x]) << columns << " columns, x " << x;
  }
  // 25 rows share 200 lines, 8 to a row, so row 12 must take its line from 96 to 103.
  for (int row : {0, 12, 24}) {
    const int y = SourceRow(row, 25);
    EXPECT_GE(y, row * 8);
    EXPECT_LT(y, (row + 1) * 8);
  }
}

// Black gives 16 and white 231, not their equals among the first 16 colours, which users can
// redefine. {95, 135, 175} is a cube colour, 16 + 36 * 1 + 6 * 2 + 3 = 67. Greys run from 232 in
// steps of 10 starting at 8, so 128 is 244, and 240 goes to the last, 238.
TEST(Cells, NearestXtermColour) {
  struct Case {
    std::uint8_t red, green, blue, index;
  } cases[] = {{0, 0, 0, 16},        {255, 255, 255, 231}, {255, 0, 0, 196},
               {95, 135, 175, 67},   {128, 128, 128, 244}, {8, 8, 8, 232},
               {240, 240, 240, 255}, {100, 140, 170, 67}};
  for (const Case& c : cases) {
    EXPECT_EQ(NearestXterm256(c.red, c.green, c.blue), c.index)
        << int(c.red) << "," << int(c.green) << "," << int(c.blue);
  }
}

// A table of cube and grey colours shows as it is in 256 colours; one
// level off anywhere, and it does not.
TEST(Cells, ATableOfXtermColoursAloneShowsExactly) {
  ColourTable colours{};
  for (int i = 0; i < 256; ++i) {
    const auto grey = static_cast<std::uint8_t>(8 + 10 * (i % 24));
    colours[i] = i < 128 ? Rgb{95, 135, static_cast<std::uint8_t>(i % 2 ? 175 : 255)}
                         : Rgb{grey, grey, grey};
  }
  EXPECT_TRUE(AllXterm256(colours));
  // Entry 200 is the grey 8 + 10 * 8 = 88. With blue at 89 it is neither a grey of the ramp nor a
  // cube colour.
  colours[200].blue = static_cast<std::uint8_t>(colours[200].blue + 1);
  EXPECT_FALSE(AllXterm256(colours));
}

TEST_F(FrameFixture, CellsIn256ColoursUseTheNearestIndex) {
  const auto rows = ReadCells(EncodeCellFrame(vga, Area{0, 0, 160, 3}, CellColours::kXterm256));
  ASSERT_EQ(rows.size(), 3u);
  for (int col = 0; col < 160; ++col) {
    // 160 cells have 320 halves, so the left half of cell `col` is source column 2 * col exactly.
    // Row 1 of 3 is the middle one.
    const Expected e = At(2 * col, SourceRow(1, 3));
    EXPECT_EQ(rows[1][col].fg,
              "5;" + std::to_string(NearestXterm256(static_cast<std::uint8_t>(e.red),
                                                    static_cast<std::uint8_t>(e.green),
                                                    static_cast<std::uint8_t>(e.blue))));
  }
}

// ---- any indexed picture --------------------------------------------------

// A picture of another size than the card's, odd in both directions, whose
// every pixel has its own colour where it can.
IndexedPicture OddPicture(int width, int height) {
  IndexedPicture picture{{width, height, {}}, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      picture.indices.push_back(static_cast<std::uint8_t>(x * 5 + y * 3));
  }
  for (int i = 0; i < 256; ++i) {
    // These are full 8-bit components, not DAC levels, so an encoder that scaled them again would
    // be caught. Entry 45 is {45, 210, 129}.
    picture.palette[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                          static_cast<std::uint8_t>((i * 37) & 255)};
  }
  return picture;
}

std::string TrueColourOf(const IndexedPicture& picture, int x, int y) {
  const Rgb& c = picture.palette[picture.IndexAt(x, y)];
  return TrueColour({c.red, c.green, c.blue});
}

TEST(AnyPicture, EveryEncoderShowsItsOwnPixelsAndColours) {
  const IndexedPicture picture = OddPicture(37, 11);
  // kitty: the picture pixel for pixel.
  std::string payload;
  const std::vector<KittyChunk> chunks = SplitKitty(EncodeKittyFrame(picture, 40, 12));
  EXPECT_EQ(chunks.front().keys.at("s"), "37");
  EXPECT_EQ(chunks.front().keys.at("v"), "11");
  for (const KittyChunk& chunk : chunks) payload += chunk.payload;
  EXPECT_EQ(DecodeBase64(payload), PictureRgb(picture));
  const std::vector<std::uint8_t> rgb = PictureRgb(picture);
  ASSERT_EQ(rgb.size(), 37u * 11u * 3u);
  // Ties PictureRgb itself to the palette, as the comparison above only shows that it agrees with
  // the encoder. Pixel (9, 5) has index 9 * 5 + 5 * 3 = 60 and starts at byte 582.
  EXPECT_EQ(rgb[3 * (5 * 37 + 9)], picture.palette[9 * 5 + 5 * 3].red);
  // Cells: each half cell the source pixel under its centre.
  const auto rows =
      ReadCells(EncodeCellFrame(picture, Area{0, 0, 50, 7}, CellColours::kTrueColour));
  ASSERT_EQ(rows.size(), 7u);
  for (int r = 0; r < 7; ++r) {
    const int y = SourceRow(r, 7, picture.height);
    ASSERT_EQ(rows[r].size(), 50u);
    for (int col = 0; col < 50; ++col) {
      ASSERT_EQ(rows[r][col].fg, TrueColourOf(picture, SourceColumn(2 * col, 100, 37), y));
      ASSERT_EQ(rows[r][col].bg, TrueColourOf(picture, SourceColumn(2 * col + 1, 100, 37), y));
    }
  }
  // Sixel: decoded by ImageMagick, each output pixel the source pixel
  // under it, the picture's own palette in the registers.
  ScratchDir scratch;
  // The picture's own size, an enlargement by different factors across and down, and a reduction
  // that leaves out source pixels.
  for (const auto& [width, height] : {std::pair{37, 11}, std::pair{148, 111}, std::pair{20, 9}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    scratch.WriteFile("p.six", EncodeSixelFrame(picture, width, height));
    Capture("convert " + scratch.PathOf("p.six") + " " + scratch.PathOf("p.png"));
    const std::string shown = Capture("convert " + scratch.PathOf("p.png") + " -depth 8 rgb:-");
    ASSERT_EQ(shown.size(), static_cast<std::size_t>(width) * height * 3);
    int bad = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        int source_x = 0;
        while (source_x + 1 < 37 && (source_x + 1) * width / 37 <= x) ++source_x;
        const Rgb& want = picture.palette[picture.IndexAt(source_x, y * 11 / height)];
        const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
        const int want_rgb[3] = {want.red, want.green, want.blue};
        for (int k = 0; k < 3; ++k) {
          bad += std::abs(static_cast<std::uint8_t>(shown[at + k]) - want_rgb[k]) > 2;
        }
      }
    }
    EXPECT_EQ(bad, 0);
  }
}

TEST(AnyPicture, TheCardShowsAsThePictureOfItsMemoryAndDac) {
  test::RecordingDisplay display;
  Vga vga(display);
  vga.OutPort(Vga::kDacWriteIndex, 7);
  // One index write, then red, green and blue. The levels 63, 32 and 1 widen to 255, 130 and 4,
  // the colour expected below.
  for (const std::uint8_t level : {63, 32, 1}) vga.OutPort(Vga::kDacData, level);
  vga.memory()[5 * Vga::kWidth + 9] = 7;
  const IndexedPicture picture = PictureOf(vga);
  // Must hold before IndexAt is called, which relies on there being an index for every pixel.
  ASSERT_TRUE(picture.IsWhole());
  EXPECT_EQ(picture.width, 320);
  EXPECT_EQ(picture.height, 200);
  EXPECT_EQ(picture.IndexAt(9, 5), 7);
  EXPECT_EQ(picture.palette[7], (Rgb{255, 130, 4}));
  // The card's encoders are the picture's.
  EXPECT_EQ(EncodeSixelFrame(vga, 97, 31), EncodeSixelFrame(picture, 97, 31));
  EXPECT_EQ(EncodeKittyFrame(vga, 9, 4), EncodeKittyFrame(picture, 9, 4));
  // A picture shown in the card's place goes to the display whole; a
  // broken one never reaches it.
  vga.ShowPicture(OddPicture(3, 2));
  ASSERT_EQ(display.pictures().size(), 1u);
  EXPECT_EQ(display.pictures()[0].indices, OddPicture(3, 2).indices);
  IndexedPicture broken = OddPicture(3, 2);
  // A 3 x 2 picture needs six indices and now has five, so ShowPicture must throw.
  broken.indices.pop_back();
  EXPECT_THROW(vga.ShowPicture(broken), Failure);
  EXPECT_THROW(vga.ShowPicture(IndexedPicture{}), Failure);
  // Still the one picture from before: both refusals came before anything was passed to the
  // display.
  EXPECT_EQ(display.pictures().size(), 1u);
}

}  // namespace
}  // namespace qp
