// The integer and real tokens of tables and prompts: which forms are
// numbers, their values and limits, and what a token leaves unread.

#include "palette/tokens.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "runtime/files.h"

namespace qp {
namespace {

struct IntegerCase {
  const char* token;
  std::optional<std::int32_t> value;  // nullopt: an invalid number
};

TEST(IntegerTokenTest, FormsAndRanges) {
  const IntegerCase cases[] = {
      {"0", 0},
      {"7", 7},
      {"255", 255},
      {"+12", 12},
      {"-1", -1},
      {"-0", 0},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"00000000000000000000002147483647", 2147483647},  // 32 characters
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"$0", 0},
      {"$ff", 255},
      {"$FF", 255},
      {"$1FF", 511},
      {"$aBc", 0xABC},
      {"+$10", 16},
      {"-$1", -1},
      {"$7FFFFFFF", 2147483647},
      {"$80000000", INT32_MIN},
      {"$FFFFFFFF", -1},
      {"-$FFFFFFFF", 1},
      {"$00000000000FFFFFFFF", -1},  // leading zeros are worth nothing
      {"$100000000", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"$", std::nullopt},
      {"-$", std::nullopt},
      {"+-1", std::nullopt},
      {"--1", std::nullopt},
      {"$-1", std::nullopt},
      {"1:", std::nullopt},
      {"12a", std::nullopt},
      {"$G", std::nullopt},
      {"0x10", std::nullopt},
      {"1.5", std::nullopt},
      {"1e2", std::nullopt},
      {"1,5", std::nullopt},
      {"٣", std::nullopt},
  };
  for (const IntegerCase& c : cases) {
    EXPECT_EQ(IntegerTokenValue(c.token), c.value) << "token \"" << c.token << '"';
  }
}

struct RealCase {
  const char* token;
  std::optional<double> value;  // nullopt: an invalid number
};

TEST(RealTokenTest, FormsAndRanges) {
  const RealCase cases[] = {
      {"1", 1.0},
      {"0.5", 0.5},
      {".5", 0.5},
      {"5.", 5.0},
      {".", 0.0},
      {"+.", 0.0},
      {"-.", 0.0},
      {"-1.25", -1.25},
      {"+2", 2.0},
      {"1e2", 100.0},
      {"1E2", 100.0},
      {"1e+2", 100.0},
      {"1e-2", 0.01},
      {"2.5e1", 25.0},
      {".5e1", 5.0},
      {"5.e1", 50.0},
      {"1e$A", 1e10},  // the exponent is an integer token
      {"1e38", 1e38},
      {"1e-38", 1e-38},
      {"1e63", std::nullopt},  // a valid exponent, but too large a number
      {"1e-63", 0.0},
      {"1.7e38", 1.7e38},
      {"1e-50", 0.0},
      {"2.9e-39", 0.0},  // below the smallest real
      {"1e39", std::nullopt},
      {"1.71e38", std::nullopt},
      {"-1e39", std::nullopt},
      {"1e64", std::nullopt},
      {"1e-64", std::nullopt},
      {"0e64", std::nullopt},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {"1e1.5", std::nullopt},
      {"e5", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"1,5", std::nullopt},
      {"$10", std::nullopt},
      {"1.2.3", std::nullopt},
      {"1x", std::nullopt},
      {"..", std::nullopt},
      {"1 ", std::nullopt},
  };
  for (const RealCase& c : cases) {
    const std::optional<double> value = RealTokenValue(c.token);
    ASSERT_EQ(value.has_value(), c.value.has_value()) << "token \"" << c.token << '"';
    if (value) {
      EXPECT_DOUBLE_EQ(*value, *c.value) << "token \"" << c.token << '"';
    }
  }
  // Just inside the limits a real still holds the number.
  EXPECT_GT(*RealTokenValue("3e-39"), 0.0);
  EXPECT_TRUE(RealTokenValue("1.70141e38").has_value());
  // A mantissa of 64 characters loses none of its digits.
  EXPECT_DOUBLE_EQ(*RealTokenValue("0." + std::string(61, '0') + "1e62"), 1.0);
}

// What TakeToken takes, and the next character left for the reader.
struct TakeCase {
  std::string input;
  std::string token;
  int next;  // the character Peek() sees afterwards; -1 at the end
};

TEST(TakeTokenTest, SkipsSpaceAcrossLinesAndStopsWhereTheRulesSay) {
  const TakeCase cases[] = {
      {"12 34", "12", ' '},
      {"  \t\r\n\r\n  42\r\n", "42", '\r'},
      {std::string("\0\x01\x1f 9", 5), "9", -1},  // every code up to 32 is space
      {"", "", -1},
      {"   ", "", -1},
      {"  \x1a 5", "", kCtrlZ},  // Ctrl-Z ends the data, unread
      {"5\x1a", "5", kCtrlZ},
      {"ab:c\x7f\xff x", "ab:c\x7f\xff", ' '},            // codes above 32 are token
      {std::string(40, '1'), std::string(32, '1'), '1'},  // the 33rd waits
  };
  for (const TakeCase& c : cases) {
    InputFile in = InputFile::FromBytes(c.input);
    const TokenText<kIntegerTokenLimit> token = TakeToken<kIntegerTokenLimit>(in);
    EXPECT_EQ(std::string(token.view()), c.token) << "input \"" << c.input << '"';
    EXPECT_EQ(in.Peek(), c.next) << "input \"" << c.input << '"';
  }
}

TEST(TakeTokenTest, RealTokensAreCutAtSixtyFourCharacters) {
  InputFile in = InputFile::FromBytes(std::string(70, '5'));
  EXPECT_EQ(TakeToken<kRealTokenLimit>(in).size, 64u);
  EXPECT_EQ(TakeToken<kRealTokenLimit>(in).size, 6u);
}

TEST(SkipTokenSpaceTest, TellsBlankLinesFromOtherControlCharacters) {
  InputFile blank = InputFile::FromBytes(" \t\r\n\n\r ");
  EXPECT_TRUE(SkipTokenSpace(blank));
  InputFile form_feed = InputFile::FromBytes(" \f ");
  EXPECT_FALSE(SkipTokenSpace(form_feed));
}

TEST(ReadIntegerTokenTest, EmptyIsZeroInvalidIs106) {
  InputFile in = InputFile::FromBytes(" 10 -3 $1F\r\n");
  EXPECT_EQ(ReadIntegerToken(in), 10);
  EXPECT_EQ(ReadIntegerToken(in), -3);
  EXPECT_EQ(ReadIntegerToken(in), 31);
  EXPECT_EQ(ReadIntegerToken(in), 0);  // the data has ended
  EXPECT_EQ(ReadIntegerToken(in), 0);

  InputFile bad = InputFile::FromBytes("  1:");
  try {
    ReadIntegerToken(bad);
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.code(), kInvalidNumber);
  }
  // A 33-digit number is read as its first 32 digits, then the rest.
  InputFile long_token = InputFile::FromBytes(std::string(32, '0') + "7");
  EXPECT_EQ(ReadIntegerToken(long_token), 0);
  EXPECT_EQ(ReadIntegerToken(long_token), 7);
}

}  // namespace
}  // namespace qp
