#include "search/full_search.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "base/bytes.hpp"
#include "base/json_text.hpp"
#include "base/thread_pool.hpp"
#include "base/utf8.hpp"
#include "base/util.hpp"
#include "links/link_scan.hpp"
#include "search/search_query.hpp"
#include "search/tags.hpp"
#include "text/plain_line.hpp"
#include "vault/note_scan.hpp"
#include "vault/vault.hpp"

namespace vaskel::full_search {

using Clock = std::chrono::system_clock;

void to_json(nlohmann::ordered_json& j, const Part& p) {
  j = nlohmann::ordered_json::object();
  j["text"] = p.text;
  j["hit"] = p.hit;
}

void to_json(nlohmann::ordered_json& j, const LineHit& l) {
  j = nlohmann::ordered_json::object();
  j["line"] = l.line;
  j["parts"] = l.parts;
  j["reveal"] = l.reveal;
}

void to_json(nlohmann::ordered_json& j, const NoteHits& n) {
  j = nlohmann::ordered_json::object();
  j["rel"] = n.rel;
  j["title"] = n.title;
  j["titleMatch"] = n.title_match;
  j["lines"] = n.lines;
  j["more"] = n.more;
}

void to_json(nlohmann::ordered_json& j, const SearchResults& r) {
  j = nlohmann::ordered_json::object();
  j["notes"] = r.notes;
  j["totalLines"] = r.total_lines;
  j["totalNotes"] = r.total_notes;
}

namespace {

void append_note(std::string& out, const NoteHits& n) {
  using json_text::append_int;
  using json_text::append_string;
  auto num = [&](std::uint64_t v) { append_int(out, static_cast<std::int64_t>(v)); };
  out += "{\"rel\":";
  append_string(out, n.rel);
  out += ",\"title\":";
  append_string(out, n.title);
  out += n.title_match ? ",\"titleMatch\":true,\"lines\":[" : ",\"titleMatch\":false,\"lines\":[";
  for (std::size_t k = 0; k < n.lines.size(); ++k) {
    const LineHit& l = n.lines[k];
    if (k > 0) out.push_back(',');
    out += "{\"line\":";
    num(l.line);
    out += ",\"parts\":[";
    for (std::size_t p = 0; p < l.parts.size(); ++p) {
      if (p > 0) out.push_back(',');
      out += "{\"text\":";
      append_string(out, l.parts[p].text);
      out += l.parts[p].hit ? ",\"hit\":true}" : ",\"hit\":false}";
    }
    out += "],\"reveal\":";
    append_string(out, l.reveal);
    out.push_back('}');
  }
  out += "],\"more\":";
  num(n.more);
  out.push_back('}');
}

}  // namespace

std::vector<std::string> note_texts(const SearchResults& r) {
  std::vector<std::string> out(r.notes.size());
  ThreadPool::shared().parallel_for(r.notes.size(), [&](std::size_t i) { append_note(out[i], r.notes[i]); });
  return out;
}

std::string totals_text(const SearchResults& r) {
  std::string out = "],\"totalLines\":";
  json_text::append_int(out, static_cast<std::int64_t>(r.total_lines));
  out += ",\"totalNotes\":";
  json_text::append_int(out, static_cast<std::int64_t>(r.total_notes));
  out.push_back('}');
  return out;
}

std::string to_json_text(const SearchResults& r) {
  std::string out(kNotesHead);
  const auto notes = note_texts(r);
  for (std::size_t i = 0; i < notes.size(); ++i) {
    if (i > 0) out.push_back(',');
    out += notes[i];
  }
  out += totals_text(r);
  return out;
}

char32_t lower(char32_t c) { return utf8::lower_char(c); }

namespace {

std::size_t find(std::string_view hay, std::size_t from, std::string_view needle) {
  return bytes::find(hay, from, needle);
}

std::size_t find_nl(std::string_view s, std::size_t from) {
  if (from >= s.size()) return std::string_view::npos;  // an empty text may have no storage
  const void* f = std::memchr(s.data() + from, '\n', s.size() - from);
  return f ? static_cast<std::size_t>(static_cast<const char*>(f) - s.data()) : std::string_view::npos;
}

// Characters in s[0, byte).
std::size_t chars_before(std::string_view s, std::size_t byte) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < byte; ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) ++n;
  return n;
}

