#include "base/bytes.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace vaskel::bytes {

namespace {

// The pair search, for one pair (x1 == x2, y1 == y2) or two, from `p` on;
// `last` is the last position a pair can start at.
std::size_t find_pairs_tail(const char* base, const char* p, const char* last, char x1, char y1, char x2, char y2) {
#if defined(__SSE2__)
  const __m128i ax = _mm_set1_epi8(x1), ay = _mm_set1_epi8(y1);
  const __m128i bx = _mm_set1_epi8(x2), by = _mm_set1_epi8(y2);
  // Blocks of sixteen starts whose second bytes are all inside the text.
  while (last - p >= 15) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    const __m128i one = _mm_and_si128(_mm_cmpeq_epi8(a, ax), _mm_cmpeq_epi8(b, ay));
    const __m128i two = _mm_and_si128(_mm_cmpeq_epi8(a, bx), _mm_cmpeq_epi8(b, by));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(one, two)));
    if (mask != 0) return static_cast<std::size_t>(p - base) + static_cast<unsigned>(__builtin_ctz(mask));
    p += 16;
  }
#endif
  for (; p <= last; ++p)
    if ((p[0] == x1 && p[1] == y1) || (p[0] == x2 && p[1] == y2)) return static_cast<std::size_t>(p - base);
  return npos;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same 64 starts at a time where the processor has AVX2: every byte of
// every note goes through this, and it halves the instructions per byte.
__attribute__((target("avx2"))) std::size_t find_pairs_avx2(const char* base, const char* p, const char* last, char x1,
                                                            char y1, char x2, char y2) {
  const __m256i ax = _mm256_set1_epi8(x1), ay = _mm256_set1_epi8(y1);
  const __m256i bx = _mm256_set1_epi8(x2), by = _mm256_set1_epi8(y2);
#define VASKEL_PAIR_BLOCK(q)                                                                                  \
  _mm256_or_si256(                                                                                            \
      _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(q)), ax),        \
                       _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>((q) + 1)), ay)), \
      _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(q)), bx),        \
                       _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>((q) + 1)), by)))
  while (last - p >= 63) {
    const __m256i lo = VASKEL_PAIR_BLOCK(p), hi = VASKEL_PAIR_BLOCK(p + 32);
    if (!_mm256_testz_si256(_mm256_or_si256(lo, hi), _mm256_or_si256(lo, hi))) {
      const auto ml = static_cast<std::uint32_t>(_mm256_movemask_epi8(lo));
      if (ml != 0) return static_cast<std::size_t>(p - base) + static_cast<unsigned>(__builtin_ctz(ml));
      const auto mh = static_cast<std::uint32_t>(_mm256_movemask_epi8(hi));
      return static_cast<std::size_t>(p - base) + 32 + static_cast<unsigned>(__builtin_ctz(mh));
    }
    p += 64;
  }
#undef VASKEL_PAIR_BLOCK
  return find_pairs_tail(base, p, last, x1, y1, x2, y2);
}

// Asked once, at start-up; the initialisation makes the answer safe then.
const bool have_avx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
#endif

std::size_t find_pairs(std::string_view hay, std::size_t from, char x1, char y1, char x2, char y2) {
  const std::size_t n = hay.size();
  if (n < 2 || from >= n - 1) return npos;
  const char* const base = hay.data();
  const char* const last = base + n - 2;
#if defined(__x86_64__) && defined(__GNUC__)
  if (have_avx2) return find_pairs_avx2(base, base + from, last, x1, y1, x2, y2);
#endif
  return find_pairs_tail(base, base + from, last, x1, y1, x2, y2);
}

}  // namespace

std::size_t find_pair(std::string_view hay, std::size_t from, char x, char y) {
  return find_pairs(hay, from, x, y, x, y);
}

std::size_t find_either_pair(std::string_view hay, std::size_t from, char x1, char y1, char x2, char y2) {
  return find_pairs(hay, from, x1, y1, x2, y2);
}

