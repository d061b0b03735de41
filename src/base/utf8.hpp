// Code-point level helpers for scanning UTF-8 text: decoding one character
// at a time, encoding, and the character classes the note grammars use
// (Unicode alphabetic or numeric). ASCII is answered without calling ICU,
// because the scanners run over every byte of every note.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace vaskel::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

// The code point at s[i], advancing i past it. A malformed sequence yields
// U+FFFD and consumes its maximal invalid prefix, as lossy decoding does.
char32_t decode_slow(std::string_view s, std::size_t& i);

inline char32_t next(std::string_view s, std::size_t& i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    ++i;
    return c;
  }
  return decode_slow(s, i);
}

// The code point that ends just before s[end], moving end to its start.
char32_t prev(std::string_view s, std::size_t& end);

// Appends the UTF-8 form of cp (U+FFFD for a surrogate or out-of-range value).
void append(std::string& out, char32_t cp);

// Number of code points (malformed sequences count as one each).
std::size_t count(std::string_view s);

bool is_alphabetic_slow(char32_t cp);
bool is_alphanumeric_slow(char32_t cp);

// Unicode Alphabetic.
inline bool is_alphabetic(char32_t cp) {
  if (cp < 0x80) return (cp | 0x20) >= 'a' && (cp | 0x20) <= 'z';
  return is_alphabetic_slow(cp);
}

// Unicode Alphabetic, or a number (general categories Nd, Nl, No).
inline bool is_alphanumeric(char32_t cp) {
  if (cp < 0x80) return ((cp | 0x20) >= 'a' && (cp | 0x20) <= 'z') || (cp >= '0' && cp <= '9');
  return is_alphanumeric_slow(cp);
}

// A character's lower-case form when that form is one character, else the
// character itself. Agrees with full Unicode lower-casing for every
// character but U+0130 (whose full form is two characters) and the final
// form of U+03A3, which depends on the neighbouring letters.
char32_t lower_char_slow(char32_t c);
inline char32_t lower_char(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  return lower_char_slow(c);
}

// Scratch space reused across the notes one thread lowers, so lowering a
// note costs no allocation and no zero-filling.
class Buffer {
 public:
  char* reserve(std::size_t n);
  // Frees the space when it grew past `limit`, so that one huge note does
  // not pin its size in every thread for the life of the process.
  void trim(std::size_t limit = 4u << 20);

 private:
  std::unique_ptr<char[]> data_;
  std::size_t cap_ = 0;
};

struct Lowered {
  std::string_view text;   // points into the buffer
  bool shifted = false;    // some character changed its length in bytes
  bool context = false;    // holds U+0130 or U+03A3, where lower_char and
                           // full lower-casing differ
  bool malformed = false;  // the text is not UTF-8 (fileio::valid_utf8)
};

// `s` lowered character by character with lower_char, into `buf`; as many
// characters as `s` has. Malformed bytes become U+FFFD.
Lowered lower_chars(std::string_view s, Buffer& buf);

}  // namespace vaskel::utf8
