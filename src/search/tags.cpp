/*
 * Finds the tags in a note's text and builds the vault-wide answers from them. extract_tags
 * gathers front-matter tags, then inline tags line by line outside fences, and drops repeats.
 * collect runs it on the scanned notes and hands the results to a visitor, with which list_tags
 * counts and notes_with_tag filters before sorting. Tags are lower-cased as they are gathered, so
 * everything after that compares plain bytes.
 */
#include "search/tags.hpp"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "base/utf8.hpp"
#include "base/util.hpp"
#include "text/sections.hpp"
#include "vault/note_scan.hpp"

namespace vaskel::tags {

void to_json(nlohmann::ordered_json& j, const TagCount& t) {
  j = nlohmann::ordered_json::object();
  j["tag"] = t.tag;
  j["count"] = t.count;
}

namespace {

// Decides both where an inline tag ends and whether a "#" stands inside a word. Digits count, so
// "#2024" is a tag.
bool is_tag_char(char32_t c) { return c == '-' || c == '/' || c == '_' || utf8::is_alphanumeric(c); }

// Calls f(line) for each line: split at "\n", a "\r" before it dropped, no
// empty last line after a final "\n".
template <class F>
void each_line(std::string_view text, F&& f) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    std::string_view line;
    if (nl == std::string_view::npos) {
      line = text.substr(start);
      start = text.size();
    } else {
      line = text.substr(start, nl - start);
      if (line.ends_with('\r')) line.remove_suffix(1);
      start = nl + 1;
    }
    // A false from f ends the walk early; front_matter_tags stops at the closing "---" this way.
    if (!f(line)) return;
  }
  if (text.empty()) f(text);
}

