#include "base/utf8.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/icu.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace vaskel::utf8 {

char32_t decode_slow(std::string_view s, std::size_t& i) {
  UChar32 cp = 0;
  int32_t pos = static_cast<int32_t>(i);
  // U8_NEXT skips the maximal invalid prefix, matching fileio::lossy_utf8.
  // NOLINTNEXTLINE(bugprone-inc-dec-in-conditions): inside ICU's own macro
  U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), pos, static_cast<int32_t>(s.size()), cp);
  i = static_cast<std::size_t>(pos);
  return cp < 0 ? kReplacement : static_cast<char32_t>(cp);
}

char32_t prev(std::string_view s, std::size_t& end) {
  const auto c = static_cast<unsigned char>(s[end - 1]);
  if (c < 0x80) {
    --end;
    return c;
  }
  // U8_PREV, with its call into ICU made through the loaded library.
  int32_t pos = static_cast<int32_t>(end) - 1;
  const UChar32 cp = icu_lib::get().utf8_prev_body(reinterpret_cast<const uint8_t*>(s.data()), 0, &pos, c, -1);
  end = static_cast<std::size_t>(pos);
  return cp < 0 ? kReplacement : static_cast<char32_t>(cp);
}

void append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
    return;
  }
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
  char buf[4];
  std::size_t n;
  if (cp < 0x800) {
    buf[0] = static_cast<char>(0xC0 | (cp >> 6));
    buf[1] = static_cast<char>(0x80 | (cp & 0x3F));
    n = 2;
  } else if (cp < 0x10000) {
    buf[0] = static_cast<char>(0xE0 | (cp >> 12));
    buf[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    buf[2] = static_cast<char>(0x80 | (cp & 0x3F));
    n = 3;
  } else {
    buf[0] = static_cast<char>(0xF0 | (cp >> 18));
    buf[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    buf[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    buf[3] = static_cast<char>(0x80 | (cp & 0x3F));
    n = 4;
  }
  out.append(buf, n);
}

std::size_t count(std::string_view s) {
  std::size_t n = 0, i = 0;
  while (i < s.size()) {
    next(s, i);
    ++n;
  }
  return n;
}

bool is_alphabetic_slow(char32_t cp) {
  return icu_lib::get().has_binary_property(static_cast<UChar32>(cp), UCHAR_ALPHABETIC);
}

bool is_alphanumeric_slow(char32_t cp) {
  if (is_alphabetic_slow(cp)) return true;
  const auto t = icu_lib::get().char_type(static_cast<UChar32>(cp));
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

char32_t lower_char_slow(char32_t c) {
  if (c == 0x130) return c;
  return static_cast<char32_t>(icu_lib::get().to_lower(static_cast<UChar32>(c)));
}

char* Buffer::reserve(std::size_t n) {
  if (n > cap_) {
    cap_ = std::max(n, cap_ * 2);
    data_.reset(new char[cap_]);
  }
  return data_.get();
}

void Buffer::trim(std::size_t limit) {
  if (cap_ > limit) {
    data_.reset();
    cap_ = 0;
  }
}

namespace {

char* put(char* o, char32_t cp) {
  if (cp < 0x80) {
    *o++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *o++ = static_cast<char>(0xC0 | (cp >> 6));
    *o++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *o++ = static_cast<char>(0xE0 | (cp >> 12));
    *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *o++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *o++ = static_cast<char>(0xF0 | (cp >> 18));
    *o++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *o++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return o;
}

#if defined(__x86_64__) && defined(__GNUC__)
// Lowers the ASCII blocks of 32 bytes from p on, where the processor has
// AVX2; stops before the first block with a byte outside ASCII.
__attribute__((target("avx2"))) void lower_ascii_avx2(const char*& p, const char* e, char*& o) {
  const __m256i before_a = _mm256_set1_epi8('A' - 1), after_z = _mm256_set1_epi8('Z' + 1);
  const __m256i bit = _mm256_set1_epi8(0x20);
  while (e - p >= 32) {
    __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    if (_mm256_movemask_epi8(x) != 0) return;
    // Every byte is below 0x80, so the signed compares see them in order.
    const __m256i upper = _mm256_and_si256(_mm256_cmpgt_epi8(x, before_a), _mm256_cmpgt_epi8(after_z, x));
    x = _mm256_or_si256(x, _mm256_and_si256(upper, bit));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), x);
    p += 32;
    o += 32;
  }
}

const bool have_avx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
#endif

}  // namespace

Lowered lower_chars(std::string_view s, Buffer& buf) {
  // A malformed byte becomes U+FFFD (three bytes); nothing else grows more.
  char* const out = buf.reserve(s.size() * 3 + 8);
  char* o = out;
  const char* const base = s.data();
  const char* p = base;
  const char* const e = base + s.size();
  Lowered r;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  while (p < e) {
    // Notes are mostly ASCII and this runs over every byte the searches
    // read: 32 or sixteen ASCII bytes are lowered at once, then eight.
#if defined(__x86_64__) && defined(__GNUC__)
    if (have_avx2) lower_ascii_avx2(p, e, o);
#endif
#if defined(__SSE2__)
    while (e - p >= 16) {
      __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      if (_mm_movemask_epi8(x) != 0) break;
      // Every byte is below 0x80, so the signed compares see them in order.
      const __m128i upper =
          _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8('A' - 1)), _mm_cmpgt_epi8(_mm_set1_epi8('Z' + 1), x));
      x = _mm_or_si128(x, _mm_and_si128(upper, _mm_set1_epi8(0x20)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), x);
      p += 16;
      o += 16;
    }
#endif
    while (e - p >= 8) {
      std::uint64_t x;
      std::memcpy(&x, p, 8);
      if (x & kHigh) break;
      // With every byte below 0x80 the sums cannot carry into the next byte:
      // bit 7 of (b + 0x3F) is b >= 'A', of (b + 0x25) is b > 'Z'.
      const std::uint64_t upper = ((x + 0x3F3F3F3F3F3F3F3FULL) ^ (x + 0x2525252525252525ULL)) & kHigh;
      x |= upper >> 2;
      std::memcpy(o, &x, 8);
      p += 8;
      o += 8;
    }
    if (p >= e) break;
    const auto c = static_cast<unsigned char>(*p);
    if (c < 0x80) {
      *o++ = static_cast<char>((c >= 'A' && c <= 'Z') ? c + 32 : c);
      ++p;
      continue;
    }
    std::size_t i = static_cast<std::size_t>(p - base);
    const char32_t cp = decode_slow(s, i);
    if (cp == 0x130 || cp == 0x3A3) r.context = true;
    // Malformed bytes decode to U+FFFD too, but not from its own three.
    if (cp == kReplacement && !s.substr(static_cast<std::size_t>(p - base), i - static_cast<std::size_t>(p - base))
                                   .starts_with("\xEF\xBF\xBD"))
      r.malformed = true;
    char* const before = o;
    o = put(o, lower_char_slow(cp));
    if (static_cast<std::size_t>(o - before) != i - static_cast<std::size_t>(p - base)) r.shifted = true;
    p = base + i;
  }
  r.text = std::string_view(out, static_cast<std::size_t>(o - out));
  return r;
}

}  // namespace vaskel::utf8