struct Range {
  std::size_t start, end;
};

// The needles of the search text: phrases whole, the rest split into
// words; lowered, empty ones and repeats dropped.
std::vector<std::string> needles_of(std::string_view text) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  auto add = [&](std::string_view piece) {
    if (piece.empty()) return;
    std::string n = lower_text(piece);
    if (seen.insert(n).second) out.push_back(std::move(n));
  };
  std::size_t start = 0;
  for (std::size_t piece = 0;; ++piece) {
    const std::size_t q = text.find('"', start);
    const std::string_view part = text.substr(start, q == std::string_view::npos ? q : q - start);
    if (piece % 2 == 1) {
      add(util::trim(part));
    } else {
      std::size_t i = 0;
      while (i < part.size()) {
        std::size_t j = i;
        while (j < part.size()) {
          std::size_t k = j;
          if (util::is_white_space(utf8::next(part, k))) break;
          j = k;
        }
        add(part.substr(i, j - i));
        i = j;
        while (i < part.size()) {
          std::size_t k = i;
          if (!util::is_white_space(utf8::next(part, k))) break;
          i = k;
        }
      }
    }
    if (q == std::string_view::npos) break;
    start = q + 1;
  }
  return out;
}

// Lines 0 .. n-1 are front matter: a first line "---" closed by a later
// "---" (trailing white space ignored). 0 when there is none.
std::size_t front_matter_lines(std::string_view text) {
  if (!text.starts_with("---")) return 0;
  std::size_t nl = find_nl(text, 0);
  if (nl == std::string_view::npos || util::trim_end(text.substr(0, nl)) != "---") return 0;
  for (std::size_t line = 1;; ++line) {
    const std::size_t start = nl + 1;
    nl = find_nl(text, start);
    const std::string_view l = text.substr(start, nl == std::string_view::npos ? nl : nl - start);
    if (util::trim_end(l) == "---") return line + 1;
    if (nl == std::string_view::npos) return 0;
  }
}

// The hit ranges of one lowered line, merged, in characters.
std::vector<Range> line_ranges(std::string_view lline, const std::vector<const std::string*>& needles) {
  std::vector<Range> bytes;
  for (const std::string* n : needles) {
    std::size_t from = 0, f;
    while ((f = find(lline, from, *n)) != std::string_view::npos) {
      bytes.push_back({f, f + n->size()});
      from = f + n->size();
    }
  }
  if (bytes.empty()) return bytes;
  std::sort(bytes.begin(), bytes.end(),
            [](const Range& a, const Range& b) { return a.start != b.start ? a.start < b.start : a.end < b.end; });
  std::vector<Range> merged;
  for (const Range& r : bytes) {
    if (!merged.empty() && r.start <= merged.back().end) merged.back().end = std::max(merged.back().end, r.end);
    else merged.push_back(r);
  }
  // Byte offsets to character positions, counting forward once.
  std::size_t byte = 0, chars = 0;
  auto to_char = [&](std::size_t b) {
    chars += chars_before(lline.substr(byte), b - byte);
    byte = b;
    return chars;
  };
  for (Range& r : merged) {
    r.start = to_char(r.start);
    r.end = to_char(r.end);
  }
  return merged;
}

