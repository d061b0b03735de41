// The scanners under the link grammar (backlinks.hpp), shared by backlinks,
// the link graph and link rewriting. They run over every byte of every note
// on each call, so they work on byte offsets and allocate nothing on the
// common path; only non-ASCII or percent-encoded link text takes the slow
// road through ICU.
#pragma once

#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "base/bytes.hpp"
#include "base/fileio.hpp"
#include "base/percent.hpp"
#include "base/utf8.hpp"
#include "base/util.hpp"

namespace vaskel::backlinks {
std::string percent_decode(std::string_view text);
std::string_view strip_md(std::string_view text);
}  // namespace vaskel::backlinks

namespace vaskel::link_scan {

inline constexpr std::size_t npos = std::string_view::npos;

// Position of the next "xy" at or after `from`, or npos.
inline std::size_t find_pair(std::string_view s, std::size_t from, char x, char y) {
  return bytes::find_pair(s, from, x, y);
}

// The first position at or after `from` that `find` gives, for searches
// whose start only moves forward: the answer is kept while it still lies
// ahead, so a scan that asks at every opener looks at each byte once.
template <class Find>
class Forward {
 public:
  explicit Forward(Find find) : find_(find) {}
  std::size_t from(std::size_t from) {
    if (known_ && from >= from_ && (at_ == npos || at_ >= from)) return at_;
    known_ = true;
    from_ = from;
    return at_ = find_(from);
  }