void front_matter_tags(std::string_view text, std::vector<std::string>& out) {
  const std::size_t nl = text.find('\n');
  if (nl == std::string_view::npos) return;
  std::string_view first = text.substr(0, nl);
  // This line was cut by hand, not by each_line, so trim_end also has to remove the "\r" of a CRLF
  // file.
  if (util::trim_end(first) != "---") return;
  bool list_mode = false;
  each_line(text.substr(nl + 1), [&](std::string_view raw) {
    const std::string_view line = util::trim(raw);
    if (line == "---") return false;
    if (line.starts_with("tags:")) {
      std::string_view value = util::trim(line.substr(5));
      if (value.empty()) {
        // Nothing after "tags:" means the tags follow as "- " lines. Blank lines between them are
        // allowed; any other line ends the list.
        list_mode = true;
        return true;
      }
      while (value.starts_with('[')) value.remove_prefix(1);
      while (value.ends_with(']')) value.remove_suffix(1);
      std::size_t start = 0;
      for (;;) {
        const std::size_t comma = value.find(',', start);
        // The brackets are gone by now, so [Work, "Home"] arrives as two tokens and gives "work"
        // and "home". Empty tokens, as in "a,,b", are dropped by push_tag_token.
        push_tag_token(out, value.substr(start, comma == std::string_view::npos ? comma : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
      }
      list_mode = false;
    } else if (list_mode) {
      if (line.starts_with("- ")) push_tag_token(out, line.substr(2));
      else if (!line.empty()) list_mode = false;
    }
    return true;
  });
}

void inline_tags(std::string_view line, std::vector<std::string>& out) {
  std::size_t pos = 0;
  while ((pos = line.find('#', pos)) != std::string_view::npos) {
    const std::size_t start = pos + 1;
    bool preceded = false;
    if (pos > 0) {
      std::size_t e = pos;
      // A "#" right after a tag character belongs to a word: "a#b" holds no tag and "#a#b" only
      // "a". Another "#" is no tag character, so "##x" still gives "x".
      preceded = is_tag_char(utf8::prev(line, e));
    }
    std::size_t end = start;
    if (!preceded) {
      while (end < line.size()) {
        std::size_t n = end;
        if (!is_tag_char(utf8::next(line, n))) break;
        end = n;
      }
    }
    std::string_view run = line.substr(start, end - start);
    while (!run.empty() && (run.back() == '-' || run.back() == '/' || run.back() == '_')) run.remove_suffix(1);
    // "#Work/" gives "work", while "#--" and the "# " of a heading leave an empty run and give
    // nothing.
    if (!run.empty()) out.push_back(util::lower(run));
    // Always past the current "#", so the loop advances even when the run was empty or not read.
    pos = std::max(end, start);
  }
}

}  // namespace

void push_tag_token(std::vector<std::string>& out, std::string_view token) {
  std::string_view t = util::trim(token);
  auto quote = [](char c) { return c == '"' || c == '\''; };
  while (!t.empty() && quote(t.front())) t.remove_prefix(1);
  while (!t.empty() && quote(t.back())) t.remove_suffix(1);
  // The characters inside are not checked as they are for inline tags, so a front-matter tag may
  // hold spaces, as in "to do".
  if (!t.empty()) out.push_back(util::lower(t));
}

std::vector<std::string> extract_tags(std::string_view text) {
  std::vector<std::string> found;
  front_matter_tags(text, found);
  bool fence = false;
  // Only lines holding a "#" can carry a tag, and only those holding a "`"
  // or "~" can open or close a fence: the lines without any of the three
  // are stepped over without being looked at.
  std::size_t pos = 0;  // start of the first line not yet looked at
  auto find_from = [&](char c, std::size_t from) {
    // An empty note's text may have no storage at all, which memchr must not see.
    if (from >= text.size()) return std::string_view::npos;
    const void* f = std::memchr(text.data() + from, c, text.size() - from);
    return f ? static_cast<std::size_t>(static_cast<const char*>(f) - text.data()) : std::string_view::npos;
  };
  // The next of each byte at or after pos, looked for again only once pos
  // has passed it.
  std::size_t next_hash = find_from('#', 0), next_tick = find_from('`', 0), next_tilde = find_from('~', 0);
  // A position still at or after pos stays valid, and npos is final because pos only grows. Each
  // of the three bytes is therefore searched for about once over the text, however many lines are
  // visited.
  auto ahead = [&](std::size_t& at, char c) {
    if (at != std::string_view::npos && at < pos) at = find_from(c, pos);
    return at;
  };
  while (pos < text.size()) {
    const std::size_t at = std::min({ahead(next_hash, '#'), ahead(next_tick, '`'), ahead(next_tilde, '~')});
    if (at == std::string_view::npos) break;
    // pos is the start of a line, but the byte found may lie several lines further on. Searching
    // back no further than pos finds the start of its own line; with no line feed between, that
    // line starts at pos.
    const void* nl_before = at > pos ? ::memrchr(text.data() + pos, '\n', at - pos) : nullptr;
    const std::size_t start =
        nl_before ? static_cast<std::size_t>(static_cast<const char*>(nl_before) - text.data()) + 1 : pos;
    const void* nl_after = std::memchr(text.data() + at, '\n', text.size() - at);
    const std::size_t end =
        nl_after ? static_cast<std::size_t>(static_cast<const char*>(nl_after) - text.data()) : text.size();
    std::string_view line = text.substr(start, end - start);
    if (nl_after && line.ends_with('\r')) line.remove_suffix(1);
    // On a last line without a line feed this is text.size() + 1, which ends the loop.
    pos = end + 1;
    if (sections::fence_marker(line)) {
      // Each marker line flips the state and is itself skipped, so a "#" on the opening line gives
      // no tag. A fence left open hides the inline tags of the rest of the note.
      fence = !fence;
      continue;
    }
    if (!fence && line.find('#') != std::string_view::npos) inline_tags(line, found);
  }
  // First occurrences in order. A note has a few tags, looked up faster in
  // the list than in a set, which would allocate on every note; a set keeps
  // a note of many tags linear.
  std::vector<std::string> out;
  out.reserve(found.size());
  constexpr std::size_t kFew = 16;
  if (found.size() <= kFew) {
    for (auto& t : found)
      if (!t.empty() && std::find(out.begin(), out.end(), t) == out.end()) out.push_back(std::move(t));
    return out;
  }
  std::unordered_set<std::string_view> seen;
  seen.reserve(found.size());
  // seen holds views into the strings of found, so they are copied to out: moving one would change
  // the bytes its view points at. The short path above compares with out itself and can move.
  for (const auto& t : found)
    if (!t.empty() && seen.insert(t).second) out.push_back(t);
  return out;
}

Status collect(const fs::path& vault, std::string_view under, const TagVisitor& visit) {
  using Tagged = std::pair<std::string, std::vector<std::string>>;
  const auto tagged = note_scan::scan<Tagged>(vault, under, [](const note_scan::Note& n) {
    const note_scan::ReusedText text(n);
    // The result owns its strings, so nothing in it points into the text once the note is done.
    return Tagged{n.rel, extract_tags(text.text())};
  });
  // Visiting starts only after the whole scan has returned, so a visitor can change what it
  // captured without a lock. The tags of all scanned notes are held in memory until then.
  for (const auto& [rel, tags] : tagged) visit(rel, tags);
  return {};
}

Result<std::vector<TagCount>> list_tags(const fs::path& vault) {
  std::unordered_map<std::string, std::uint64_t> counts;
  VCHECK(collect(vault, {}, [&](const std::string&, const std::vector<std::string>& tags) {
    // extract_tags gives a tag once per note, so this counts notes, not uses: a note with "#a" and
    // "#A" adds 1 to "a".
    for (const auto& t : tags) ++counts[t];
  }));
  std::vector<TagCount> out;
  out.reserve(counts.size());
  for (auto& [tag, n] : counts) out.push_back(TagCount{tag, n});
  // The map's order is unspecified, so ties need the second key; tags are unique here, which makes
  // the order the same on every call.
  std::sort(out.begin(), out.end(), [](const TagCount& a, const TagCount& b) {
    if (a.count != b.count) return a.count > b.count;
    return a.tag < b.tag;
  });
  return out;
}

Result<std::vector<std::string>> notes_with_tag(const fs::path& vault, std::string_view tag) {
  const std::string want = util::lower(tag);
  std::vector<std::string> out;
  VCHECK(collect(vault, {}, [&](const std::string& rel, const std::vector<std::string>& tags) {
    // Compares whole tags: asking for "work" does not find a note tagged only "work/home".
    if (std::find(tags.begin(), tags.end(), want) != tags.end()) out.push_back(rel);
  }));
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace vaskel::tags
