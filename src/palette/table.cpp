#include "palette/table.h"

#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qp {

namespace {

TableTexts BuildTableTexts() {
  TableTexts texts{};
  char buffer[8];
  for (int i = 0; i < 256; ++i) {
    std::snprintf(buffer, sizeof buffer, "%3d:", i);
    std::memcpy(texts.label[i].data(), buffer, kLabelLength);
    std::snprintf(buffer, sizeof buffer, "%4d", i);
    std::memcpy(texts.field[i].data(), buffer, kFieldLength);
  }
  return texts;
}

// A component field as written: a blank, then one to three digits
// right-aligned behind blanks. Anything else gives a value above 255, as a
// value above 255 does itself. Branch-free: the digit counts of a table
// vary line by line, and a guess about them would be wrong too often.
inline unsigned FieldValue(const std::uint8_t* field) {
  constexpr unsigned kNotWritten = 0x400;
  const unsigned d1 = field[1] - unsigned{'0'};
  const unsigned d2 = field[2] - unsigned{'0'};
  const unsigned d3 = field[3] - unsigned{'0'};
  const unsigned digit1 = d1 < 10, digit2 = d2 < 10, digit3 = d3 < 10;
  const unsigned blank1 = field[1] == ' ', blank2 = field[2] == ' ';
  const unsigned laid_out = (field[0] == ' ') & digit3 & (digit2 | blank2) & (digit1 | blank1) &
                            ((digit1 ^ 1u) | digit2);
  // A blank counts as 0: masks, not conditions, so no branch is made.
  const unsigned value = ((d1 * 100) & (0u - digit1)) + ((d2 * 10) & (0u - digit2)) +
                         (d3 & (0u - digit3));
  return value | ((laid_out ^ 1u) * kNotWritten);
}

constexpr std::size_t kWrittenText = kLabelLength + 3 * kFieldLength;

// The line end after the written characters: CR LF, LF or CR; 0 when there
// is none, or when whether a line feed follows a CR cannot be seen yet.
std::size_t LineEndLength(std::basic_string_view<std::uint8_t> text) {
  const std::uint8_t first = text[kWrittenText];
  if (first == '\n') return kWrittenText + 1;
  if (first != '\r') return 0;
  if (text.size() < kWrittenText + 2) return 0;
  return text[kWrittenText + 1] == '\n' ? kWrittenText + 2 : kWrittenText + 1;
}

}  // namespace

const TableTexts& TableLineTexts() {
  static const TableTexts texts = BuildTableTexts();
  return texts;
}

void FormatTableLine(const TableTexts& texts, std::uint8_t label, const std::uint8_t* rgb,
                     char* out) {
  std::memcpy(out, texts.label[label].data(), kLabelLength);
  out += kLabelLength;
  for (int i = 0; i < 3; ++i, out += kFieldLength) {
    std::memcpy(out, texts.field[rgb[i]].data(), kFieldLength);
  }
  out[0] = '\r';
  out[1] = '\n';
}

std::size_t ScanWrittenLineScalar(std::basic_string_view<std::uint8_t> text,
                                  std::array<std::uint8_t, 3>& rgb) {
  if (text.size() < kWrittenText + 1) return 0;
  const std::uint8_t* p = text.data();
  // The label is skipped whatever it holds, unless the line ends in it.
  for (std::size_t i = 0; i < kLabelLength; ++i) {
    if (p[i] == '\r' || p[i] == '\n' || p[i] == kCtrlZ) return 0;
  }
  const unsigned red = FieldValue(p + kLabelLength);
  const unsigned green = FieldValue(p + kLabelLength + kFieldLength);
  const unsigned blue = FieldValue(p + kLabelLength + 2 * kFieldLength);
  if ((red | green | blue) > 255) return 0;
  const std::size_t length = LineEndLength(text);
  if (length != 0) {
    rgb = {static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
           static_cast<std::uint8_t>(blue)};
  }
  return length;
}

#if defined(__SSE2__)

// The 16 characters before the line end in one vector: which are digits
// and which blanks, as bit masks, and the three fields' values by
// multiply-add of the digits with their place values.
std::size_t ScanWrittenLine(std::basic_string_view<std::uint8_t> text,
                            std::array<std::uint8_t, 3>& rgb) {
  static_assert(kWrittenText == 16, "one vector holds the written characters");
  if (text.size() < kWrittenText + 1) return 0;
  const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data()));
  // '0'..'9' moved to the bottom of the signed range: one compare finds them.
  const __m128i shifted = _mm_add_epi8(chars, _mm_set1_epi8(static_cast<char>(0x80 - '0')));
  const __m128i digits = _mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(0x80 + 10)));
  const __m128i blanks = _mm_cmpeq_epi8(chars, _mm_set1_epi8(' '));
  const __m128i ends = _mm_or_si128(
      _mm_or_si128(_mm_cmpeq_epi8(chars, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(chars, _mm_set1_epi8('\n'))),
      _mm_cmpeq_epi8(chars, _mm_set1_epi8(static_cast<char>(kCtrlZ))));
  const unsigned digit = static_cast<unsigned>(_mm_movemask_epi8(digits));
  const unsigned blank = static_cast<unsigned>(_mm_movemask_epi8(blanks));
  const unsigned end = static_cast<unsigned>(_mm_movemask_epi8(ends));
  // Bit i stands for character i; the fields start at 4, 8 and 12.
  constexpr unsigned kFirst = 0x1110, kSecond = 0x2220, kThird = 0x4440, kLast = 0x8880;
  const bool laid_out = (end & 0xF) == 0 && (blank & kFirst) == kFirst &&
                        (digit & kLast) == kLast &&
                        ((digit | blank) & (kSecond | kThird)) == (kSecond | kThird) &&
                        ((digit & kSecond) << 1 & ~digit & kThird) == 0;
  if (!laid_out) return 0;

  const __m128i values = _mm_and_si128(_mm_sub_epi8(chars, _mm_set1_epi8('0')), digits);
  const __m128i zero = _mm_setzero_si128();
  const __m128i place = _mm_setr_epi16(0, 100, 10, 1, 0, 100, 10, 1);
  const __m128i low = _mm_madd_epi16(_mm_unpacklo_epi8(values, zero), place);
  const __m128i high = _mm_madd_epi16(_mm_unpackhi_epi8(values, zero), place);
  // Pairs of lanes added: lanes 2 and 3 of `low` are red, 0 and 1 of
  // `high` green, its 2 and 3 blue.
  const __m128i low_sums = _mm_add_epi32(low, _mm_shuffle_epi32(low, _MM_SHUFFLE(2, 3, 0, 1)));
  const __m128i high_sums = _mm_add_epi32(high, _mm_shuffle_epi32(high, _MM_SHUFFLE(2, 3, 0, 1)));
  const unsigned red = static_cast<unsigned>(_mm_extract_epi16(low_sums, 4));
  const unsigned green = static_cast<unsigned>(_mm_extract_epi16(high_sums, 0));
  const unsigned blue = static_cast<unsigned>(_mm_extract_epi16(high_sums, 4));
  if ((red | green | blue) > 255) return 0;
  const std::size_t length = LineEndLength(text);
  if (length != 0) {
    rgb = {static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
           static_cast<std::uint8_t>(blue)};
  }
  return length;
}

#else

std::size_t ScanWrittenLine(std::basic_string_view<std::uint8_t> text,
                            std::array<std::uint8_t, 3>& rgb) {
  return ScanWrittenLineScalar(text, rgb);
}

#endif

}  // namespace qp