namespace {

constexpr bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// How common a byte is in notes, roughly (higher: more common), letters
// counted in both cases: the two rarest bytes of a needle make the fewest
// false candidates.
constexpr std::array<unsigned char, 256> kCommonness = [] {
  std::array<unsigned char, 256> t{};
  constexpr std::string_view by_rank = " etaoinsrhldcumfpgwyb,.vk-\n*#[]()";
  for (std::size_t i = 0; i < by_rank.size(); ++i) {
    const auto c = static_cast<unsigned char>(by_rank[i]);
    t[c] = static_cast<unsigned char>(by_rank.size() - i);
    if (c >= 'a' && c <= 'z') t[c - 'a' + 'A'] = t[c];
  }
  return t;
}();

int commonness(char c) { return kCommonness[static_cast<unsigned char>(c)]; }

// The two places of a needle whose bytes are tested first, and how.
struct Probe {
  std::size_t i1 = 0, i2 = 0;
  char c1 = 0, c2 = 0;      // the needle's bytes there
  char bit1 = 0, bit2 = 0;  // 0x20 where that byte is a letter
};

// The needle's two rarest places (the same one twice for a single byte).
std::pair<std::size_t, std::size_t> rarest_two(std::string_view needle) {
  const std::size_t n = needle.size();
  std::size_t a = 0, b = n - 1;
  for (std::size_t i = 0; i < n; ++i)
    if (commonness(needle[i]) < commonness(needle[a])) a = i;
  if (n > 1) {
    b = a == 0 ? 1 : 0;
    for (std::size_t i = 0; i < n; ++i)
      if (i != a && commonness(needle[i]) < commonness(needle[b])) b = i;
  }
  return {a, b};
}

Probe probe_at(std::string_view needle, std::size_t a, std::size_t b) {
  Probe p;
  p.i1 = a;
  p.i2 = b;
  p.c1 = needle[a];
  p.c2 = needle[b];
  p.bit1 = ascii_letter(p.c1) ? 0x20 : 0;
  p.bit2 = ascii_letter(p.c2) ? 0x20 : 0;
  return p;
}

Probe probe_for(std::string_view needle) {
  const auto [a, b] = rarest_two(needle);
  return probe_at(needle, a, b);
}

// Does hay at p hold the whole needle, letters in either case?
bool equal_nocase(const char* p, std::string_view needle) {
  for (std::size_t i = 0; i < needle.size(); ++i)
    if (fold(p[i]) != needle[i]) return false;
  return true;
}

// The scalar search from p on, for the tail that the blocks leave.
std::size_t find_nocase_tail(const char* base, const char* p, const char* end, std::string_view needle,
                             const Probe& pr) {
  const std::size_t n = needle.size();
  for (; end - p >= static_cast<std::ptrdiff_t>(n); ++p)
    if (fold(p[pr.i1]) == pr.c1 && fold(p[pr.i2]) == pr.c2 && equal_nocase(p, needle))
      return static_cast<std::size_t>(p - base);
  return npos;
}

#if defined(__x86_64__) && defined(__GNUC__)
// Candidates are the starts whose bytes at the two probed places match the
// needle's, a letter's case dropped by setting its 0x20 bit (no other byte
// becomes a lower-case letter so); only those are compared in full. 32
// starts a step.
__attribute__((target("avx2"))) std::size_t find_nocase_avx2(const char* base, const char* p, const char* end,
                                                             std::string_view needle, const Probe& pr) {
  const std::size_t n = needle.size();
  const __m256i c1 = _mm256_set1_epi8(pr.c1), c2 = _mm256_set1_epi8(pr.c2);
  const __m256i bit1 = _mm256_set1_epi8(pr.bit1), bit2 = _mm256_set1_epi8(pr.bit2);
  while (end - p >= static_cast<std::ptrdiff_t>(n + 31)) {
    const __m256i a = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + pr.i1)), bit1);
    const __m256i b = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + pr.i2)), bit2);
    auto mask = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, c1), _mm256_cmpeq_epi8(b, c2))));
    while (mask != 0) {
      const unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
      if (equal_nocase(p + bit, needle)) return static_cast<std::size_t>(p + bit - base);
      mask &= mask - 1;
    }
    p += 32;
  }
  return find_nocase_tail(base, p, end, needle, pr);
}
#endif

}  // namespace

