#include "palette/tokens.h"

#include <charconv>
#include <cmath>
#include <string>

namespace qp {

namespace {

// The range of the 6-byte real the factor was held in: 2^-128 up to
// (2 - 2^-39) * 2^126.
const double kRealMin = std::ldexp(1.0, -128);
const double kRealMax = std::ldexp(2.0 - std::ldexp(1.0, -39), 126);

constexpr std::uint64_t kWordLimit = 0xFFFFFFFFull;
constexpr std::int64_t kInt32Magnitude = 2147483648ll;  // of the most negative

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// $ digits, worth at most 32 bits; a minus takes the two's complement, as
// a 32-bit register would.
std::optional<std::int32_t> HexValue(std::string_view digits, bool negative) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    const int digit = HexDigit(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint64_t>(digit);
    if (value > kWordLimit) return std::nullopt;
  }
  std::uint32_t word = static_cast<std::uint32_t>(value);
  if (negative) word = 0u - word;
  return static_cast<std::int32_t>(word);
}

std::optional<std::int32_t> DecimalValue(std::string_view digits, bool negative) {
  if (digits.empty()) return std::nullopt;
  std::int64_t magnitude = 0;
  for (char c : digits) {
    if (!IsDigit(c)) return std::nullopt;
    magnitude = magnitude * 10 + (c - '0');
    // Leading zeros may make a token long, so the range is checked as the
    // digits come rather than by counting them.
    if (magnitude > kInt32Magnitude) return std::nullopt;
  }
  if (!negative && magnitude == kInt32Magnitude) return std::nullopt;
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::string_view TakeDigits(std::string_view& rest) {
  std::size_t n = 0;
  while (n < rest.size() && IsDigit(rest[n])) ++n;
  const std::string_view digits = rest.substr(0, n);
  rest.remove_prefix(n);
  return digits;
}

}  // namespace

std::optional<std::int32_t> IntegerTokenValue(std::string_view token) {
  bool negative = false;
  if (!token.empty() && (token.front() == '+' || token.front() == '-')) {
    negative = token.front() == '-';
    token.remove_prefix(1);
  }
  if (!token.empty() && token.front() == '$') return HexValue(token.substr(1), negative);
  return DecimalValue(token, negative);
}

std::optional<double> RealTokenValue(std::string_view token) {
  std::string_view rest = token;
  bool negative = false;
  if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
    negative = rest.front() == '-';
    rest.remove_prefix(1);
  }
  const std::string_view whole = TakeDigits(rest);
  std::string_view fraction;
  bool has_point = false;
  if (!rest.empty() && rest.front() == '.') {
    has_point = true;
    rest.remove_prefix(1);
    fraction = TakeDigits(rest);
  }
  // Either side of the point may be empty, but a number without a point
  // needs its digits.
  if (whole.empty() && !has_point) return std::nullopt;
  int exponent = 0;
  if (!rest.empty() && (rest.front() == 'E' || rest.front() == 'e')) {
    const std::optional<std::int32_t> value = IntegerTokenValue(rest.substr(1));
    if (!value || *value < -kMaxRealExponent || *value > kMaxRealExponent) return std::nullopt;
    exponent = *value;
    rest = {};
  }
  if (!rest.empty()) return std::nullopt;

  // At most 64 digits and an exponent within 63: always a finite double.
  std::string text(whole.empty() ? "0" : whole);
  text += '.';
  text += fraction.empty() ? "0" : fraction;
  text += 'e';
  text += std::to_string(exponent);
  double magnitude = 0.0;
  std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (magnitude > kRealMax) return std::nullopt;
  if (magnitude < kRealMin) magnitude = 0.0;
  return negative ? -magnitude : magnitude;
}

std::int32_t OffsetOfToken(std::string_view token, Where where) {
  const std::optional<std::int32_t> offset = IntegerTokenValue(token);
  if (!offset || *offset < kMinOffset || *offset > kMaxOffset) throw Failure(kInvalidNumber, where);
  return *offset;
}

double FactorOfToken(std::string_view token, Where where) {
  const std::optional<double> factor = RealTokenValue(token);
  if (!factor) throw Failure(kInvalidNumber, where);
  return *factor;
}

}  // namespace qp