 private:
  Find find_;
  bool known_ = false;
  std::size_t from_ = 0;
  std::size_t at_ = npos;
};

struct FindByte {
  std::string_view s;
  char c;
  std::size_t operator()(std::size_t from) const {
    if (from >= s.size()) return npos;
    const void* p = std::memchr(s.data() + from, c, s.size() - from);
    return p ? static_cast<std::size_t>(static_cast<const char*>(p) - s.data()) : npos;
  }
};

struct FindPair {
  std::string_view s;
  char x, y;
  std::size_t operator()(std::size_t from) const { return find_pair(s, from, x, y); }
};

// The next byte `c`, and the next pair of bytes "xy".
class Ahead : public Forward<FindByte> {
 public:
  Ahead(std::string_view s, char c) : Forward(FindByte{s, c}) {}
};

class PairAhead : public Forward<FindPair> {
 public:
  PairAhead(std::string_view s, char x, char y) : Forward(FindPair{s, x, y}) {}
};

// Past the white space (in the Unicode sense) at s[i].
inline std::size_t skip_blanks(std::string_view s, std::size_t i) {
  while (i < s.size()) {
    std::size_t j = i;
    if (!util::is_white_space(utf8::next(s, j))) break;
    i = j;
  }
  return i;
}

inline bool blank_at(std::string_view s, std::size_t i) {
  std::size_t j = i;
  return i < s.size() && util::is_white_space(utf8::next(s, j));
}

// Where an angle-bracket destination that opens at s[open] == '<' closes: its
// ">", the first "<" or ">" after the opener, followed by the end, white
// space or ")". npos when it is none (another "<" first, no ">", or text
// right after the ">"), and the destination then reads as plain text.
inline std::size_t angle_close(std::string_view s, std::size_t open, Ahead& lt, Ahead& gt) {
  const std::size_t close = gt.from(open + 1);
  if (close == npos || lt.from(open + 1) < close) return npos;
  if (close + 1 < s.size() && s[close + 1] != ')' && !blank_at(s, close + 1)) return npos;
  return close;
}

// f(start, end) for the untrimmed href of every "](...)" of a line, with
// nested parentheses counted; an unclosed "(" ends the scan. A destination
// in angle brackets, "[c](<x y.md>)", is read whole: parentheses inside the
// brackets are text. f returns false to stop.
template <class F>
void for_each_href(std::string_view line, F&& f) {
  const std::size_t n = line.size();
  Ahead lt(line, '<'), gt(line, '>');
  std::size_t i = 0;
  for (;;) {
    const std::size_t k = find_pair(line, i, ']', '(');
    if (k == npos) return;
    const std::size_t start = k + 2;
    std::size_t from = start;
    if (const std::size_t open = skip_blanks(line, start); open < n && line[open] == '<')
      if (const std::size_t close = angle_close(line, open, lt, gt); close != npos) from = close + 1;
    std::size_t depth = 1, j = from;
    for (; j < n; ++j) {
      const char c = line[j];
      if (c == '(') ++depth;
      else if (c == ')' && --depth == 0) break;
    }
    if (j >= n) return;
    if (!f(start, j)) return;
    i = j + 1;
  }
}

// f(start, end) for the inner text of every "[[" of a line up to the first
// "]]" after it; the next "[[" is looked for right after the previous one.
// A "[[" without a later "]]" is no link. f returns false to stop. Inner
// texts of neighbouring openers overlap ("[[[[a]]" has "[[a" and "a"):
// callers that read the whole inner text of every opener must bound their
// work, or use for_each_wiki_target.
template <class F>
void for_each_wiki(std::string_view line, F&& f) {
  PairAhead close(line, ']', ']');
  std::size_t i = 0;
  for (;;) {
    const std::size_t open = find_pair(line, i, '[', '[');
    if (open == npos) return;
    const std::size_t start = open + 2;
    const std::size_t end = close.from(start);
    if (end == npos) return;
    if (!f(start, end)) return;
    i = start;
  }
}

// f(start, end) for the target of every wiki link of a line: its inner text
// (for_each_wiki) up to the first "|", trimmed of white space. Openers that
// share their "]]" or "|" share the end of their target, so the trimming
// there is done once for all of them and every byte is looked at a bounded
// number of times, however the openers pile up.
template <class F>
void for_each_wiki_target(std::string_view line, F&& f) {
  PairAhead close(line, ']', ']');
  Ahead bar(line, '|');
  std::size_t i = 0;
  std::size_t end_of = npos, trimmed = 0;  // the last end seen, and it trimmed
  for (;;) {
    const std::size_t open = find_pair(line, i, '[', '[');
    if (open == npos) return;
    const std::size_t start = open + 2;
    const std::size_t c = close.from(start);
    if (c == npos) return;
    const std::size_t b = bar.from(start);
    const std::size_t end = b < c ? b : c;
    if (end != end_of) {
      // The blanks before the end; the "[[" before `start` stops the walk.
      std::size_t e = end;
      while (e > start) {
        std::size_t p = e;
        if (!util::is_white_space(utf8::prev(line, p))) break;
        e = p;
      }
      end_of = end;
      trimmed = e;
    }
    const std::size_t te = trimmed > start ? trimmed : start;
    std::size_t ts = start;
    while (ts < te) {
      std::size_t q = ts;
      if (!util::is_white_space(utf8::next(line, q))) break;
      ts = q;
    }
    if (!f(ts, te)) return;
    i = start;
  }
}

// f(start, end) for every line of a text, split at "\n" (the "\n" not
// included, a "\r" before it still in); no empty last line after a final
// "\n". f returns false to stop.
template <class F>
void for_each_line(std::string_view text, F&& f) {
  std::size_t pos = 0;
  const std::size_t n = text.size();
  while (pos < n) {
    const void* p = std::memchr(text.data() + pos, '\n', n - pos);
    const std::size_t end = p ? static_cast<std::size_t>(static_cast<const char*>(p) - text.data()) : n;
    if (!f(pos, end)) return;
    pos = end + 1;
  }
}

inline std::string_view drop_cr(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// f(start, end) for every line that holds "](" or "[[" (a "\r" before its
// "\n" still in); the other lines cannot link. Lines are found from the
// link marks, so text without links is passed over at memchr speed.
template <class F>
void for_each_candidate_span(std::string_view text, F&& f) {
  const std::size_t n = text.size();
  std::size_t pos = 0;
  while (pos < n) {
    const std::size_t mark = bytes::find_either_pair(text, pos, ']', '(', '[', '[');
    if (mark == npos) return;
    // The mark's line: pos always stands at the start of a line, and the
    // lines between are passed over in one backward search.
    const void* before = mark > pos ? ::memrchr(text.data() + pos, '\n', mark - pos) : nullptr;
    const std::size_t start =
        before ? static_cast<std::size_t>(static_cast<const char*>(before) - text.data()) + 1 : pos;
    const void* after = std::memchr(text.data() + mark, '\n', n - mark);
    const std::size_t end = after ? static_cast<std::size_t>(static_cast<const char*>(after) - text.data()) : n;
    f(start, end);
    pos = end + 1;
  }
}

// The same lines as util::split_lines(text, LineEnds::editor) gives them.
template <class F>
void for_each_candidate_line(std::string_view text, F&& f) {
  for_each_candidate_span(text, [&](std::size_t s, std::size_t e) { f(drop_cr(text.substr(s, e - s))); });
}

// Full lower-casing shortens a text at most threefold (the three bytes of
// U+212A KELVIN SIGN become "k"); no longer text lower-cases to a key.
inline bool may_lower_to(std::size_t text_bytes, std::size_t key_bytes) { return text_bytes <= 3 * key_bytes; }

// Is `cand` (not yet lower-cased) equal to the lower-cased `key` after full
// lower-casing? ASCII is compared in place; a candidate too long to match
// costs nothing.
inline bool equals_key(std::string_view cand, std::string_view key) {
  if (!may_lower_to(cand.size(), key.size())) return false;
  for (char c : cand)
    if (static_cast<unsigned char>(c) >= 0x80) {
      // Full lowering ends a text whose last character is ASCII with that
      // character lowered: a different last byte settles it without ICU.
      const char last = cand.back();
      if (static_cast<unsigned char>(last) < 0x80 && !key.empty()) {
        const char lowered = last >= 'A' && last <= 'Z' ? static_cast<char>(last - 'A' + 'a') : last;
        if (key.back() != lowered && key.back() != last) return false;
      }
      return util::lower(cand) == key;
    }
  if (cand.size() != key.size()) return false;
  for (std::size_t i = 0; i < cand.size(); ++i) {
    char c = cand[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != key[i]) return false;
  }
  return true;
}

// The first white-space-separated token of an href.
inline std::string_view first_token(std::string_view href) {
  std::size_t i = 0, start = npos;
  while (i < href.size()) {
    std::size_t j = i;
    const bool ws = util::is_white_space(utf8::next(href, j));
    if (start == npos) {
      if (!ws) start = i;
    } else if (ws) {
      return href.substr(start, i - start);
    }
    i = j;
  }
  return start == npos ? std::string_view{} : href.substr(start);
}

// "scheme:" at the start: a letter, then letters, digits, "+", "-", ".".
inline bool has_scheme(std::string_view s) {
  const std::size_t colon = s.find(':');
  if (colon == npos || colon == 0) return false;
  const char c0 = s[0];
  if (!((c0 | 0x20) >= 'a' && (c0 | 0x20) <= 'z')) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = s[i];
    const bool ok =
        ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// The text inside the angle brackets of an href written "<...>" (blanks
// and all: "[a](<my note.md>)" names "my note.md"), as for_each_href reads
// such a destination; none when the href is not written so.
inline std::optional<std::string_view> angle_destination(std::string_view href) {
  const std::size_t open = skip_blanks(href, 0);
  if (open >= href.size() || href[open] != '<') return std::nullopt;
  Ahead lt(href, '<'), gt(href, '>');
  const std::size_t close = angle_close(href, open, lt, gt);
  if (close == npos) return std::nullopt;
  return href.substr(open + 1, close - open - 1);
}

// An href up to the point where it is percent-decoded: the destination in
// angle brackets, or else its first token with "<" and ">" trimmed from
// both ends; cut at the first "?" or "#"; none for links inside the same
// note and for URLs.
inline std::optional<std::string_view> href_path(std::string_view href) {
  std::string_view t;
  if (const auto inner = angle_destination(href)) {
    t = *inner;
  } else {
    t = first_token(href);
    while (!t.empty() && (t.front() == '<' || t.front() == '>')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == '<' || t.back() == '>')) t.remove_suffix(1);
  }
  if (t.empty()) return std::nullopt;
  if (!t.empty() && t.front() == '#') return std::nullopt;
  if (has_scheme(t)) return std::nullopt;
  // A plain loop: find_first_of calls memchr on its set for every byte.
  for (std::size_t i = 0; i < t.size(); ++i)
    if (t[i] == '?' || t[i] == '#') return t.substr(0, i);
  return t;
}

// Leading "./" removed repeatedly, then every leading "/".
inline std::string_view strip_leading_dots(std::string_view s) {
  while (s.size() >= 2 && s[0] == '.' && s[1] == '/') s.remove_prefix(2);
  while (!s.empty() && s.front() == '/') s.remove_prefix(1);
  return s;
}

// The note a trimmed href names, as written (".md" and letter case kept):
// href_path, then "%XX" decoded with malformed UTF-8 replaced
// (backlinks::percent_decode), then strip_leading_dots; none when the href
// names no note. Backlinks, the link graph and link rewriting all read an
// href through this, so that they agree on where it points. `buffer` holds
// the text when decoding changed it: a plain href costs no allocation.
inline std::optional<std::string_view> href_target(std::string_view href, std::string& buffer) {
  const auto path = href_path(href);
  if (!path) return std::nullopt;
  std::string_view rest = *path;
  if (rest.find('%') != npos) {
    // As backlinks::percent_decode, without a second copy when the decoded
    // bytes are valid UTF-8, as they mostly are.
    percent::decode_into(buffer, rest, {.signed_digits = true});
    if (!fileio::valid_utf8(buffer)) buffer = fileio::lossy_utf8(buffer);
    rest = buffer;
  } else if (!fileio::valid_utf8(rest)) {
    buffer = fileio::lossy_utf8(rest);
    rest = buffer;
  }
  rest = strip_leading_dots(rest);
  if (rest.empty()) return std::nullopt;
  return rest;
}

inline int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// True only when the trimmed href cannot point at the key (href_matches
// would say no), decided without decoding the href into a copy: most hrefs
// of a line name other notes and differ from the key in their last letters.
// It reads the href's decoded bytes from its end: an escape ("%XX", or
// "%+X") never overlaps another, as "%" is no digit, so the bytes read
// backwards are those that decoding forwards gives. It settles only plain
// hrefs (ASCII, no blank, "<", ">", "?" or "#") and only on an ASCII byte
// that differs from the key's after lower-casing: what comes before an
// ASCII tail cannot change how that tail lower-cases, and a shorter target
// than the bytes compared could not equal the key anyway. Anything else is
// left to href_matches.
inline bool href_cannot_match(std::string_view href, std::string_view key) {
  if (href.empty() || key.empty()) return false;
  for (const char c : href) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80 || u == ' ' || (u >= 0x09 && u <= 0x0D) || c == '<' || c == '>' || c == '?' || c == '#') return false;
  }
  std::size_t j = href.size();  // the bytes before j are not read yet
  auto prev = [&](unsigned char& out) {
    if (j == 0) return false;
    if (j >= 3 && href[j - 3] == '%') {
      const int hi = hex_digit(href[j - 2]), lo = hex_digit(href[j - 1]);
      const int value = hi >= 0 && lo >= 0 ? hi * 16 + lo : (href[j - 2] == '+' && lo >= 0 ? lo : -1);
      if (value >= 0) {
        out = static_cast<unsigned char>(value);
        j -= 3;
        return true;
      }
    }
    out = static_cast<unsigned char>(href[--j]);
    return true;
  };
  // A final ".md" in any case goes, as strip_md takes it: the "." before
  // "md" is never one of the leading "./" that are stripped.
  {
    const std::size_t at = j;
    unsigned char d = 0, m = 0, dot = 0;
    if (!(prev(d) && prev(m) && prev(dot) && dot == '.' && (m | 0x20) == 'm' && (d | 0x20) == 'd')) j = at;
  }
  for (std::size_t k = key.size(); k > 0; --k) {
    unsigned char c = 0;
    if (!prev(c)) return false;  // the whole href matched the key's end
    if (c >= 0x80) return false;
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    if (c != static_cast<unsigned char>(key[k - 1])) return true;
  }
  return false;
}

