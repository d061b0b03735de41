#include "links/link_filter.hpp"

#include <cstring>
#include <utility>

#include "base/bytes.hpp"

namespace vaskel::link_scan {

namespace {

constexpr char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The byte the escape at text[at] decodes to, as link hrefs are decoded
// (backlinks::percent_decode: "%XX", or "%+X"), or -1 when text[at] starts
// none. Whether a "%" starts an escape depends only on the two bytes after
// it, and neither of them can be a "%", so escapes never overlap: reading
// the whole note's escapes gives the bytes that decoding any href gives.
int escape_at(std::string_view text, std::size_t at) {
  if (at + 2 >= text.size() || text[at] != '%') return -1;
  const int hi = hex_digit(text[at + 1]), lo = hex_digit(text[at + 2]);
  if (hi >= 0 && lo >= 0) return hi * 16 + lo;
  if (text[at + 1] == '+' && lo >= 0) return lo;
  return -1;
}

constexpr std::string_view kKelvin = "\xE2\x84\xAA";  // U+212A, lower-cases to "k"
constexpr std::string_view kDottedI = "\xC4\xB0";     // U+0130, to "i" and U+0307

}  // namespace

LinkFilter::LinkFilter(std::string_view key, std::string_view base) {
  if (key.size() < base.size() || key.substr(key.size() - base.size()) != base) return;
  std::size_t best = 0, best_len = 0;
  for (std::size_t i = 0; i < base.size();) {
    if (static_cast<unsigned char>(base[i]) >= 0x80) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < base.size() && static_cast<unsigned char>(base[j]) < 0x80) ++j;
    if (j - i > best_len) best = i, best_len = j - i;
    i = j;
  }
  if (best_len < kMinRun) return;
  std::string run;
  for (const char c : base.substr(best, best_len)) run.push_back(fold(c));
  for (const char c : run) {
    relevant_[static_cast<unsigned char>(c)] = true;
    if (c >= 'a' && c <= 'z') relevant_[static_cast<unsigned char>(c - 'a' + 'A')] = true;
  }
  kelvin_ = run.find('k') != std::string::npos;
  dotted_i_ = run.find('i') != std::string::npos;
  auto mark = [&](std::string_view bytes) {
    for (const char c : bytes)
      relevant_[static_cast<unsigned char>(c)] = special_[static_cast<unsigned char>(c)] = true;
  };
  if (kelvin_) mark(kKelvin);
  if (dotted_i_) mark(kDottedI);
  needle_ = bytes::NocaseNeedle(std::move(run));
}

bool LinkFilter::spelled_across(std::string_view text, std::size_t at, unsigned char value, std::size_t& budget) const {
  const std::string_view needle = needle_.text();
  const std::size_t n = needle.size();
  for (std::size_t j = 0; j < n; ++j) {
    if (needle[j] != fold(static_cast<char>(value))) continue;
    if (budget == 0) return true;
    --budget;
    // The run's bytes before j, read backwards from the escape: at a point
    // between two decoded bytes, the byte before is an escape exactly when
    // a "%" three bytes back starts one.
    bool match = true;
    std::size_t pos = at;
    for (std::size_t k = j; match && k-- > 0;) {
      if (pos == 0) {
        match = false;
        break;
      }
      char b;
      if (const int v = pos >= 3 ? escape_at(text, pos - 3) : -1; v >= 0) {
        b = static_cast<char>(v);
        pos -= 3;
      } else {
        b = text[--pos];
      }
      match = fold(b) == needle[k];
    }
    // And those after it, read forwards.
    pos = at + 3;
    for (std::size_t k = j + 1; match && k < n; ++k) {
      if (pos >= text.size()) {
        match = false;
        break;
      }
      char b;
      if (const int v = escape_at(text, pos); v >= 0) {
        b = static_cast<char>(v);
        pos += 3;
      } else {
        b = text[pos++];
      }
      match = fold(b) == needle[k];
    }
    if (match) return true;
  }
  return false;
}

bool LinkFilter::has_special(std::string_view text) const {
  if (!kelvin_ && !dotted_i_) return false;
  // Both in one pass, by their first two bytes.
  for (std::size_t at = 0;;) {
    at = bytes::find_either_pair(text, at, kKelvin[0], kKelvin[1], kDottedI[0], kDottedI[1]);
    if (at == bytes::npos) return false;
    const std::string_view rest = text.substr(at);
    if (dotted_i_ && rest.starts_with(kDottedI)) return true;
    if (kelvin_ && rest.starts_with(kKelvin)) return true;
    ++at;
  }
}

std::size_t LinkFilter::find_run(std::string_view text, std::size_t from) const { return needle_.find_in(text, from); }

bool LinkFilter::reads_all(std::string_view text) const { return needle_.text().empty() || has_special(text); }

std::size_t LinkFilter::find_spelled(std::string_view text, std::size_t from, std::size_t& budget) const {
  for (std::size_t at = from; at < text.size();) {
    const void* p = std::memchr(text.data() + at, '%', text.size() - at);
    if (p == nullptr) return bytes::npos;
    at = static_cast<std::size_t>(static_cast<const char*>(p) - text.data());
    const int v = escape_at(text, at);
    if (v < 0) {
      ++at;
      continue;
    }
    const auto value = static_cast<unsigned char>(v);
    if (relevant_[value] && (special_[value] || spelled_across(text, at, value, budget))) return at;
    at += 3;
  }
  return bytes::npos;
}

}  // namespace vaskel::link_scan
