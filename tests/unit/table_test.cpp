// The palette table: the lines the dump writes, and how a table is read
// back, both through the buffered reader the program uses and character by
// character (the two must always agree).

#include "palette/table.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "palette/lump.h"
#include "runtime/files.h"
#include "support/files_in.h"
#include "support/scratch_dir.h"
#include "support/table_reading.h"

namespace qp {
namespace {

using test::DumpedTable;
using test::ReadTableBuffered;
using test::ReadTableCharByChar;
using ReadResult = test::TableReadResult;

// Takes ints so that a case can list values above 127 without a cast; each is narrowed to one
// byte, 255 to 0xFF. Appending char by char keeps zero bytes, at which a C string would end.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

// The same size and seed give the same bytes on each run, since the standard fixes the output of
// mt19937, so a failure can be repeated.
std::string RandomLump(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string lump(size, '\0');
  for (char& c : lump) c = static_cast<char>(random() & 0xFF);
  return lump;
}

TEST(TableWriterTest, LinesAreLaidOutInFixedColumns) {
  const TableTexts& texts = TableLineTexts();
  struct Case {
    std::uint8_t label;
    std::array<std::uint8_t, 3> rgb;
    const char* line;
  } cases[] = {
      {0, {0, 0, 0}, "  0:   0   0   0\r\n"},
      {7, {1, 22, 255}, "  7:   1  22 255\r\n"},
      {42, {100, 9, 10}, " 42: 100   9  10\r\n"},
      {255, {255, 255, 255}, "255: 255 255 255\r\n"},
  };
  for (const Case& c : cases) {
    // Room for the 18 characters of a line and no terminating zero: three for the label, a colon,
    // three values of four columns each, then CR LF. The string compared below is therefore built
    // with an explicit length.
    char line[kTableLineLength];
    FormatTableLine(texts, c.label, c.rgb.data(), line);
    EXPECT_EQ(std::string(line, kTableLineLength), c.line);
  }
}

struct TableCase {
  const char* what;
  std::string text;
  // The bytes read and how the reading ended. A case that gives bytes alone expects no error; with
  // kInvalidNumber the bytes are the values accepted before the refused one, even when they stop
  // inside a colour.
  ReadResult expected;
};

// A line is read as up to four label characters, whatever they are, then three numbers, then the
// rest up to the line end. Numbers are looked for across line ends, while a label stops at one. In
// "0: 12 34 56" the label takes "0: 1", so red is 2; " 100:" leaves its colon where red should
// begin and is refused. A missing blue goes on to the next line and meets "1:", which is no
// number. Once a colour has begun, values still owed at Ctrl-Z or the end of the text become 0.
std::vector<TableCase> TableCases() {
  const std::string two_lines = Bytes({1, 2, 3, 40, 50, 255});
  return {
      {"CR LF lines", "  0:   1   2   3\r\n  1:  40  50 255\r\n", {two_lines}},
      {"LF lines", "  0:   1   2   3\n  1:  40  50 255\n", {two_lines}},
      {"CR lines", "  0:   1   2   3\r  1:  40  50 255\r", {two_lines}},
      {"mixed line ends", "  0:   1   2   3\n  1:  40  50 255\r\n", {two_lines}},
      {"no line end at the end", "  0:   1   2   3\r\n  1:  40  50 255", {two_lines}},
      {"empty", "", {}},
      {"only blank lines", "\r\n  \t \r\n\n", {}},
      {"only a Ctrl-Z", "\x1a  0:   1   2   3\r\n", {}},
      {"trailing blank line", "  0:   1   2   3\r\n\r\n", {Bytes({1, 2, 3})}},
      {"trailing LF blank lines", "  0:   1   2   3\n\n \t\n", {Bytes({1, 2, 3})}},
      {"trailing blanks, then Ctrl-Z", "  0:   1   2   3\r\n   \r\n\x1a", {Bytes({1, 2, 3})}},
      {"trailing Ctrl-Z and junk", "  0:   1   2   3\r\n\x1ajunk 9 9 9", {Bytes({1, 2, 3})}},
      // Only blanks, tabs and line ends count as nothing.
      {"trailing form feed line", "  0:   1   2   3\r\n\f\r\n", {Bytes({1, 2, 3, 0, 0, 0})}},
      {"trailing label alone", "  0:   1   2   3\r\n  1:", {Bytes({1, 2, 3, 0, 0, 0})}},
      {"Ctrl-Z inside a line", "  0:   1   2\x1a   3\r\n", {Bytes({1, 2, 0})}},
      {"blank line between colours",
       "  0:   1   2   3\r\n\r\n  1:   4   5   6\r\n",
       {Bytes({1, 2, 3}), kInvalidNumber}},
      {"LF after CR LF is a blank line",
       "  0:   1   2   3\r\n\n  1:   4   5   6\r\n",
       {Bytes({1, 2, 3}), kInvalidNumber}},
      {"missing blue takes the next label",
       "  0:   1   2\r\n  1:   3   4   5\r\n",
       {Bytes({1, 2}), kInvalidNumber}},
      {"missing blue from a line without label",
       "  0:   1   2\r\n       3  junk\r\n  1:   4   5   6\r\n",
       {Bytes({1, 2, 3, 4, 5, 6})}},
      {"missing values at the end are 0", "  0:   1", {Bytes({1, 0, 0})}},
      {"rest of the line is skipped", "  0:   1   2   3 4 whatever:\r\n", {Bytes({1, 2, 3})}},
      {"label of other characters", "abcd 1 2 3\r\nwxyz7 8 9\r\n", {Bytes({1, 2, 3, 7, 8, 9})}},
      {"short label cuts the value", "0: 12 34 56\r\n", {Bytes({2, 34, 56})}},
      {"short label in the middle",
       "0: 1   2   3\r\n  1:   4   5   6\r\n",
       {Bytes({2, 3}), kInvalidNumber}},
      {"short label on the last line", "  0:   1   2   3\r\n1: 4\r\n", {Bytes({1, 2, 3, 0, 0, 0})}},
      {"long label leaves its colon", " 100:   1   2   3\r\n", {"", kInvalidNumber}},
      {"label cut by the line end", "  \r\n  1:   4   5   6\r\n", {"", kInvalidNumber}},
      {"hexadecimal and signs", "  0: $FF  +7 $0a\r\n", {Bytes({255, 7, 10})}},
      {"leading zeros", "  0: 000 010 0255\r\n", {Bytes({0, 10, 255})}},
      {"256 is refused", "  0:   1 256   3\r\n", {Bytes({1}), kInvalidNumber}},
      {"-1 is refused", "  0:  -1   2   3\r\n", {"", kInvalidNumber}},
      {"$100 is refused", "  0:   1   2 $100\r\n", {Bytes({1, 2}), kInvalidNumber}},
      {"a 33-bit value is refused", "  0: 9999999999 0 0\r\n", {"", kInvalidNumber}},
      {"a letter is refused", "  0:   1   x   3\r\n", {Bytes({1}), kInvalidNumber}},
      {"blue is checked before its line is skipped",
       "  0:   1   2   3x\r\n",
       {Bytes({1, 2}), kInvalidNumber}},
  };
}

TEST(TableReaderTest, ReadsByTheRules) {
  for (const TableCase& c : TableCases()) {
    EXPECT_EQ(ReadTableBuffered(InputFile::FromBytes(c.text)), c.expected) << c.what;
    EXPECT_EQ(ReadTableCharByChar(c.text), c.expected) << c.what << " (character by character)";
  }
}

TEST(TableReaderTest, DumpedTablesReadBackInEveryLineEndForm) {
  // A line holds three values, so 3, 771 and 15000 bytes make 1, 257 and 5000 lines. 257 is one
  // more than an eight-bit label can tell apart, which does no harm because the reader skips
  // labels without comparing them. No bytes at all must read back as an empty lump, without an
  // error.
  for (std::size_t size : {std::size_t{0}, std::size_t{3}, std::size_t{kLumpSize}, std::size_t{771},
                           std::size_t{3 * 5000}}) {
    const std::string lump = RandomLump(size, static_cast<unsigned>(size));
    for (std::string_view line_end : {"\r\n", "\n", "\r"}) {
      const std::string table = DumpedTable(lump, line_end);
      EXPECT_EQ(ReadTableBuffered(InputFile::FromBytes(table)), ReadResult{lump})
          << size << " bytes, line end " << line_end.size();
      EXPECT_EQ(ReadTableCharByChar(table), ReadResult{lump});
    }
  }
}

TEST(TableReaderTest, FromAFileWithLinesAcrossEveryBufferBoundary) {
  // A padded first line shifts all the others, so that over the shifts
  // every character of a line, CR and LF included, falls on the edge of a
  // read buffer.
  ScratchDir dir;
  Files files = test::FilesIn(dir.fd());
  // Past the read buffer even in lines of 17 characters.
  const std::size_t lines = kInputBufferSize / (kTableLineLength - 1) + 100;
  const std::string lump = RandomLump(3 * lines, 7);
  for (std::string_view line_end : {"\r\n", "\r"}) {
    const std::string table = DumpedTable(lump, line_end);
    for (std::size_t pad = 0; pad < kTableLineLength; ++pad) {
      // Index 16, just past blue's last digit and before the line end, whichever form that has.
      // Blanks put here belong to the rest of the line, which the reader skips, so the values stay
      // the same while all later lines move.
      const std::size_t first_end = kTableLineLength - 2;
      std::string padded = table;
      padded.insert(first_end, std::string(pad, ' '));
      dir.WriteFile("T.TXT", padded);
      EXPECT_EQ(ReadTableBuffered(files.OpenText("T.TXT")), ReadResult{lump})
          << "padding " << pad << ", line end " << line_end.size();
    }
  }
}

// Length 0 means that the line is left to the slow path, not that it is wrong: 007 is a valid
// number there. Otherwise the length includes the line end, 16 characters plus 2 for CR LF or 1
// for a lone LF or CR. A CR as the last character is refused because an LF could still follow,
// whereas a final LF is complete. The label may hold characters such as \x01, but no line end or
// Ctrl-Z. '/' and ':' are the ASCII neighbours of '0' and '9', so they try both edges of the digit
// check.
TEST(ScanWrittenLineTest, TakesOnlyWholeLinesInTheWrittenLayout) {
  struct Case {
    std::string text;
    std::optional<std::array<std::uint8_t, 3>> rgb;
    std::size_t length = 0;
  } cases[] = {
      {"  0:   1  22 255\r\nX", std::array<std::uint8_t, 3>{1, 22, 255}, 18},
      {"255:   0   0   0\r\n", std::array<std::uint8_t, 3>{0, 0, 0}, 18},
      {"xyz: 999 999 999\r\n", std::nullopt},
      {"  0: 255 255 255\r\n", std::array<std::uint8_t, 3>{255, 255, 255}, 18},
      {"  0:   0  10 100\r\n", std::array<std::uint8_t, 3>{0, 10, 100}, 18},
      {"  0: 1 2   3   4\r\n", std::nullopt},
      {"  0:   1  22 2 5\r\n", std::nullopt},
      {"  0:   1  22 25 \r\n", std::nullopt},
      {"  0:\t  1  22 255\r\n", std::nullopt},
      {"  0:  /1  22 255\r\n", std::nullopt},
      {"  0:  :1  22 255\r\n", std::nullopt},
      {"  0:   1  22 255\x1a", std::nullopt},
      {"  \n:   1  22 255\r\n", std::nullopt},
      {"  0:   1  22 255\nX", std::array<std::uint8_t, 3>{1, 22, 255}, 17},
      {"  0:   1  22 255\rX", std::array<std::uint8_t, 3>{1, 22, 255}, 17},
      {"\x01\x02\x03\x04   7  22 255\n", std::array<std::uint8_t, 3>{7, 22, 255}, 17},
      {"  0: 007  22 255\r\n", std::nullopt},  // leading zeros: by the rules
      {"  0:   1  22 255\r", std::nullopt},    // whether LF follows is unseen
      {"  0:   1  22 255", std::nullopt},      // the line end is unseen
      {"  0:   1  22 256\r\n", std::nullopt},  // refused, by the slow path
      {"  0:   1  2  255\r\n", std::nullopt},
      {"  0:    1 22 255\r\n", std::nullopt},
      {"  0:   1  22 255 \r\n", std::nullopt},
      {"  0:  -1  22 255\r\n", std::nullopt},
      {"  0: $FF  22 255\r\n", std::nullopt},
      {"  0:       22 255\r\n", std::nullopt},
      {" \r0:   1  22 255\r\n", std::nullopt},
      {"\x1a 0:   1  22 255\r\n", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(c.text.data());
    std::array<std::uint8_t, 3> rgb{};
    const std::size_t length = ScanWrittenLine({data, c.text.size()}, rgb);
    // Must be an assertion: it ends the test before the empty optional would be dereferenced
    // below.
    ASSERT_EQ(length != 0, c.rgb.has_value()) << '"' << c.text << '"';
    if (length != 0) {
      EXPECT_EQ(rgb, *c.rgb);
      EXPECT_EQ(length, c.length);
    }
  }
}

// What a batch must take: ScanWrittenLine line after line, as long as 18
// characters are left from the line's start.
std::pair<std::string, std::size_t> ScanLineByLine(std::basic_string_view<std::uint8_t> text,
                                                   std::size_t max_lines) {
  std::string rgb_bytes;
  std::size_t used = 0;
  std::array<std::uint8_t, 3> rgb{};
  // The subtraction can't wrap, because used grows only by lengths found within the text. Fewer
  // than 18 characters end the loop even if they hold a whole line: of two lines ended by LF, 34
  // characters together, the first is taken and the 17 left are not.
  for (std::size_t lines = 0; lines < max_lines && text.size() - used >= kTableLineLength;
       ++lines) {
    const std::size_t length = ScanWrittenLine(text.substr(used), rgb);
    // A refused line is not skipped; used stays at its start, where other reading would have to go
    // on.
    if (length == 0) break;
    rgb_bytes.append(reinterpret_cast<const char*>(rgb.data()), rgb.size());
    used += length;
  }
  return {rgb_bytes, used};
}

TEST(ScanWrittenLinesTest, TakesWhatLineByLineScansTakeFromAnyStart) {
  // Written lines with every line end, now and then one the batch must
  // stop at.
  std::mt19937 random(11);
  const TableTexts& texts = TableLineTexts();
  // Six lines that a scan refuses, and a last one that it takes in spite of its unprintable label.
  const char* const others[] = {"  5: 007   1   2\r\n",
                                "  5:   1\t  2   3\r\n",
                                "  5:   1   2   3 \r\n",
                                "  \n:   1   2   3\r\n",
                                "  5:   1 256   3\r\n",
                                "  5:   1   2   3\x1a",
                                "\x01\x02\x03\x04   7  22 255\r\n"};
  std::string text;
  for (int line = 0; line < 300; ++line) {
    if (random() % 16 == 0) {
      text += others[random() % std::size(others)];
      continue;
    }
    const std::array<std::uint8_t, 3> rgb = {static_cast<std::uint8_t>(random()),
                                             static_cast<std::uint8_t>(random()),
                                             static_cast<std::uint8_t>(random())};
    char written[kTableLineLength];
    FormatTableLine(texts, static_cast<std::uint8_t>(random()), rgb.data(), written);
    // Keeps the 16 characters before the written CR LF and puts one of the three line ends after
    // them, so that lines of 17 and 18 characters mix in the text.
    text.append(written, kTableLineLength - 2);
    text += std::array<const char*, 3>{"\r\n", "\n", "\r"}[random() % 3];
  }
  const std::basic_string_view<std::uint8_t> all(reinterpret_cast<const std::uint8_t*>(text.data()),
                                                 text.size());
  // Room for the largest max_lines below. The text is made of 300 lines, so a cap of 400 is not
  // reached and the batch ends at a refused line or near the end of the text.
  std::vector<std::uint8_t> rgb(3 * 400);
  // Most starts lie inside a line, where the columns are out of step; the two scans must agree
  // there too, down to taking nothing.
  for (std::size_t start = 0; start < text.size(); ++start) {
    for (std::size_t max_lines : {std::size_t{1}, std::size_t{5}, std::size_t{400}}) {
      std::size_t used = 0;
      const std::size_t lines = ScanWrittenLines(all.substr(start), rgb.data(), max_lines, used);
      const auto [expected, expected_used] = ScanLineByLine(all.substr(start), max_lines);
      // Only the first 3 * lines bytes are compared, as the rest of the buffer keeps what earlier
      // passes wrote. A batch that takes too few or too many lines fails here as well, by the
      // length of the string.
      ASSERT_EQ(std::string(reinterpret_cast<const char*>(rgb.data()), 3 * lines), expected)
          << "from " << start << ", at most " << max_lines;
      ASSERT_EQ(used, expected_used) << "from " << start << ", at most " << max_lines;
    }
  }
}

}  // namespace
}  // namespace qp
