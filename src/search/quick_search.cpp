#include "search/quick_search.hpp"

#include <algorithm>
#include <array>
#include <mutex>
#include <optional>
#include <unordered_set>

#include "base/bytes.hpp"
#include "base/utf8.hpp"
#include "base/util.hpp"
#include "vault/note_scan.hpp"

namespace vaskel::quick_search {

void to_json(nlohmann::ordered_json& j, const SearchHit& h) {
  j = nlohmann::ordered_json::object();
  j["rel"] = h.rel;
  j["title"] = h.title;
  j["snippet"] = h.snippet;
  j["titleMatch"] = h.title_match;
  j["term"] = h.term;
}

void to_json(nlohmann::json& j, const SearchHit& h) {
  j = nlohmann::json{
      {"rel", h.rel}, {"title", h.title}, {"snippet", h.snippet}, {"titleMatch", h.title_match}, {"term", h.term}};
}

namespace {

constexpr std::size_t kContext = 60;
constexpr std::size_t kHead = 120;

// `same`: ltext holds each character of text at the same byte offset.
std::string snippet_in(std::string_view text, std::string_view ltext, std::string_view lterm, bool same = false);

bool contains(std::string_view hay, std::string_view needle) { return bytes::find(hay, 0, needle) != bytes::npos; }

std::size_t utf8_len(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// Bytes of the character's full lower-case form. U+0130 is the only
// character whose full form is longer than its simple one (i and a
// combining dot); the context-dependent final sigma keeps sigma's length.
std::size_t lowered_len(char32_t c) {
  if (c < 0x80) return 1;
  if (c == 0x130) return 3;
  return utf8_len(utf8::lower_char(c));
}

std::string first_chars(std::string_view text, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t k = 0; k < n && i < text.size(); ++k) utf8::next(text, i);
  return std::string(text.substr(0, i));
}

bool shorthand(std::string_view term, std::string_view ltitle) {
  if (utf8::count(term) < 3) return false;
  for (char c : term) {
    const auto u = static_cast<unsigned char>(c);
    const bool alnum = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
    if (!alnum) return false;
  }
  std::size_t at = 0;
  for (char c : term) {
    at = ltitle.find(c, at);
    if (at == std::string_view::npos) return false;
    ++at;
  }
  return true;
}

// Full lower-casing. Lowering character by character gives the same text
// unless U+0130 or U+03A3 occurs, and runs many times faster.
// `same` tells whether every character kept its byte length.
std::string_view full_lower(std::string_view s, utf8::Buffer& buf, std::string& slow, bool* same = nullptr) {
  const auto l = utf8::lower_chars(s, buf);
  if (same) *same = !l.context && !l.shifted;
  if (!l.context) return l.text;
  slow = util::lower(s);
  return slow;
}

// The sort keys of the best `limit` hits seen so far, shared by the
// workers. A hit with `limit` better ones already seen cannot be in the
// answer, so its names and snippet are never built: a common prefix
// matches most notes.
class Top {
 public:
  explicit Top(std::size_t limit) : limit_(limit) {}
  bool admit(std::uint8_t rank, std::string_view key, std::size_t index) {
    std::lock_guard lock(mu_);
    if (keys_.size() < limit_) {
      keys_.push_back({rank, std::string(key), index});
      std::push_heap(keys_.begin(), keys_.end(), sorts_before);
      return true;
    }
    if (keys_.empty() || !before(Key{rank, std::string(), index}, keys_.front(), key)) return false;
    std::pop_heap(keys_.begin(), keys_.end(), sorts_before);
    keys_.back() = {rank, std::string(key), index};
    std::push_heap(keys_.begin(), keys_.end(), sorts_before);
    return true;
  }

 private:
  struct Key {
    std::uint8_t rank;
    std::string key;
    std::size_t index;  // the walk order breaks ties, as the stable sort does
  };
  static bool sorts_before(const Key& a, const Key& b) { return before(a, b, a.key); }
  // a's key given apart, so a candidate is compared without a copy.
  static bool before(const Key& a, const Key& b, std::string_view akey) {
    if (a.rank != b.rank) return a.rank < b.rank;
    if (akey != b.key) return akey < b.key;
    return a.index < b.index;
  }
  std::size_t limit_;
  std::mutex mu_;
  std::vector<Key> keys_;  // a heap with the worst key on top
};

std::optional<SearchHit> match(const std::vector<std::string>& terms, const std::string& rel, std::size_t index,
                               std::string_view text, utf8::Buffer& text_buf, Top& top) {
  const std::string_view title = note_scan::title_of(rel);
  // Lowered into a buffer the thread keeps: most notes end here, and
  // allocating for each would queue the workers on the allocator.
  thread_local utf8::Buffer title_buf;
  std::string slow, slow_title;
  const std::string_view ltitle = full_lower(title, title_buf, slow_title);
  bool same = false;
  const std::string_view ltext = full_lower(text, text_buf, slow, &same);
  std::size_t title_hits = 0, short_hits = 0;
  const std::string* first_matched = nullptr;
  const std::string* first_text = nullptr;
  for (const auto& t : terms) {
    if (contains(ltitle, t)) {
      ++title_hits;
      if (!first_matched) first_matched = &t;
      if (!first_text && contains(ltext, t)) first_text = &t;
    } else if (contains(ltext, t)) {
      if (!first_text) first_text = &t;
      if (!first_matched) first_matched = &t;
    } else if (shorthand(t, ltitle)) {
      ++short_hits;
      if (!first_matched) first_matched = &t;
    } else {
      return std::nullopt;
    }
  }
  SearchHit hit;
  hit.rank = title_hits == terms.size() ? 0 : title_hits > 0 ? 1 : short_hits > 0 ? 2 : 3;
  // The answer sorts by the title fully lowered, which ltitle is.
  if (!top.admit(hit.rank, ltitle, index)) return std::nullopt;
  hit.rel = rel;
  hit.title = std::string(title);
  hit.title_match = title_hits + short_hits > 0;
  hit.term = *first_matched;
  // Terms are lower-cased already; lowering is idempotent.
  hit.snippet = snippet_in(text, ltext, first_text ? *first_text : *first_matched, same);
  return hit;
}

}  // namespace

std::vector<std::string> terms_of(std::string_view query) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  std::size_t i = 0;
  while (i < query.size()) {
    std::size_t j = i;
    while (j < query.size()) {
      std::size_t k = j;
      if (util::is_white_space(utf8::next(query, k))) break;
      j = k;
    }
    if (j > i) {
      std::string t = util::lower(query.substr(i, j - i));
      if (seen.insert(t).second) out.push_back(std::move(t));
    }
    i = j;
    while (i < query.size()) {
      std::size_t k = i;
      if (!util::is_white_space(utf8::next(query, k))) break;
      i = k;
    }
  }
  return out;
}