LineHit make_line_hit(std::size_t number, std::string_view line, const std::vector<Range>& ranges) {
  while (line.ends_with('\r')) line.remove_suffix(1);
  std::vector<std::size_t> off;  // byte offset of each character, and of the end
  off.reserve(line.size() + 1);
  for (std::size_t i = 0; i < line.size();) {
    off.push_back(i);
    utf8::next(line, i);
  }
  const std::size_t len = off.size();
  off.push_back(line.size());
  auto chars = [&](std::size_t a, std::size_t b) { return std::string(line.substr(off[a], off[b] - off[a])); };
  auto white_at = [&](std::size_t i) {
    std::size_t b = off[i];
    return util::is_white_space(utf8::next(line, b));
  };

  const std::size_t first = ranges.empty() ? 0 : ranges.front().start;
  std::size_t start = 0;
  if (len > kWindow) {
    start = first < 36 ? 0 : first - 36;
    while (start > 0 && !white_at(start - 1) && first - start < 48) --start;
  }
  const bool cut_left = start > 0;
  const std::size_t end = std::min(len, start + kWindow);

  std::vector<Part> parts;
  std::size_t cursor = start;
  for (const Range& r : ranges) {
    const std::size_t s = std::max(cursor, r.start);
    const std::size_t e = std::min(end, r.end);
    if (e <= s) continue;
    if (s > cursor) parts.push_back({chars(cursor, s), false});
    parts.push_back({chars(s, e), true});
    cursor = e;
  }
  if (end > cursor) parts.push_back({chars(cursor, end), false});
  if (!parts.empty()) {
    auto& head = parts.front().text;
    head.erase(0, head.size() - util::trim_start(head).size());
    if (cut_left) head.insert(0, "…");
    if (start + kWindow < len) parts.back().text += "…";
  }
  std::erase_if(parts, [](const Part& p) { return p.text.empty(); });

  std::string reveal(util::trim(visible(plain_line::plain_line(line))));
  return LineHit{number, std::move(parts), std::move(reveal)};
}

struct Matched {
  NoteHits hits;
  std::uint64_t count = 0;  // matching lines, shown or not
  std::string sort_title;
  std::size_t index = 0;  // position in the walk
  // Whether it was among the best kMaxNotes when seen; one that was not is
  // only counted, and carries no names.
  bool admitted = false;
  // The shown lines of an admitted note, as they are and lowered, kept in
  // `raw` until the answer is known: most admitted notes are pushed out by
  // better ones later, and marking up their lines would be wasted.
  struct Pending {
    std::size_t number, orig, orig_len, low, low_len;  // offsets into raw
  };
  std::string raw;
  std::vector<Pending> pending;
};

// The sort keys of a note, without copies of its names.
struct Key {
  bool title_match;
  std::uint64_t count;
  std::string_view sort_title;
  std::size_t index;
};

// Whether a sorts before b in the answer; the walk position makes the order
// total, as the stable sort over the walk's results would.
bool before(const Matched& a, const Matched& b) {
  if (a.hits.title_match != b.hits.title_match) return a.hits.title_match;
  if (a.count != b.count) return a.count > b.count;
  if (a.sort_title != b.sort_title) return a.sort_title < b.sort_title;
  return a.index < b.index;
}

// The sort keys of the best kMaxNotes notes seen so far, shared by the
// workers. A note with kMaxNotes better ones already seen cannot be in the
// answer, so its shown lines are never built: with a common word most
// notes match, and cutting and marking up their lines would cost more than
// reading them.
class Best {
 public:
  bool admit(const Key& k) {
    std::lock_guard lock(mu_);
    if (keys_.size() < kMaxNotes) {
      keys_.push_back(own(k));
      std::push_heap(keys_.begin(), keys_.end(), before);
      return true;
    }
    const Matched& worst = keys_.front();
    if (!key_before(k, Key{worst.hits.title_match, worst.count, worst.sort_title, worst.index})) return false;
    std::pop_heap(keys_.begin(), keys_.end(), before);
    keys_.back() = own(k);
    std::push_heap(keys_.begin(), keys_.end(), before);
    return true;
  }

 private:
  static bool key_before(const Key& a, const Key& b) {
    if (a.title_match != b.title_match) return a.title_match;
    if (a.count != b.count) return a.count > b.count;
    if (a.sort_title != b.sort_title) return a.sort_title < b.sort_title;
    return a.index < b.index;
  }
  static Matched own(const Key& k) {
    Matched m;
    m.hits.title_match = k.title_match;
    m.count = k.count;
    m.sort_title = std::string(k.sort_title);
    m.index = k.index;
    return m;
  }
  std::mutex mu_;
  std::vector<Matched> keys_;  // a heap with the worst key on top
};

