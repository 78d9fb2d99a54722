// Arbitrary bytes as CP437 and as UTF-8: a CP437 string survives the trip
// to UTF-8 and back, every conversion terminates, the UTF-8 produced is
// valid, and the ASCII stand-ins are never control bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "runtime/cp437.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

// Whether `text` is well-formed UTF-8 (no overlongs, surrogates or values
// beyond U+10FFFF).
bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<std::uint8_t>(text[i]);
    std::size_t length = lead < 0x80                    ? 1
                         : lead >= 0xC2 && lead <= 0xDF ? 2
                         : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                        : 0;
    if (length == 0 || i + length > text.size()) return false;
    char32_t value = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<std::uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      value = (value << 6) | (next & 0x3F);
    }
    constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kMinimum[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const std::string utf8 = qp::Cp437StringToUtf8(bytes);
  Check(IsUtf8(utf8));
  Check(qp::Utf8ToCp437(utf8) == bytes);

  // As UTF-8 text: at most one CP437 code per byte, and valid text keeps
  // every character (as '?' when CP437 lacks it).
  const std::string cp437 = qp::Utf8ToCp437(bytes);
  Check(cp437.size() <= bytes.size());
  if (IsUtf8(bytes)) {
    std::size_t characters = 0;
    for (char ch : bytes) characters += (static_cast<std::uint8_t>(ch) & 0xC0) != 0x80;
    Check(cp437.size() == characters);
  }

  for (std::uint8_t code : cp437) {
    const char ascii = qp::Cp437ToAscii(code);
    Check(ascii >= 0x20 && ascii < 0x7F);
    Check(IsUtf8(qp::Cp437ToUtf8(code)));
  }
  return 0;
}