std::string snippet(std::string_view text, std::string_view term) {
  if (term.empty()) return first_chars(text, kHead);
  return snippet_in(text, util::lower(text), util::lower(term));
}

namespace {

// The window around text[os, oe) when the lowered text kept every byte
// offset: found by stepping kContext characters back and forth from the
// match instead of decoding the text up to it.
std::string window_at(std::string_view text, std::size_t os, std::size_t oe) {
  auto lead = [&](std::size_t i) { return (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80; };
  std::size_t from_at = os, back = 0;
  while (back < kContext && from_at > 0) {
    --from_at;
    while (from_at > 0 && !lead(from_at)) --from_at;
    ++back;
  }
  // More than kContext characters before the match: the window is cut.
  const bool cut_left = back == kContext && from_at > 0;
  if (!cut_left) from_at = 0;
  std::size_t i = oe;
  for (std::size_t k = 0; k < kContext && i < text.size(); ++k) utf8::next(text, i);
  const bool cut_right = i < text.size();
  std::string window(text.substr(from_at, i - from_at));
  std::replace(window.begin(), window.end(), '\n', ' ');
  std::string out;
  if (cut_left) out = "…";
  out += util::trim(window);
  if (cut_right) out += "…";
  return out;
}

std::string snippet_in(std::string_view text, std::string_view ltext, std::string_view lterm, bool same) {
  if (lterm.empty()) return first_chars(text, kHead);
  const std::size_t os = bytes::find(ltext, 0, lterm);
  if (os == std::string::npos) return first_chars(text, kHead);
  const std::size_t oe = os + lterm.size();
  if (same) return window_at(text, os, oe);

  // Carry the occurrence back to the text's own characters: the first
  // character whose lowered form runs past its start, and the first whose
  // lowered form reaches its end. The start offsets of the last kContext+1
  // characters give the window's left edge without a pass over the whole
  // text.
  std::array<std::size_t, kContext + 1> starts{};
  std::size_t acc = 0, index = 0, i = 0;
  std::size_t d = 0;
  bool found = false;
  while (i < text.size()) {
    const std::size_t at = i;
    starts[index % starts.size()] = at;
    acc += lowered_len(utf8::next(text, i));
    if (acc > os) {
      d = index;
      found = true;
      break;
    }
    ++index;
  }
  if (!found) return first_chars(text, kHead);
  // i is past character d; go on past the match's last character.
  while (acc < oe && i < text.size()) acc += lowered_len(utf8::next(text, i));
  const std::size_t from_at = d > kContext ? starts[(d - kContext) % starts.size()] : 0;
  for (std::size_t k = 0; k < kContext && i < text.size(); ++k) utf8::next(text, i);
  const bool cut_right = i < text.size();

  std::string window(text.substr(from_at, i - from_at));
  std::replace(window.begin(), window.end(), '\n', ' ');
  std::string out;
  if (d > kContext) out = "…";
  out += util::trim(window);
  if (cut_right) out += "…";
  return out;
}

}  // namespace

Result<std::vector<SearchHit>> search_notes(const fs::path& vault, std::string_view query, std::size_t limit) {
  const auto terms = terms_of(query);
  if (terms.empty() || limit == 0) return std::vector<SearchHit>{};
  Top top(limit);
  auto found = note_scan::scan<std::optional<SearchHit>>(vault, {}, [&](const note_scan::Note& n) {
    thread_local utf8::Buffer buf;
    const note_scan::ReusedText text(n);
    auto hit = match(terms, n.rel, n.index, text.text(), buf, top);
    buf.trim();
    return hit;
  });
  struct Keyed {
    std::string key;
    SearchHit hit;
  };
  std::vector<Keyed> hits;
  for (auto& f : found)
    if (f) hits.push_back(Keyed{util::lower(f->title), std::move(*f)});
  std::stable_sort(hits.begin(), hits.end(), [](const Keyed& a, const Keyed& b) {
    if (a.hit.rank != b.hit.rank) return a.hit.rank < b.hit.rank;
    return a.key < b.key;
  });
  std::vector<SearchHit> out;
  for (std::size_t i = 0; i < hits.size() && i < limit; ++i) out.push_back(std::move(hits[i].hit));
  return out;
}

}  // namespace vaskel::quick_search