struct Query {
  std::vector<std::string> needles;
  std::vector<const std::string*> line_needles;  // those that can match inside one line
  std::optional<std::string> tag;
  search_query::QueryFilters filters;
  Clock::time_point now;
};

// Walks two texts line by line in step: the note and its lowered form,
// whose lines hold the same characters at possibly other byte offsets.
struct Lines {
  std::string_view orig, low;
  bool same;  // equal byte offsets throughout
  std::size_t o = 0, l = 0, number = 0;

  bool at_end() const { return l > low.size(); }
  static std::string_view take(std::string_view s, std::size_t at) {
    const std::size_t nl = find_nl(s, at);
    return s.substr(at, nl == std::string_view::npos ? nl : nl - at);
  }
  void next() {
    const std::size_t nl = find_nl(low, l);
    l = nl == std::string_view::npos ? low.size() + 1 : nl + 1;
    if (same) {
      o = l;
    } else {
      const std::size_t onl = find_nl(orig, o);
      o = onl == std::string_view::npos ? orig.size() + 1 : onl + 1;
    }
    ++number;
  }
  // Moves to the line holding lowered byte `pos`.
  void seek(std::size_t pos) {
    if (same) {
      // Counted sixteen bytes at a time instead of one call per line.
      const std::size_t k = bytes::count(low, l, pos, '\n');
      if (k == 0) return;
      const void* last = ::memrchr(low.data() + l, '\n', pos - l);
      l = static_cast<std::size_t>(static_cast<const char*>(last) - low.data()) + 1;
      o = l;
      number += k;
      return;
    }
    for (;;) {
      const std::size_t nl = find_nl(low, l);
      if (nl == std::string_view::npos || nl >= pos) return;
      next();
    }
  }
};

struct LineAt {
  std::size_t number, o, l;
};

bool any_needle(std::string_view lline, const std::vector<const std::string*>& needles) {
  for (const std::string* n : needles)
    if (find(lline, 0, *n) != std::string_view::npos) return true;
  return false;
}

