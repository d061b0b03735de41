// The link grammar: Markdown hrefs, wiki targets, link keys, the line test
// of backlinks, the graph's targets, link rewriting and unlinked mentions.
// The scanners are checked against a plain reading of the grammar that
// searches afresh from every opener, as the grammar is worded: the fast
// scanners must find exactly what it finds.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/utf8.hpp"
#include "base/util.hpp"
#include "fuzz/fuzz.hpp"
#include "links/backlinks.hpp"
#include "links/graph.hpp"
#include "links/link_rewrite.hpp"
#include "links/link_scan.hpp"
#include "links/mentions.hpp"
#include "links/rewrite_scan.hpp"

namespace {

using namespace vaskel;
using backlinks::Span;
constexpr std::size_t npos = std::string_view::npos;

// Decodes on a copy of the index, so the caller's position stays where it is. At or past the end
// of s the answer is false without decoding, and that is what ends the loop in after_blanks.
bool blank_at(std::string_view s, std::size_t i) {
  std::size_t j = i;
  return i < s.size() && util::is_white_space(utf8::next(s, j));
}

// Moves by whole characters, so a blank of several bytes is passed in one step. When nothing but
// blanks is left the result is s.size(), so a caller has to test the bound before it reads the
// byte there.
std::size_t after_blanks(std::string_view s, std::size_t i) {
  while (blank_at(s, i)) utf8::next(s, i);
  return i;
}

// An angle-bracket destination opening at s[open]: its ">" or npos.
std::size_t plain_angle_close(std::string_view s, std::size_t open) {
  // Another "<" stops this search as well as a ">", so neither sign can stand inside the
  // destination.
  std::size_t q = open + 1;
  while (q < s.size() && s[q] != '<' && s[q] != '>') ++q;
  if (q >= s.size() || s[q] != '>') return npos;
  // The ">" closes the form only before a ")", a blank or the end of the line. In "<a>b)" the b
  // makes it fail, and the caller then reads the "<" as ordinary text.
  if (q + 1 < s.size() && s[q + 1] != ')' && !blank_at(s, q + 1)) return npos;
  return q;
}

// Takes the leftmost "](", counts parentheses to the ")" that balances it, and goes on behind that
// ")". In "[a](b(c)d)" the opener is at 2 and the span starts at 4; the inner pair takes the depth
// to 2 and back to 1, and the ")" at 9 ends the span as [4,9).
std::vector<Span> plain_hrefs(std::string_view line) {
  std::vector<Span> out;
  std::size_t i = 0;
  for (;;) {
    std::size_t k = npos;
    // Written as p + 1 < size, because size - 1 would wrap round to a huge number for an empty
    // line.
    for (std::size_t p = i; p + 1 < line.size(); ++p)
      if (line[p] == ']' && line[p + 1] == '(') {
        k = p;
        break;
      }
    if (k == npos) return out;
    const std::size_t start = k + 2;
    std::size_t from = start;
    const std::size_t open = after_blanks(line, start);
    // Behind a closed angle destination the count starts after its ">", so a ")" within the
    // brackets cannot end the link. The span still begins at start, with the angle brackets in it.
    if (open < line.size() && line[open] == '<')
      if (const std::size_t q = plain_angle_close(line, open); q != npos) from = q + 1;
    std::size_t depth = 1, j = from;
    for (; j < line.size(); ++j) {
      if (line[j] == '(') ++depth;
      else if (line[j] == ')' && --depth == 0) break;
    }
    // An opener without its balancing ")" ends the whole reading, even if a later "](" could
    // close. In "](](a)" the depth goes 1, 2, 1, the line ends, and no span comes out.
    if (j >= line.size()) return out;
    out.push_back({start, j});
    i = j + 1;
  }
}

// Every "[[" (the next looked for right after it), its inner text to the
// first "]]", cut at "|" and trimmed.
std::vector<std::string_view> plain_wiki_targets(std::string_view line) {
  std::vector<std::string_view> out;
  // Because the search resumes inside the link and not behind its closer, openers may nest:
  // "[[a[[b]]" gives "a[[b" and then "b".
  for (std::size_t open = line.find("[["); open != npos; open = line.find("[[", open + 2)) {
    const std::size_t start = open + 2;
    const std::size_t close = line.find("]]", start);
    // With no "]]" behind this opener there is none behind a later one either, so nothing is
    // missed by stopping.
    if (close == npos) break;
    const std::string_view inner = line.substr(start, close - start);
    // Without a bar, find gives npos and substr keeps the whole inner text. The results are views
    // into line and last no longer than its text.
    out.push_back(util::trim(inner.substr(0, inner.find('|'))));
  }
  return out;
}

// Markdown targets come first and wiki targets after them, whatever their order in the line. The
// lists are compared whole, so this order and any duplicates count.
std::vector<std::string> plain_graph_targets(std::string_view line) {
  std::vector<std::string> out;
  for (const Span& s : plain_hrefs(line))
    if (auto key = backlinks::href_to_rel(util::trim(line.substr(s.start, s.end - s.start)))) out.push_back(*key);
  for (std::string_view t : plain_wiki_targets(line)) {
    // A target that is just a heading, such as "#top", is empty after this cut and names no note,
    // so it is dropped. The wiki targets used for the line test are not cut this way.
    t = t.substr(0, t.find('#'));
    if (!t.empty()) out.push_back(util::lower(backlinks::strip_md(t)));
  }
  return out;
}

// ---- Mentions, read the slow way --------------------------------------------

std::vector<Span> plain_angles(std::string_view line) {
  std::vector<Span> out;
  std::size_t k = line.find("](");
  while (k != npos) {
    const std::size_t open = after_blanks(line, k + 2);
    // Without an angle destination the search goes on at the "(" of this opener. With one it goes
    // on behind the ">", so a "](" inside the brackets opens nothing.
    std::size_t next = k + 1;
    if (open < line.size() && line[open] == '<')
      if (const std::size_t q = plain_angle_close(line, open); q != npos) {
        out.push_back({open, q + 1});
        next = q + 1;
      }
    k = line.find("](", next);
  }
  return out;
}

// Gives the end of the region and not just a yes, so that plain_match can jump over it. Regions
// are half open: j equal to r.end lies outside.
std::optional<std::size_t> inside(const std::vector<Span>& regions, std::size_t j) {
  for (const Span& r : regions)
    if (j >= r.start && j < r.end) return r.end;
  return std::nullopt;
}

// The closer of the opener at `at`, nesting counted, angle destinations
// passed over.
std::size_t plain_match(std::string_view line, std::size_t at, char open, char close, const std::vector<Span>& angles) {
  std::size_t depth = 1;
  for (std::size_t j = at + 1; j < line.size(); ++j) {
    if (auto end = inside(angles, j)) {
      // One less than the end, since the loop's own ++j then lands on the first byte behind the
      // region.
      j = *end - 1;
      continue;
    }
    if (line[j] == open) ++depth;
    else if (line[j] == close && --depth == 0) return j;
  }
  return npos;
}

// Walks from the left and jumps behind each construct it excludes, so the spans come out in order
// and never overlap. A construct that does not close is not excluded: i moves on by one byte and
// the rest is tried afresh.
std::vector<Span> plain_excluded(std::string_view line) {
  const auto angles = plain_angles(line);
  std::vector<Span> out;
  std::size_t i = 0;
  while (i < line.size()) {
    if (line.substr(i).starts_with("[[")) {
      // The wiki form is tried before the Markdown form. An unclosed "[[" falls through, and its
      // first "[" may still open a Markdown link.
      const std::size_t close = line.find("]]", i + 2);
      if (close != npos) {
        out.push_back({i, close + 2});
        i = close + 2;
        continue;
      }
    }
    const char c = line[i];
    if (c == '[' && !inside(angles, i)) {
      const std::size_t rb = plain_match(line, i, '[', ']', angles);
      // The "(" has to follow the balancing "]" directly. For "[a](b)", i is 0, rb is 2 and rp is
      // 5, so the span is [0,6) and includes both brackets.
      if (rb != npos && rb + 1 < line.size() && line[rb + 1] == '(') {
        const std::size_t rp = plain_match(line, rb + 1, '(', ')', angles);
        if (rp != npos) {
          out.push_back({i, rp + 1});
          i = rp + 1;
          continue;
        }
      }
    } else if (c == '`') {
      std::size_t run_end = i;
      while (run_end < line.size() && line[run_end] == '`') ++run_end;
      // The closing run may be part of a longer one, as find takes the first fit. If there is
      // none, i moves one byte and the rest of the run is tried as a shorter opener: "``a`" fails
      // with two backticks and then excludes [1,4) with one.
      const std::size_t next = line.find(std::string(run_end - i, '`'), run_end);
      if (next != npos) {
        out.push_back({i, next + (run_end - i)});
        i = next + (run_end - i);
        continue;
      }
    } else if (line.substr(i).starts_with("http://") || line.substr(i).starts_with("https://")) {
      // An address runs up to the next blank or the end of the line, with any brackets or
      // punctuation in it.
      std::size_t j = i;
      while (j < line.size() && !blank_at(line, j)) utf8::next(line, j);
      out.push_back({i, j});
      i = j;
      continue;
    }
    ++i;
  }
  return out;
}

// Setting bit 0x20 turns 'A' (0x41) into 'a' (0x61), so one range covers both cases. Letters
// outside ASCII do not count here, so a mention may touch one directly.
bool ascii_alnum(char32_t c) {
  return c < 0x80 && (((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || (c >= '0' && c <= '9'));
}

// Lower-cased once per character: the slow reading stays slow in its
// search only, not in ICU calls.
const std::string& lower_char(char32_t c) {
  // An unordered_map keeps references to its elements valid when it grows. The comparison of two
  // characters relies on that, as it holds one returned reference while the other call may insert.
  static std::unordered_map<char32_t, std::string> cache;
  if (auto it = cache.find(c); it != cache.end()) return it->second;
  std::string one;
  utf8::append(one, c);
  return cache.emplace(c, util::lower(one)).first->second;
}

// Tries the name at each character of the line and gives the first place that matches, passes the
// word border tests and touches no excluded span. A place that fails one of these does not end the
// search. The span is in bytes of the line, not of the name.
std::optional<Span> plain_find_unlinked(std::string_view line, std::string_view name,
                                        const std::vector<Span>& excluded) {
  // An empty name would leave chars empty, and front() and back() on an empty vector are
  // undefined.
  if (line.empty() || name.empty()) return std::nullopt;
  std::vector<char32_t> chars;
  for (std::size_t i = 0; i < name.size();) chars.push_back(utf8::next(name, i));
  for (std::size_t i = 0; i < line.size(); utf8::next(line, i)) {
    std::size_t j = i;
    bool match = true;
    for (char32_t want : chars) {
      if (j >= line.size()) {
        match = false;
        break;
      }
      const char32_t got = utf8::next(line, j);
      if (got != want && lower_char(got) != lower_char(want)) {
        match = false;
        break;
      }
    }
    if (!match) continue;
    // The border is tested only where the name itself begins or ends with an ASCII letter or
    // digit. "ab" is refused in "xab" and "_ab" but "[a]" may stand right behind a letter.
    if (ascii_alnum(chars.front()) && i > 0) {
      std::size_t p = i;
      const char32_t before = utf8::prev(line, p);
      if (ascii_alnum(before) || before == '_') continue;
    }
    if (ascii_alnum(chars.back()) && j < line.size()) {
      std::size_t q = j;
      const char32_t after = utf8::next(line, q);
      if (ascii_alnum(after) || after == '_') continue;
    }
    // Two half-open ranges overlap just when each starts before the other ends, so a mention that
    // ends where a link begins still counts.
    bool overlaps = false;
    for (const Span& r : excluded)
      if (r.start < j && i < r.end) overlaps = true;
    if (!overlaps) return Span{i, j};
  }
  return std::nullopt;
}

std::string shown(const std::vector<Span>& spans) {
  std::string out;
  for (const Span& s : spans) out += "[" + std::to_string(s.start) + "," + std::to_string(s.end) + ")";
  return out;
}

// Lower-case throughout, as the wiki targets are lower-cased before they are compared with these.
// The empty key tests what an empty target matches.
const std::vector<std::string> kKeys = {"plan", "work/x y", "x y", "road map", "a", "", "\u00e4", "k"};

}  // namespace

VASKEL_FUZZ_TARGET(links) {
  for (std::string_view line : util::split_lines(input, util::LineEnds::editor)) {
    const auto hrefs = backlinks::markdown_href_spans(line);
    const auto plain = plain_hrefs(line);
    FUZZ_CHECK(hrefs == plain, shown(hrefs) + " vs " + shown(plain));

    std::vector<std::string_view> targets;
    link_scan::for_each_wiki_target(line, [&](std::size_t s, std::size_t e) {
      // Checked before the cut: with s behind e, the length e - s would wrap and silently take the
      // rest of the line.
      FUZZ_CHECK(s <= e && e <= line.size(), "target inside the line");
      targets.push_back(line.substr(s, e - s));
      return true;
    });
    const auto plain_targets = plain_wiki_targets(line);
    FUZZ_CHECK(targets == plain_targets,
               std::to_string(targets.size()) + " vs " + std::to_string(plain_targets.size()) + " targets");

    const auto graph_targets = graph::line_targets(line);
    FUZZ_CHECK(graph_targets == plain_graph_targets(line), "graph targets");

    // The line test agrees with the keys the line's links give.
    std::vector<std::string> md_keys, wiki_keys;
    for (const Span& s : plain) {
      const std::string_view href = util::trim(line.substr(s.start, s.end - s.start));
      const auto key = backlinks::href_to_rel(href);
      if (key) md_keys.push_back(*key);
      // An href that gives no key has to match none of these keys, so the expected answer is false
      // for it.
      for (const auto& k : kKeys)
        FUZZ_CHECK(link_scan::href_matches(href, k) == (key && *key == k), "href_matches " + k);
    }
    for (std::string_view t : plain_targets) wiki_keys.push_back(util::lower(backlinks::strip_md(t)));
    for (const auto& key : kKeys) {
      const std::string_view base = backlinks::base_key(key);
      // A Markdown href counts only with the whole key, while a wiki target also counts when it
      // names the base key alone.
      bool expect = false;
      for (const auto& k : md_keys) expect = expect || k == key;
      for (const auto& k : wiki_keys) expect = expect || k == key || k == base;
      FUZZ_CHECK(backlinks::line_links(line, key, base) == expect, "line_links " + key);
    }
  }
}

VASKEL_FUZZ_TARGET(rewrite) {
  // Measured on the input but used on the rewritten text as well. That works only because the
  // front matter must come out unchanged, which is checked before the body is cut off at this
  // offset.
  const std::size_t front = link_rewrite::scan::front_matter_end(input);
  FUZZ_CHECK(front <= input.size(), "front matter inside the text");
  const link_rewrite::MatchCtx moves[] = {
      link_rewrite::note_move("Plan.md", "Archive/Plan B.md", {}),
      link_rewrite::note_move("Work/x y.md", "Work/z.md", {"x y"}),
      link_rewrite::folder_move("Work", "Jobs"),
  };
  for (const auto& ctx : moves) {
    const auto out = link_rewrite::rewrite_content(input, ctx);
    if (!out) continue;
    // Front matter stays byte for byte.
    FUZZ_CHECK(out->substr(0, front) == input.substr(0, front), "front matter kept");
    // old_key is compared as the key of one note, so the check of leftover links is made for the
    // note moves alone.
    if (ctx.folder) continue;
    // No Markdown link of the body is left pointing at the old place.
    const std::string_view body = std::string_view(*out).substr(front);
    for (const auto& span : link_rewrite::scan::markdown_spans(body)) {
      const auto key = backlinks::href_to_rel(util::trim(span.text));
      FUZZ_CHECK(!key || *key != ctx.old_key, "a link to the old place is left: " + std::string(span.text));
    }
  }
}

VASKEL_FUZZ_TARGET(mentions) {
  // U+212A takes three bytes and lower-cases to the one-byte k, so a mention can differ from its
  // name in length. It is not ASCII, so that name has a border test at its end but none at its
  // start.
  static const std::vector<std::string> names = {"Road map", "Plan", "Caf\u00e9", "ab", "x y", "`a`", "[a]", "\u212a1"};
  const auto prose = mentions::prose_lines(input);
  std::size_t last = 0;
  for (const auto& p : prose) {
    FUZZ_CHECK(p.index >= last, "prose lines in order");
    last = p.index;
    // Compares addresses, not contents: the prose text must be a view into the input and not a
    // copy.
    FUZZ_CHECK(p.text.data() >= input.data() && p.text.data() + p.text.size() <= input.data() + input.size(),
               "prose line inside the text");
  }
  for (std::string_view line : util::split_lines(input, util::LineEnds::editor)) {
    const auto excluded = plain_excluded(line);
    for (const auto& name : names) {
      const auto got = mentions::find_unlinked(line, name);
      const auto want = plain_find_unlinked(line, name, excluded);
      FUZZ_CHECK(got.has_value() == want.has_value() && (!got || *got == *want),
                 "mention of " + name + ": " + (got ? shown({*got}) : "none") + " vs " +
                     (want ? shown({*want}) : "none"));
    }
  }
}
