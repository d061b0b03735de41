/*
 * Searches the notes by splitting the query into distinct lower-cased terms and testing each note
 * against all of them. A term may occur in the title or the text, or be spelled out by scattered
 * letters of the title; a note failing one term is dropped. Hits are ordered by how strongly the
 * title matched, then by title, and cut to the limit. Snippets are found in lower-cased text but
 * cut from the original, so byte offsets must be mapped back between the two.
 */
#include "search.hpp"

#include <algorithm>
#include <optional>

#include <unicode/uchar.h>

#include "note_scan.hpp"
#include "utf8.hpp"
#include "util.hpp"

namespace vaskel::search {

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

// Both limits count characters, not bytes.
constexpr std::size_t kContext = 60;
constexpr std::size_t kHead = 120;

// Declared early because match calls it ahead of its definition.
std::string snippet_in(std::string_view text, std::string_view ltext, std::string_view lterm);

std::size_t utf8_len(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// Bytes of the character's full lower-case form. U+0130 is the only
// character whose full form is longer than its simple one (i and a
// combining dot); the context-dependent final sigma keeps sigma's length.
std::size_t lowered_len(char32_t c) {
  if (c < 0x80) return 1;
  if (c == 0x130) return 3;
  return utf8_len(static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))));
}

std::string first_chars(std::string_view text, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t k = 0; k < n && i < text.size(); ++k) utf8::next(text, i);
  return std::string(text.substr(0, i));
}

// True when the term's letters occur in the title in order, gaps allowed: "mtn" fits "meeting
// notes" at 0, 3 and 5. Shorter terms are refused, as they would fit too many titles.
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
    // Step past the letter found, so a doubled letter in the term needs two in the title.
    ++at;
  }
  return true;
}

// Needs at least one term, since the first matched one is dereferenced below; search_notes returns
// early without any.
std::optional<SearchHit> match(const std::vector<std::string>& terms, const std::string& rel, std::string_view text) {
  const std::string title(note_scan::title_of(rel));
  const std::string ltitle = util::lower(title);
  const std::string ltext = util::lower(text);
  std::size_t title_hits = 0, short_hits = 0;
  const std::string* first_matched = nullptr;
  const std::string* first_text = nullptr;
  for (const auto& t : terms) {
    if (ltitle.find(t) != std::string::npos) {
      ++title_hits;
      if (!first_matched) first_matched = &t;
      // A title match is looked up in the text as well, so that the snippet can show the term in
      // its context.
      if (!first_text && ltext.find(t) != std::string::npos) first_text = &t;
    } else if (ltext.find(t) != std::string::npos) {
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
  hit.rel = rel;
  hit.title = title;
  // Lower is better: 0 when every term is in the title, 1 when some are, 2 when only shorthand
  // touched it, 3 for text alone. Two terms, one in the title and one in the text, give 1.
  hit.rank = title_hits == terms.size() ? 0 : title_hits > 0 ? 1 : short_hits > 0 ? 2 : 3;
  hit.title_match = title_hits + short_hits > 0;
  hit.term = *first_matched;
  // Terms are lower-cased already; lowering is idempotent.
  hit.snippet = snippet_in(text, ltext, first_text ? *first_text : *first_matched);
  return hit;
}

}  // namespace

std::vector<std::string> terms_of(std::string_view query) {
  std::vector<std::string> out;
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
      if (std::find(out.begin(), out.end(), t) == out.end()) out.push_back(std::move(t));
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

// Expects ltext to be the lower-cased text and lterm to be lower-cased already. Without an
// occurrence the head of the text is returned.
std::string snippet_in(std::string_view text, std::string_view ltext, std::string_view lterm) {
  if (lterm.empty()) return first_chars(text, kHead);
  const std::size_t os = ltext.find(lterm);
  if (os == std::string::npos) return first_chars(text, kHead);
  const std::size_t oe = os + lterm.size();

  // Carry the occurrence back to the text's own characters, and note the
  // byte offset of every character on the way.
  std::vector<std::size_t> off;
  std::size_t acc = 0, d = 0, last = 0;
  bool have_d = false, have_last = false;
  for (std::size_t i = 0; i < text.size();) {
    off.push_back(i);
    const std::size_t index = off.size() - 1;
    acc += lowered_len(utf8::next(text, i));
    // The sum counts lower-cased bytes, so the first character to pass os holds the match's start.
    // For "İab" and "ab", os is 3 and oe 5: the sums 3, 4, 5 give d = 1 and last = 2, though "İ"
    // takes two bytes in the text.
    if (!have_d && acc > os) {
      d = index;
      have_d = true;
    }
    if (have_d && !have_last && acc >= oe) {
      last = index;
      have_last = true;
    }
  }
  const std::size_t f = off.size();
  // The end offset lets a window reaching the last character be cut like any other.
  off.push_back(text.size());
  if (!have_d) d = f;
  if (!have_last) last = f == 0 ? 0 : f - 1;
  const std::size_t e = last >= d ? last - d + 1 : 0;

  // Compared before subtracting, as the unsigned difference would wrap for a match near the start.
  // With d = 100 and e = 4 the window runs from 40 to at most 164.
  const std::size_t from = d > kContext ? d - kContext : 0;
  const std::size_t to = std::min(f, d + e + kContext);
  std::string window(text.substr(off[from], off[std::max(from, to)] - off[from]));
  std::replace(window.begin(), window.end(), '\n', ' ');
  std::string out;
  if (d > kContext) out = "…";
  out += util::trim(window);
  if (d + e + kContext < f) out += "…";
  return out;
}

}  // namespace

Result<std::vector<SearchHit>> search_notes(const fs::path& vault, std::string_view query, std::size_t limit) {
  const auto terms = terms_of(query);
  if (terms.empty()) return std::vector<SearchHit>{};
  const auto notes = note_scan::list(vault);
  auto found = note_scan::map<std::optional<SearchHit>>(notes, [&](const note_scan::Note& n) {
    return match(terms, n.rel, note_scan::text_or_empty(n.path));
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
  // The limit applies after sorting, so the best hits are the ones kept.
  for (std::size_t i = 0; i < hits.size() && i < limit; ++i) out.push_back(std::move(hits[i].hit));
  return out;
}

}  // namespace vaskel::search