// `text` is the note as read; unless `checked` says it was found to be
// UTF-8 already, it is checked while it is lowered, and read as empty when
// it is not.
std::optional<Matched> match_note(const Query& q, Best& best, std::size_t index, const std::string& rel,
                                  std::string_view text, bool checked, utf8::Buffer& buf) {
  utf8::Lowered lowered;
  if (!checked) {
    lowered = utf8::lower_chars(text, buf);
    if (lowered.malformed) {
      text = {};
      lowered = utf8::lower_chars(text, buf);
    }
  }
  if (q.tag) {
    const auto tags = tags::extract_tags(text);
    if (std::find(tags.begin(), tags.end(), *q.tag) == tags.end()) return std::nullopt;
  }
  if (!q.filters.accepts_words(text)) return std::nullopt;
  const auto task_lines = q.filters.task_lines(rel, text);
  if (task_lines && task_lines->empty()) return std::nullopt;

  const std::string_view title = note_scan::title_of(rel);
  // The title is lowered into a buffer the thread keeps: most notes of a
  // search end here, and allocating for each would queue the workers on
  // the allocator.
  thread_local utf8::Buffer title_buf;
  const utf8::Lowered ltitle_lowered = utf8::lower_chars(title, title_buf);
  const std::string_view ltitle = ltitle_lowered.text;
  if (checked) lowered = utf8::lower_chars(text, buf);
  const std::string_view low = lowered.text;

  Matched m;
  m.index = index;
  const auto& line_needles = q.line_needles;
  // First occurrence of each line needle in the lowered text.
  thread_local std::vector<std::size_t> next;
  next.assign(line_needles.size(), std::string_view::npos);
  for (const auto& n : q.needles) {
    const bool in_title = ltitle.find(n) != std::string_view::npos;
    const std::size_t at = find(low, 0, n);
    if (!in_title && at == std::string_view::npos) return std::nullopt;
    m.hits.title_match = m.hits.title_match || in_title;
    for (std::size_t k = 0; k < line_needles.size(); ++k)
      if (line_needles[k] == &n) next[k] = at;
  }

  Lines lines{text, low, !lowered.shifted};
  const std::size_t fm = front_matter_lines(text);
  while (lines.number < fm && !lines.at_end()) lines.next();

  // Count every matching line; remember where the first ones are.
  thread_local std::vector<LineAt> shown;
  shown.clear();
  auto take = [&] {
    ++m.count;
    if (shown.size() < kMaxLinesPerNote) shown.push_back({lines.number, lines.o, lines.l});
  };
  if (task_lines) {
    for (std::size_t t : *task_lines) {
      if (t < lines.number) continue;
      while (lines.number < t && !lines.at_end()) lines.next();
      if (lines.at_end()) break;
      if (q.needles.empty() || any_needle(Lines::take(low, lines.l), line_needles)) take();
    }
  } else {
    // Jump from one needle occurrence to the next instead of testing every
    // line: most lines of a matching note hold no match.
    auto next_match = [&](std::size_t from) {
      std::size_t pos = std::string_view::npos;
      for (std::size_t k = 0; k < next.size(); ++k) {
        if (next[k] != std::string_view::npos && next[k] < from) next[k] = find(low, from, *line_needles[k]);
        pos = std::min(pos, next[k]);
      }
      return pos;
    };
    for (;;) {
      if (shown.size() == kMaxLinesPerNote) {
        // Past the shown lines only the count matters: from each match on
        // to its line's end, without counting the lines between.
        for (std::size_t from = lines.l;;) {
          const std::size_t pos = next_match(from);
          if (pos == std::string_view::npos) break;
          ++m.count;
          const std::size_t nl = find_nl(low, pos);
          if (nl == std::string_view::npos) break;
          from = nl + 1;
        }
        break;
      }
      const std::size_t pos = next_match(lines.l);
      if (pos == std::string_view::npos) break;
      lines.seek(pos);
      take();
      lines.next();
      if (lines.at_end()) break;
    }
  }
  // The title lowered character by character is its full lowering unless
  // it holds one of the two letters where they differ.
  std::string slow_title;
  if (ltitle_lowered.context) slow_title = util::lower(title);
  const std::string_view sort_title = ltitle_lowered.context ? std::string_view(slow_title) : ltitle;
  if (!best.admit(Key{m.hits.title_match, m.count, sort_title, m.index})) return m;
  m.admitted = true;
  m.sort_title = std::string(sort_title);
  m.hits.rel = rel;
  m.hits.title = std::string(title);
  std::size_t bytes = 0;
  for (const LineAt& at : shown) bytes += Lines::take(text, at.o).size() + Lines::take(low, at.l).size();
  m.raw.reserve(bytes);
  for (const LineAt& at : shown) {
    const std::string_view orig = Lines::take(text, at.o), line_low = Lines::take(low, at.l);
    m.pending.push_back({at.number, m.raw.size(), orig.size(), m.raw.size() + orig.size(), line_low.size()});
    m.raw.append(orig);
    m.raw.append(line_low);
  }
  return m;
}

Clock::time_point mtime_of(const struct stat& st) {
  using namespace std::chrono;
  // Keep absurd times inside the clock's range instead of wrapping.
  constexpr std::int64_t kMaxSec = 9'000'000'000LL;
  const std::int64_t sec = std::clamp<std::int64_t>(st.st_mtim.tv_sec, -kMaxSec, kMaxSec);
  return Clock::time_point(duration_cast<Clock::duration>(seconds(sec) + nanoseconds(st.st_mtim.tv_nsec)));
}

}  // namespace

std::string lower_text(std::string_view text) {
  utf8::Buffer buf;
  return std::string(utf8::lower_chars(text, buf).text);
}

