// The vector forms of the byte maps, 16 bytes at a time. Kept apart from the
// rules in lump.cpp: ByteMap uses a form only once it has given the rule's
// table for every one of the 256 values, so these may be as clever as the
// streaming goals need without the format's rules depending on them.
#include "palette/lump.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qp {

#if defined(__SSE2__)

namespace {

// Four 32-bit lanes of bytes scaled, rounded half up. Products are held
// within -1..256 first so that every one converts; the packs then hold the
// results within 0..255.
__m128i ScaleLanes(__m128i lanes, __m128 factor) {
  const __m128 product =
      _mm_min_ps(_mm_mul_ps(_mm_cvtepi32_ps(lanes), factor), _mm_set1_ps(256.0f));
  const __m128 rounded = _mm_add_ps(_mm_max_ps(product, _mm_set1_ps(-1.0f)), _mm_set1_ps(0.5f));
  return _mm_cvttps_epi32(rounded);
}

__m128i ScaleFloat(__m128i bytes, __m128 factor) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i low = _mm_unpacklo_epi8(bytes, zero);
  const __m128i high = _mm_unpackhi_epi8(bytes, zero);
  const __m128i low_words = _mm_packs_epi32(ScaleLanes(_mm_unpacklo_epi16(low, zero), factor),
                                            ScaleLanes(_mm_unpackhi_epi16(low, zero), factor));
  const __m128i high_words = _mm_packs_epi32(ScaleLanes(_mm_unpacklo_epi16(high, zero), factor),
                                             ScaleLanes(_mm_unpackhi_epi16(high, zero), factor));
  return _mm_packus_epi16(low_words, high_words);
}

// (v * m / 2^shift) rounded half up: the high half of (v * 256) * m is
// v * m / 256; adding half of the remaining divisor before the last shift
// rounds. With shift 9..16 every step stays below 32768, so the pack holds
// results above 255 at 255.
__m128i ScaleFixed(__m128i bytes, __m128i multiplier, __m128i half, __m128i shift) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i low = _mm_mulhi_epu16(_mm_unpacklo_epi8(zero, bytes), multiplier);
  const __m128i high = _mm_mulhi_epu16(_mm_unpackhi_epi8(zero, bytes), multiplier);
  return _mm_packus_epi16(_mm_srl_epi16(_mm_add_epi16(low, half), shift),
                          _mm_srl_epi16(_mm_add_epi16(high, half), shift));
}

template <class Kernel>
void ApplyBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t n, Kernel kernel,
                 const std::array<std::uint8_t, 256>& table) {
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), kernel(bytes));
  }
  for (; i < n; ++i) out[i] = table[in[i]];
}

}  // namespace

void ByteMap::ApplyVector(const std::uint8_t* in, std::uint8_t* out, std::size_t n) const {
  const __m128i operand = _mm_set1_epi8(static_cast<char>(form_.operand));
  switch (form_.vector) {
    case Vector::kXor:
      return ApplyBlocks(
          in, out, n, [=](__m128i b) { return _mm_xor_si128(b, operand); }, table_);
    case Vector::kAddSaturated:
      return ApplyBlocks(
          in, out, n, [=](__m128i b) { return _mm_adds_epu8(b, operand); }, table_);
    case Vector::kSubtractSaturated:
      return ApplyBlocks(
          in, out, n, [=](__m128i b) { return _mm_subs_epu8(b, operand); }, table_);
    case Vector::kScaleFixed: {
      const __m128i multiplier = _mm_set1_epi16(static_cast<short>(form_.multiplier));
      const __m128i half = _mm_set1_epi16(static_cast<short>(1 << (form_.shift - 9)));
      const __m128i shift = _mm_cvtsi32_si128(form_.shift - 8);
      return ApplyBlocks(
          in, out, n, [=](__m128i b) { return ScaleFixed(b, multiplier, half, shift); }, table_);
    }
    case Vector::kScaleFloat: {
      const __m128 factor = _mm_set1_ps(form_.factor);
      return ApplyBlocks(
          in, out, n, [=](__m128i b) { return ScaleFloat(b, factor); }, table_);
    }
    case Vector::kNone:
      break;
  }
  for (std::size_t i = 0; i < n; ++i) out[i] = table_[in[i]];
}

#else

// Without a vector unit the table is the fastest form there is.
void ByteMap::ApplyVector(const std::uint8_t* in, std::uint8_t* out, std::size_t n) const {
  for (std::size_t i = 0; i < n; ++i) out[i] = table_[in[i]];
}

#endif

}  // namespace qp
