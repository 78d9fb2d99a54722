// Tokens of any content: the integer value agrees with a plain reading of
// the digits, a real is either refused or a number within the 6-byte real's
// range, and taking tokens never reads past the data or loops.
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "palette/tokens.h"
#include "runtime/files.h"

namespace {

// The integer rules once more, by the standard library's digit reading.
std::optional<std::int32_t> ReferenceInteger(std::string_view token) {
  bool negative = false;
  if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
    negative = token[0] == '-';
    token.remove_prefix(1);
  }
  const bool hex = !token.empty() && token[0] == '$';
  if (hex) token.remove_prefix(1);
  if (token.empty()) return std::nullopt;
  for (char c : token) {
    const bool ok =
        hex ? std::isxdigit(static_cast<unsigned char>(c)) != 0 : (c >= '0' && c <= '9');
    if (!ok) return std::nullopt;
  }
  while (token.size() > 1 && token[0] == '0') token.remove_prefix(1);
  if (token.size() > 10) return std::nullopt;
  std::uint64_t magnitude = 0;
  std::from_chars(token.data(), token.data() + token.size(), magnitude, hex ? 16 : 10);
  if (hex) {
    if (magnitude > 0xFFFFFFFFull) return std::nullopt;
    const std::uint32_t word = static_cast<std::uint32_t>(magnitude);
    return static_cast<std::int32_t>(negative ? 0u - word : word);
  }
  if (magnitude > (negative ? 2147483648ull : 2147483647ull)) return std::nullopt;
  return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(magnitude)
                                            : static_cast<std::int64_t>(magnitude));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  qp::InputFile integers = qp::InputFile::FromBytes(text);
  for (std::size_t tokens = 0;; ++tokens) {
    const auto token = qp::TakeToken<qp::kIntegerTokenLimit>(integers);
    if (token.empty()) break;
    if (tokens > size) __builtin_trap();
    if (qp::IntegerTokenValue(token.view()) != ReferenceInteger(token.view())) __builtin_trap();
  }

  qp::InputFile reals = qp::InputFile::FromBytes(text);
  for (;;) {
    const auto token = qp::TakeToken<qp::kRealTokenLimit>(reals);
    if (token.empty()) break;
    const std::optional<double> value = qp::RealTokenValue(token.view());
    if (!value) continue;
    const double magnitude = std::fabs(*value);
    if (!std::isfinite(*value) || magnitude > 1.7014118346046e38) __builtin_trap();
    if (magnitude != 0.0 && magnitude < 2.9387358770557e-39) __builtin_trap();
  }
  return 0;
}