std::string visible(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  // A complete link at `open` (a "["): its "]" directly followed by "(",
  // something after the "(", and a ")" after it. Gives the ")" position.
  // The "]" and ")" are looked for from positions that only move forward,
  // so each is found once for all the "[" before it.
  link_scan::Ahead bracket(line, ']'), paren(line, ')');
  auto link_end = [&](std::size_t open, std::size_t& close_bracket) -> std::size_t {
    const std::size_t rb = bracket.from(open + 1);
    if (rb == std::string_view::npos || rb + 1 >= line.size() || line[rb + 1] != '(') return std::string_view::npos;
    if (rb + 2 >= line.size()) return std::string_view::npos;
    close_bracket = rb;
    return paren.from(rb + 2);
  };
  auto emphasis = [](char c) { return c == '*' || c == '`' || c == '~'; };
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    std::size_t rb = 0;
    if (c == '!' && i + 1 < line.size() && line[i + 1] == '[') {
      if (const std::size_t rp = link_end(i + 1, rb); rp != std::string_view::npos) {
        i = rp + 1;
        continue;
      }
      out.push_back(c);
      ++i;
      continue;
    }
    if (c == '[') {
      if (const std::size_t rp = link_end(i, rb); rp != std::string_view::npos) {
        for (std::size_t k = i + 1; k < rb; ++k)
          if (!emphasis(line[k])) out.push_back(line[k]);
        i = rp + 1;
        continue;
      }
    }
    if (!emphasis(c)) out.push_back(c);
    ++i;
  }
  return out;
}

Result<SearchResults> search(const fs::path& vault, std::string_view query, const Filters& filters) {
  const auto parsed = search_query::parse(query);
  Query q;
  q.needles = needles_of(parsed.text);
  q.filters = parsed.filters;
  for (const auto& n : q.needles)
    if (n.find('\n') == std::string::npos) q.line_needles.push_back(&n);
  if (filters.tag) {
    std::string_view t = *filters.tag;
    while (t.starts_with('#')) t.remove_prefix(1);
    if (!t.empty()) q.tag = util::lower(t);
  }
  std::string_view folder;
  if (filters.folder) {
    folder = *filters.folder;
    while (folder.starts_with('/')) folder.remove_prefix(1);
    while (folder.ends_with('/')) folder.remove_suffix(1);
  }
  if (q.needles.empty() && folder.empty() && !q.tag && !q.filters.any()) return SearchResults{};
  if (!folder.empty()) VCHECK(vault::resolve_rel(vault, folder));

  q.now = Clock::now();
  Best best;
  // A note that was not admitted had kMaxNotes better ones before it, so
  // the best of those admitted are the best of all.
  SearchResults out;
  std::vector<Matched> all;
  note_scan::scan_each<std::optional<Matched>>(
      vault, folder,
      [&](const note_scan::Note& n) -> std::optional<Matched> {
        thread_local utf8::Buffer buf;
        struct stat st {};
        // A note that is gone is left out. Without a time filter the open
        // tells as much: the lstat is needed only when the open fails.
        if (q.filters.updated) {
          if (::lstat(n.path.c_str(), &st) != 0) return std::nullopt;
          if (!q.filters.accepts_mtime(q.now, mtime_of(st))) return std::nullopt;
        }
        // Without filters on the text, it is checked as UTF-8 while it is
        // lowered rather than in a pass of its own.
        const bool check_first = q.tag || q.filters.any();
        const note_scan::ReusedText text(n, check_first);
        if (!q.filters.updated && !text.read() && ::lstat(n.path.c_str(), &st) != 0) return std::nullopt;
        auto m = match_note(q, best, n.index, n.rel, text.text(), check_first, buf);
        buf.trim();
        return m;
      },
      [&](std::optional<Matched>&& f) {
        if (!f) return;
        ++out.total_notes;
        out.total_lines += f->count;
        if (f->admitted) all.push_back(std::move(*f));
      });
  std::sort(all.begin(), all.end(), before);
  if (all.size() > kMaxNotes) all.resize(kMaxNotes);
  ThreadPool::shared().parallel_for(all.size(), [&](std::size_t i) {
    Matched& m = all[i];
    const std::string_view raw = m.raw;
    for (const Matched::Pending& p : m.pending)
      m.hits.lines.push_back(make_line_hit(p.number, raw.substr(p.orig, p.orig_len),
                                           line_ranges(raw.substr(p.low, p.low_len), q.line_needles)));
    m.hits.more = m.count - m.hits.lines.size();
    std::string().swap(m.raw);
  });
  for (auto& m : all) out.notes.push_back(std::move(m.hits));
  return out;
}

}  // namespace vaskel::full_search
