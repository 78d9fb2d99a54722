// The terminal vocabulary: replies read back from what a terminal may send,
// sequences built as a terminal parses them.
#include "console/escapes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qp::esc {
namespace {

// An empty expected value means that the reply must be rejected. The name becomes part of the
// test's name, so it must be unique and use only letters, digits and underscores.
struct CursorCase {
  const char* name;
  std::string reply;
  std::optional<CursorPosition> expected;
};

class CursorReport : public testing::TestWithParam<CursorCase> {};

TEST_P(CursorReport, ReadsThePositionOrNothing) {
  const CursorCase& c = GetParam();
  const std::optional<CursorPosition> got = ParseCursorReport(c.reply);
  // Must be an ASSERT: if only got held a value, going on would dereference the empty expected
  // value below.
  ASSERT_EQ(got.has_value(), c.expected.has_value());
  if (got) {
    EXPECT_EQ(got->row, c.expected->row);
    EXPECT_EQ(got->col, c.expected->col);
  }
}

// Laid out by hand: a case a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Replies, CursorReport,
    testing::Values(CursorCase{"plain", "\x1b[24;1R", CursorPosition{24, 1}},
                    CursorCase{"wide", "\x1b[3;132R", CursorPosition{3, 132}},
                    CursorCase{"eight_bit_csi", "\x9b" "5;7R", CursorPosition{5, 7}},
                    CursorCase{"row_missing", "\x1b[;5R", std::nullopt},
                    CursorCase{"column_missing", "\x1b[5;R", std::nullopt},
                    CursorCase{"one_number", "\x1b[5R", std::nullopt},
                    CursorCase{"three_numbers", "\x1b[1;2;3R", std::nullopt},
                    CursorCase{"private_lead", "\x1b[?5;7R", std::nullopt},
                    CursorCase{"other_final", "\x1b[5;7H", std::nullopt},
                    CursorCase{"no_introducer", "5;7R", std::nullopt},
                    CursorCase{"overflow", "\x1b[99999999999;1R", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(CsiReply, NumbersWithLeadAndFinal) {
  EXPECT_EQ(ParseCsiReply("\x1b[?62;4;22c", "?", 'c'), (std::vector<int>{62, 4, 22}));
  // An empty field between semicolons counts as 0 here, whereas ParseCursorReport rejects a reply
  // with its row or column missing.
  EXPECT_EQ(ParseCsiReply("\x1b[?1;;5S", "?", 'S'), (std::vector<int>{1, 0, 5}));
  // An empty lead means that the numbers follow the introducer directly.
  EXPECT_EQ(ParseCsiReply("\x1b[6;20;10t", "", 't'), (std::vector<int>{6, 20, 10}));
  EXPECT_FALSE(ParseCsiReply("\x1b[62;4c", "?", 'c'));  // lead missing
  EXPECT_FALSE(ParseCsiReply("\x1b[?6x2c", "?", 'c'));  // not a number
  // The reply stops after its lead, with no final byte, so there is no result, not an empty list.
  EXPECT_FALSE(ParseCsiReply("\x1b[?", "?", 'c'));
}

// The calls append to one string without clearing it, so the order of the sequences is checked
// too. Column 1 is the terminal's default: (25, 1) shortens to ESC[25H, while (3, 80) needs both
// numbers.
TEST(Sequences, CursorAddressLeavesColumnOneOut) {
  std::string out;
  AppendCursorTo(25, 1, out);
  AppendCursorTo(3, 80, out);
  AppendScrollRegion(1, 24, out);
  AppendSgr(93, out);
  EXPECT_EQ(out, "\x1b[25H\x1b[3;80H\x1b[1;24r\x1b[93m");
}

}  // namespace
}  // namespace qp::esc
