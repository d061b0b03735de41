#include "base/bytes.hpp"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vaskel::bytes {

std::size_t find(std::string_view hay, std::size_t from, std::string_view needle) {
  if (from > hay.size()) return npos;
  const std::size_t n = needle.size();
  if (n == 0) return from;
  if (n > hay.size() - from) return npos;
  const char* const base = hay.data();
  const char* p = base + from;
  const char* const end = base + hay.size();
  if (n == 1) {
    const void* f = std::memchr(p, needle[0], static_cast<std::size_t>(end - p));
    return f ? static_cast<std::size_t>(static_cast<const char*>(f) - base) : npos;
  }
#if defined(__SSE2__)
  // Candidates are positions whose first and last bytes both match the
  // needle's; only those are compared in full.
  const __m128i first = _mm_set1_epi8(needle.front());
  const __m128i last = _mm_set1_epi8(needle.back());
  const char* const mid = needle.data() + 1;
  const std::size_t mid_len = n - 2;
  // Blocks whose last candidate still has room for the whole needle.
  while (end - p >= static_cast<std::ptrdiff_t>(n + 15)) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 1));
    auto mask =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
    while (mask != 0) {
      const unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
      if (std::memcmp(p + bit + 1, mid, mid_len) == 0) return static_cast<std::size_t>(p + bit - base);
      mask &= mask - 1;
    }
    p += 16;
  }
#endif
  const void* f = ::memmem(p, static_cast<std::size_t>(end - p), needle.data(), n);
  return f ? static_cast<std::size_t>(static_cast<const char*>(f) - base) : npos;
}

std::size_t count(std::string_view s, std::size_t from, std::size_t to, char c) {
  if (to > s.size()) to = s.size();
  if (from >= to) return 0;
  const char* p = s.data() + from;
  const char* const end = s.data() + to;
  std::size_t total = 0;
#if defined(__SSE2__)
  // Each equal byte subtracts one (0xFF) from its lane; the lanes are summed
  // before any can wrap, without a popcount instruction to rely on.
  const __m128i want = _mm_set1_epi8(c);
  const __m128i zero = _mm_setzero_si128();
  while (end - p >= 16) {
    __m128i acc = zero;
    for (int k = 0; k < 255 && end - p >= 16; ++k, p += 16)
      acc = _mm_sub_epi8(acc, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), want));
    const __m128i sums = _mm_sad_epu8(acc, zero);
    total += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
  }
#endif
  for (; p < end; ++p) total += *p == c;
  return total;
}

}  // namespace vaskel::bytes
