/*
 * Decodes UTF-8 forwards and backwards, encodes code points and classifies them, using ICU for the
 * non-ASCII cases. Ill-formed input becomes kReplacement and not an error.
 */
#include "utf8.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace vaskel::utf8 {

char32_t decode_slow(std::string_view s, std::size_t& i) {
  UChar32 cp = 0;
  int32_t pos = static_cast<int32_t>(i);
  // U8_NEXT skips the maximal invalid prefix, matching fileio::lossy_utf8.
  U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), pos, static_cast<int32_t>(s.size()), cp);
  i = static_cast<std::size_t>(pos);
  // ICU reports an ill-formed sequence as a negative value.
  return cp < 0 ? kReplacement : static_cast<char32_t>(cp);
}

// `end` must be above 0, since the byte before it is read at once. It is moved back to the start
// of the character returned.
char32_t prev(std::string_view s, std::size_t& end) {
  const auto c = static_cast<unsigned char>(s[end - 1]);
  if (c < 0x80) {
    --end;
    return c;
  }
  UChar32 cp = 0;
  int32_t pos = static_cast<int32_t>(end);
  U8_PREV(reinterpret_cast<const uint8_t*>(s.data()), 0, pos, cp);
  end = static_cast<std::size_t>(pos);
  return cp < 0 ? kReplacement : static_cast<char32_t>(cp);
}

void append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
    return;
  }
  // Surrogates and values past U+10FFFF have no UTF-8 form. They are replaced before the length is
  // chosen, so the replacement is encoded like any other character.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
  char buf[4];
  std::size_t n;
  if (cp < 0x800) {
    buf[0] = static_cast<char>(0xC0 | (cp >> 6));
    buf[1] = static_cast<char>(0x80 | (cp & 0x3F));
    n = 2;
  } else if (cp < 0x10000) {
    // U+20AC becomes E2 82 AC: the top 4 bits, then two groups of 6.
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
    // Relies on next moving `i` forward; otherwise the loop would not end.
    next(s, i);
    ++n;
  }
  return n;
}

bool is_alphabetic_slow(char32_t cp) { return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_ALPHABETIC); }

// Numbers that are no letters count too, such as U+00BD, one half.
bool is_alphanumeric_slow(char32_t cp) {
  if (is_alphabetic_slow(cp)) return true;
  const auto t = u_charType(static_cast<UChar32>(cp));
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

}  // namespace vaskel::utf8
