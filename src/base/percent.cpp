/*
 * Replaces "%XX" escapes with the bytes they name in one pass from left to right: the strict
 * decoder gives up at the first bad escape, while the lenient pair, where decode is decode_into on
 * a fresh string, copies through what it cannot read.
 */
#include "base/percent.hpp"

namespace vaskel::percent {

namespace {

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> decode_strict(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must lie inside the text: in "%4" at the end, i + 2 equals the size.
    if (i + 2 >= text.size()) return std::nullopt;
    const int hi = hex(text[i + 1]);
    const int lo = hex(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    const char c = static_cast<char>(hi * 16 + lo);
    if (c == '\0') return std::nullopt;
    out += c;
    i += 2;
  }
  return out;
}

std::string decode(std::string_view text, Lenient rules) {
  std::string out;
  decode_into(out, text, rules);
  return out;
}

void decode_into(std::string& out, std::string_view text, Lenient rules) {
  // `text` must not view `out`, whose content is gone from here on.
  out.clear();
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (rules.plus_is_space && text[i] == '+') {
      out.push_back(' ');
      continue;
    }
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex(text[i + 1]);
      const int lo = hex(text[i + 2]);
      int value = -1;
      // hex gives -1 for "+", so "%+A" fails this test and can take its low digit alone, 10.
      if (hi >= 0 && lo >= 0) value = hi * 16 + lo;
      else if (rules.signed_digits && text[i + 1] == '+' && lo >= 0) value = lo;
      if (value >= 0) {
        out.push_back(static_cast<char>(value));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
}

}  // namespace vaskel::percent