namespace {

std::size_t find_nocase_probed(std::string_view hay, std::size_t from, std::string_view needle, const Probe& pr) {
  if (from > hay.size()) return npos;
  const std::size_t n = needle.size();
  if (n == 0) return from;
  if (n > hay.size() - from) return npos;
  const char* const base = hay.data();
  const char* p = base + from;
  const char* const end = base + hay.size();
#if defined(__x86_64__) && defined(__GNUC__)
  if (have_avx2) return find_nocase_avx2(base, p, end, needle, pr);
#endif
#if defined(__SSE2__)
  const __m128i c1 = _mm_set1_epi8(pr.c1), c2 = _mm_set1_epi8(pr.c2);
  const __m128i bit1 = _mm_set1_epi8(pr.bit1), bit2 = _mm_set1_epi8(pr.bit2);
  while (end - p >= static_cast<std::ptrdiff_t>(n + 15)) {
    const __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + pr.i1)), bit1);
    const __m128i b = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + pr.i2)), bit2);
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, c1), _mm_cmpeq_epi8(b, c2))));
    while (mask != 0) {
      const unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
      if (equal_nocase(p + bit, needle)) return static_cast<std::size_t>(p + bit - base);
      mask &= mask - 1;
    }
    p += 16;
  }
#endif
  return find_nocase_tail(base, p, end, needle, pr);
}

}  // namespace

std::size_t find_nocase(std::string_view hay, std::size_t from, std::string_view needle) {
  if (needle.empty()) return from > hay.size() ? npos : from;
  return find_nocase_probed(hay, from, needle, probe_for(needle));
}

NocaseNeedle::NocaseNeedle(std::string needle) : needle_(std::move(needle)) {
  if (!needle_.empty()) std::tie(i1_, i2_) = rarest_two(needle_);
}

std::size_t NocaseNeedle::find_in(std::string_view hay, std::size_t from) const {
  if (needle_.empty()) return from > hay.size() ? npos : from;
  return find_nocase_probed(hay, from, needle_, probe_at(needle_, i1_, i2_));
}

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
// find's blocks where the processor has AVX2: the probes as for
// find_nocase, compared exactly.
// Gives the hit, or nullptr with `p` left where the blocks stopped.
__attribute__((target("avx2"))) const char* find_exact_avx2(const char*& p, const char* end, std::string_view needle,
                                                            const Probe& pr) {
  const std::size_t n = needle.size();
  const __m256i c1 = _mm256_set1_epi8(pr.c1), c2 = _mm256_set1_epi8(pr.c2);
  while (end - p >= static_cast<std::ptrdiff_t>(n + 31)) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + pr.i1));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + pr.i2));
    auto mask = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, c1), _mm256_cmpeq_epi8(b, c2))));
    while (mask != 0) {
      const unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
      if (std::memcmp(p + bit, needle.data(), n) == 0) return p + bit;
      mask &= mask - 1;
    }
    p += 32;
  }
  return nullptr;
}
#endif

}  // namespace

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
  // Candidates are positions whose bytes at the needle's two rarest places
  // match; only those are compared in full. A common first letter then
  // does not stop the search at every word.
  const Probe pr = probe_for(needle);
#if defined(__x86_64__) && defined(__GNUC__)
  if (have_avx2)
    if (const char* hit = find_exact_avx2(p, end, needle, pr)) return static_cast<std::size_t>(hit - base);
#endif
#if defined(__SSE2__)
  const __m128i c1 = _mm_set1_epi8(pr.c1), c2 = _mm_set1_epi8(pr.c2);
  while (end - p >= static_cast<std::ptrdiff_t>(n + 15)) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + pr.i1));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + pr.i2));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, c1), _mm_cmpeq_epi8(b, c2))));
    while (mask != 0) {
      const unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
      if (std::memcmp(p + bit, needle.data(), n) == 0) return static_cast<std::size_t>(p + bit - base);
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
