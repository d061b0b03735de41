#include "links/mentions.hpp"

#include <algorithm>
#include <array>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "base/utf8.hpp"
#include "base/util.hpp"
#include "links/link_scan.hpp"
#include "vault/note_scan.hpp"
#include "vault/notes.hpp"

namespace vaskel::mentions {

namespace {

constexpr std::size_t kMaxLines = 5;
constexpr std::size_t npos = std::string_view::npos;

template <class J>
void line_json(J& j, const MentionLine& m) {
  j = J::object();
  j["line"] = m.line;
  j["text"] = m.text;
}

template <class J>
void mention_json(J& j, const Mention& m) {
  j = J::object();
  j["rel"] = m.rel;
  j["title"] = m.title;
  J lines = J::array();
  for (const auto& l : m.lines) {
    J x;
    line_json(x, l);
    lines.push_back(std::move(x));
  }
  j["lines"] = std::move(lines);
  j["count"] = m.count;
}

bool ascii_alnum(char32_t c) {
  return c < 0x80 && (((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || (c >= '0' && c <= '9'));
}

// The full lower-case form of one character. Cached per thread: the
// listing asks for the same few characters over and over.
const std::string& lower_of(char32_t cp) {
  thread_local std::unordered_map<char32_t, std::string> cache;
  auto it = cache.find(cp);
  if (it != cache.end()) return it->second;
  if (cache.size() > 4096) cache.clear();
  std::string one;
  utf8::append(one, cp);
  return cache.emplace(cp, util::lower(one)).first->second;
}

// First index >= lo whose value is at least m, over a fixed list: the
// closing backtick run of a code span, found without rescanning the line.
class FirstAtLeast {
 public:
  explicit FirstAtLeast(const std::vector<std::size_t>& values) : n_(values.size()) {
    while (size_ < n_) size_ *= 2;
    tree_.assign(2 * size_, 0);
    for (std::size_t i = 0; i < n_; ++i) tree_[size_ + i] = values[i];
    for (std::size_t i = size_ - 1; i >= 1; --i) tree_[i] = std::max(tree_[2 * i], tree_[2 * i + 1]);
  }
  std::size_t find(std::size_t lo, std::size_t m) const { return find(1, 0, size_, lo, m); }

 private:
  std::size_t find(std::size_t node, std::size_t nl, std::size_t nr, std::size_t lo, std::size_t m) const {
    if (nr <= lo || tree_[node] < m) return npos;
    if (nr - nl == 1) return nl;
    const std::size_t mid = (nl + nr) / 2;
    const std::size_t left = find(2 * node, nl, mid, lo, m);
    return left != npos ? left : find(2 * node + 1, mid, nr, lo, m);
  }
  std::size_t n_;
  std::size_t size_ = 1;
  std::vector<std::size_t> tree_;
};

// The ranges of a line where a name does not count as a mention, in order.
// Each check starts at the byte where the scan stands; after a range the
// scan goes on after it, otherwise at the next byte. Matching brackets and
// backtick runs are found ahead of time, so no line costs more than a few
// passes however its brackets are nested.
std::vector<backlinks::Span> excluded_ranges(std::string_view line) {
  const std::size_t n = line.size();
  std::vector<backlinks::Span> out;
  if (line.find_first_of("[`h") == npos) return out;

  // Destinations in angle brackets ("[c](<a (b>.md>)"), read whole as the
  // link scanners read them: the brackets inside are text. They never
  // overlap, since such a destination holds no "<".
  std::vector<backlinks::Span> angles;
  {
    link_scan::Ahead lt(line, '<'), gt(line, '>');
    for (std::size_t k = link_scan::find_pair(line, 0, ']', '('); k != npos;) {
      const std::size_t open = link_scan::skip_blanks(line, k + 2);
      std::size_t next = k + 1;
      if (open < n && line[open] == '<')
        if (const std::size_t close = link_scan::angle_close(line, open, lt, gt); close != npos) {
          angles.push_back({open, close + 1});
          next = close + 1;
        }
      k = link_scan::find_pair(line, next, ']', '(');
    }
  }
  std::vector<std::size_t> close(n, npos);
  {
    std::vector<std::size_t> brackets, parens;
    std::size_t a = 0;
    for (std::size_t j = 0; j < n; ++j) {
      if (a < angles.size() && j == angles[a].start) {
        j = angles[a++].end - 1;
        continue;
      }
      const char c = line[j];
      if (c == '[') brackets.push_back(j);
      else if (c == '(') parens.push_back(j);
      else if (c == ']' && !brackets.empty()) {
        close[brackets.back()] = j;
        brackets.pop_back();
      } else if (c == ')' && !parens.empty()) {
        close[parens.back()] = j;
        parens.pop_back();
      }
    }
  }
  std::vector<std::size_t> run_start, run_len, run_of(n, npos);
  for (std::size_t j = 0; j < n;) {
    if (line[j] != '`') {
      ++j;
      continue;
    }
    std::size_t k = j;
    while (k < n && line[k] == '`') run_of[k++] = run_start.size();
    run_start.push_back(j);
    run_len.push_back(k - j);
    j = k;
  }
  const FirstAtLeast runs(run_len);

  std::size_t wiki_close = npos;
  bool wiki_known = false;
  std::size_t i = 0;
  while (i < n) {
    const char c = line[i];
    if (c == '[' && i + 1 < n && line[i + 1] == '[') {
      if (!wiki_known || (wiki_close != npos && wiki_close < i + 2)) {
        wiki_close = line.find("]]", i + 2);
        wiki_known = true;
      }
      if (wiki_close != npos) {
        out.push_back({i, wiki_close + 2});
        i = wiki_close + 2;
        continue;
      }
    }
    if (c == '[') {
      const std::size_t rb = close[i];
      if (rb != npos && rb + 1 < n && line[rb + 1] == '(' && close[rb + 1] != npos) {
        out.push_back({i, close[rb + 1] + 1});
        i = close[rb + 1] + 1;
        continue;
      }
    } else if (c == '`') {
      const std::size_t r = run_of[i];
      const std::size_t len = run_start[r] + run_len[r] - i;
      const std::size_t next = runs.find(r + 1, len);
      if (next != npos) {
        const std::size_t end = run_start[next] + len;
        out.push_back({i, end});
        i = end;
        continue;
      }
    } else if (c == 'h' && (line.substr(i, 7) == "http://" || line.substr(i, 8) == "https://")) {
      std::size_t j = i;
      while (j < n) {
        std::size_t k = j;
        if (util::is_white_space(utf8::next(line, k))) break;
        j = k;
      }
      out.push_back({i, j});
      i = j;
      continue;
    }
    ++i;
  }
  return out;
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const MentionLine& m) { line_json(j, m); }
void to_json(nlohmann::ordered_json& j, const Mention& m) { mention_json(j, m); }
void to_json(nlohmann::json& j, const MentionLine& m) { line_json(j, m); }
void to_json(nlohmann::json& j, const Mention& m) { mention_json(j, m); }

std::string note_name(std::string_view rel) {
  const auto slash = rel.rfind('/');
  return std::string(backlinks::strip_md(slash == npos ? rel : rel.substr(slash + 1)));
}

std::vector<ProseLine> prose_lines(std::string_view text) {
  std::vector<ProseLine> out;
  bool front = false, fence = false;
  std::size_t index = 0, pos = 0;
  for (;;) {
    std::size_t end = text.find('\n', pos);
    const bool last = end == npos;
    if (last) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view trimmed = util::trim_end(line);
    if (index == 0 && trimmed == "---") {
      front = true;
    } else if (front) {
      if (trimmed == "---" || trimmed == "...") front = false;
    } else {
      const std::string_view lead = util::trim_start(line);
      if (lead.starts_with("```") || lead.starts_with("~~~")) fence = !fence;
      else if (!fence) out.push_back({index, line});
    }
    if (last) break;
    pos = end + 1;
    ++index;
  }
  return out;
}

// Two characters match when their lower-case forms are equal. Each form of
// the name gets a number, and a line is read once against the name
// (Knuth-Morris-Pratt): a line that almost matches everywhere ("aaaa..."
// against "aaab") costs no more than any other. The tables are built once
// per name, not once per line: a note of many short lines costs its length.
NameFinder::NameFinder(std::string_view name) {
  for (std::size_t i = 0; i < name.size();) {
    const char32_t cp = utf8::next(name, i);
    if (want_.empty()) word_start_ = ascii_alnum(cp);
    word_end_ = ascii_alnum(cp);
    const std::string form =
        cp < 0x80 ? std::string(1, static_cast<char>(cp >= 'A' && cp <= 'Z' ? cp + 32 : cp)) : lower_of(cp);
    want_.push_back(ids_.emplace(form, static_cast<int>(ids_.size())).first->second);
  }
  for (int c = 0; c < 128; ++c) {
    const auto it = ids_.find(std::string(1, static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c)));
    ascii_id_[static_cast<std::size_t>(c)] = it == ids_.end() ? -1 : it->second;
  }
  const std::size_t m = want_.size();
  fail_.assign(m, 0);
  for (std::size_t k = 1, q = 0; k < m; ++k) {
    while (q > 0 && want_[k] != want_[q]) q = fail_[q - 1];
    if (want_[k] == want_[q]) ++q;
    fail_[k] = q;
  }
}

std::optional<backlinks::Span> NameFinder::find(std::string_view line) const {
  // An empty name would "match" everywhere; the listing never asks for one.
  // A line of fewer bytes than the name has characters holds no match.
  const std::size_t m = want_.size();
  if (m == 0 || line.size() < m) return std::nullopt;
  auto id_of = [&](char32_t cp) {
    if (cp < 0x80) return ascii_id_[cp];
    const auto it = ids_.find(lower_of(cp));
    return it == ids_.end() ? -1 : it->second;
  };

  std::optional<std::vector<backlinks::Span>> excluded;
  std::size_t next_range = 0;
  std::vector<std::size_t> starts(m);  // byte offsets of the last m characters
  const std::size_t n = line.size();
  std::size_t q = 0, count = 0;
  for (std::size_t j = 0; j < n;) {
    starts[count++ % m] = j;
    const int id = id_of(utf8::next(line, j));
    while (q > 0 && want_[q] != id) q = fail_[q - 1];
    if (want_[q] == id) ++q;
    if (q < m) continue;
    q = fail_[m - 1];
    // A match of the whole name from i to j; matches come left to right.
    const std::size_t i = starts[(count - m) % m];
    if (word_start_ && i > 0) {
      std::size_t p = i;
      const char32_t before = utf8::prev(line, p);
      if (ascii_alnum(before) || before == '_') continue;
    }
    if (word_end_ && j < n) {
      std::size_t after_at = j;
      const char32_t after = utf8::next(line, after_at);
      if (ascii_alnum(after) || after == '_') continue;
    }
    if (!excluded) excluded = excluded_ranges(line);
    while (next_range < excluded->size() && (*excluded)[next_range].end <= i) ++next_range;
    bool counts = true;
    for (std::size_t r = next_range; r < excluded->size() && (*excluded)[r].start < j; ++r)
      if ((*excluded)[r].end > i) counts = false;
    if (counts) return backlinks::Span{i, j};
  }
  return std::nullopt;
}

std::optional<backlinks::Span> find_unlinked(std::string_view line, std::string_view name) {
  return NameFinder(name).find(line);
}

Result<std::vector<Mention>> unlinked_mentions(const fs::path& vault, std::string_view rel) {
  const std::string name = note_name(rel);
  if (utf8::count(name) < 2) return std::vector<Mention>{};
  const std::string key = backlinks::link_key(rel);

  const NameFinder finder(name);
  const auto notes = note_scan::list(vault);
  auto found = note_scan::map<std::optional<Mention>>(notes, [&](const note_scan::Note& n) -> std::optional<Mention> {
    if (link_scan::equals_key(backlinks::strip_md(n.rel), key)) return std::nullopt;
    const std::string text = note_scan::text_or_empty(n.path);
    Mention m;
    for (const ProseLine& pl : prose_lines(text)) {
      if (!finder.find(pl.text)) continue;
      if (m.lines.size() < kMaxLines) m.lines.push_back({pl.index, backlinks::snippet(pl.text)});
      ++m.count;
    }
    if (m.count == 0) return std::nullopt;
    m.rel = n.rel;
    m.title = note_name(n.rel);
    return m;
  });

  std::vector<std::pair<std::string, Mention>> keyed;
  for (auto& f : found)
    if (f) keyed.emplace_back(util::lower(f->title), std::move(*f));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Mention> out;
  out.reserve(keyed.size());
  for (auto& [_, m] : keyed) out.push_back(std::move(m));
  return out;
}

Status link_mention(const fs::path& vault, std::string_view rel, std::uint64_t line, std::string_view text,
                    std::string_view target, std::string_view href) {
  if (util::trim(href).empty() || href.find_first_of("\r\n") != npos)
    return fail(AppError::invalid_input("invalid link target"));
  const auto held = VTRY(notes::lock(vault));
  const std::string note = VTRY(notes::read_note(vault, rel));
  const auto changed = [] { return fail(AppError::invalid_input("the mention has changed since it was listed")); };

  const auto prose = prose_lines(note);
  auto it = std::find_if(prose.begin(), prose.end(), [&](const ProseLine& p) { return p.index == line; });
  if (it == prose.end() || backlinks::snippet(it->text) != text) return changed();

  const std::string name = note_name(target);
  if (utf8::count(name) < 2) return changed();
  // The prose line is its raw line less trailing "\r"s, so offsets found in
  // it hold in the note's text as well.
  const auto occ = find_unlinked(it->text, name);
  if (!occ) return changed();
  const std::size_t at = static_cast<std::size_t>(it->text.data() - note.data());

  std::string out;
  out.reserve(note.size() + href.size() + 4);
  out.append(note, 0, at + occ->start);
  out += '[';
  out.append(note, at + occ->start, occ->end - occ->start);
  out += "](";
  out.append(href);
  out += ')';
  out.append(note, at + occ->end, npos);
  return notes::write_note_with_history(vault, rel, out, false);
}

}  // namespace vaskel::mentions