// Does the trimmed href point at the note with this link key?
inline bool href_matches(std::string_view href, std::string_view key) {
  // Most hrefs are percent-encoded and are decoded to be compared: into
  // room the thread keeps, not an allocation per link.
  thread_local std::string buffer;
  const auto target = href_target(href, buffer);
  const bool hit = target && equals_key(backlinks::strip_md(*target), key);
  // One huge href does not pin its size in every thread.
  if (buffer.capacity() > 4096) std::string().swap(buffer);
  return hit;
}

// Appends the full lower-case form of s; ASCII without a detour through ICU.
inline void append_lower(std::string& out, std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) {
      out += util::lower(s);
      return;
    }
  const std::size_t at = out.size();
  out.append(s);
  for (std::size_t i = at; i < out.size(); ++i)
    if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
}

// Appends the link key of a trimmed href (backlinks::href_to_rel); false,
// with nothing appended, when the href is not a link to a note.
inline bool append_href_key(std::string& out, std::string_view href) {
  std::string buffer;
  const auto target = href_target(href, buffer);
  if (!target) return false;
  append_lower(out, backlinks::strip_md(*target));
  return true;
}

// The target of a wiki link's inner text compared the way backlinks do:
// up to the first "|", trimmed, without ".md".
inline std::string_view wiki_name(std::string_view inner) {
  const std::size_t bar = inner.find('|');
  if (bar != npos) inner = inner.substr(0, bar);
  return backlinks::strip_md(util::trim(inner));
}

inline bool line_links(std::string_view line, std::string_view key, std::string_view base) {
  bool hit = false;
  for_each_href(line, [&](std::size_t s, std::size_t e) {
    const std::string_view href = util::trim(line.substr(s, e - s));
    hit = !href_cannot_match(href, key) && href_matches(href, key);
    return !hit;
  });
  if (hit) return true;
  for_each_wiki_target(line, [&](std::size_t s, std::size_t e) {
    const std::string_view name = backlinks::strip_md(line.substr(s, e - s));
    hit = equals_key(name, key) || equals_key(name, base);
    return !hit;
  });
  return hit;
}

}  // namespace vaskel::link_scan
