// Pathological notes against every reader of the note grammars: repeated
// openers, unclosed constructs, a long line, deep nesting, NUL bytes and
// invalid UTF-8, each a few hundred KB, enough for a reader that rescans
// from every opener to take minutes. Each case puts one such note in a
// vault beside a few ordinary notes and runs every reader over it; what the
// ordinary notes give must come out whole, and some cases check what the
// pathological note itself gives. Nothing is timed here: the test's own
// time-out (CMakeLists.txt) catches a reader that turned quadratic, and the
// address-space limit one that turned quadratic in memory.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/json_strict.hpp"
#include "base/util.hpp"
#include "links/backlinks.hpp"
#include "links/graph.hpp"
#include "links/link_rewrite.hpp"
#include "links/mentions.hpp"
#include "links/rewrite_scan.hpp"
#include "projects/issue_context.hpp"
#include "search/full_search.hpp"
#include "search/previews.hpp"
#include "search/quick_search.hpp"
#include "search/search_query.hpp"
#include "search/tags.hpp"
#include "search/tasks.hpp"
#include "support/tempdir.hpp"
#include "text/issues.hpp"
#include "text/plain_line.hpp"
#include "text/sections.hpp"

using namespace vaskel;
using vaskel::testing::TempVault;

namespace {

// 262,144 bytes. One pass takes about that many steps, while rescanning the rest from each byte
// takes some 34 billion, which the test's time-out notices.
constexpr std::size_t kSize = 256 << 10;
// A count and not a size in bytes, so the checks know how many tags there are and can name the
// last one, t29999.
constexpr std::size_t kTags = 30'000;
constexpr std::size_t kWords = 40'000;

std::string times(std::string_view piece, std::size_t n) {
  std::string out;
  out.reserve(piece.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

// About `bytes` bytes of the piece repeated.
std::string fill(std::string_view piece, std::size_t bytes = kSize) { return times(piece, bytes / piece.size()); }

// The separator follows the last number too: for two tags "#t" and " " give "#t0 #t1 ". The tag
// line of the front matter thus ends in a comma before its bracket.
std::string numbered(std::string_view prefix, std::string_view sep, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out += prefix;
    out += std::to_string(i);
    out += sep;
  }
  return out;
}

// The text is made by a function, so a note of this size exists only in the test that uses it and
// listing the names costs nothing. The name also becomes part of the test's name, so it must be
// unique and hold only letters, digits and underscores.
struct Case {
  const char* name;
  std::function<std::string()> text;
};

// The index in this list is the parameter of the test, and the name is the key into checks(). A
// new case needs an entry here; a check of its own is optional.
const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"wiki_openers", [] { return fill("[["); }},
      {"wiki_openers_one_close", [] { return fill("[[") + "]]"; }},
      {"wiki_openers_65k_one_close", [] { return times("[[", 65'000) + "]]"; }},
      {"wiki_openers_with_bars", [] { return fill("[[a|") + "]]"; }},
      {"wiki_openers_blank_tail", [] { return fill("[[ ", kSize / 2) + fill(" ", kSize / 2) + "]]"; }},
      {"wiki_openers_slash_tail", [] { return fill("[[a/") + "Plan]]"; }},
      {"wiki_nested_balanced", [] { return fill("[[", kSize / 2) + "Plan" + fill("]]", kSize / 2); }},
      {"wiki_links_to_target", [] { return fill("[[Plan]] "); }},
      {"brackets_open", [] { return fill("["); }},
      {"brackets_close", [] { return fill("]"); }},
      {"brackets_balanced", [] { return fill("[", kSize / 2) + fill("]", kSize / 2); }},
      {"images_open", [] { return fill("!["); }},
      {"href_openers", [] { return fill("]("); }},
      {"href_openers_text", [] { return fill("[a]("); }},
      {"href_deep_parens_open", [] { return "[a](" + fill("("); }},
      {"href_deep_parens_balanced", [] { return "[a](" + fill("(", kSize / 2) + fill(")", kSize / 2) + ")"; }},
      {"href_links_to_target", [] { return fill("[p](Plan.md) "); }},
      {"href_angle_open", [] { return fill("[c](<"); }},
      {"href_angle_links", [] { return fill("[c](<Work/x y.md>) "); }},
      {"links_inside_wiki_folder", [] { return fill("[[Work/a](Work/b)]] "); }},
      {"backticks", [] { return fill("`"); }},
      {"backtick_runs_growing",
       [] {
         // Each run is one backtick longer than the one before, so no two have the same length and
         // none finds an equal partner. A little over 700 runs fill kSize.
         std::string s;
         for (std::size_t k = 1; s.size() < kSize; ++k) s += std::string(k, '`') + " a ";
         return s;
       }},
      {"angle_open", [] { return fill("<"); }},
      {"hash_line", [] { return fill("#"); }},
      {"hash_lines", [] { return fill("#\n"); }},
      {"headings", [] { return fill("# h\n"); }},
      {"headings_deep", [] { return fill("###### h #######\n"); }},
      {"tags_distinct", [] { return numbered("#t", " ", kTags); }},
      {"tags_chained", [] { return fill("#a"); }},
      {"list_markers", [] { return fill("- "); }},
      {"list_numbers", [] { return fill("1. "); }},
      {"quotes", [] { return fill(">"); }},
      {"tasks", [] { return fill("- [ ] task !high #t +agent @2026-01-01\n"); }},
      {"tasks_nested_deep",
       [] {
         // Line i is indented by i spaces, which nests each task under the one before. As the
         // lines grow longer, kSize is reached after a little over 700 levels.
         std::string s;
         for (std::size_t i = 0; s.size() < kSize; ++i) s += std::string(i, ' ') + "- [ ] t\n";
         return s;
       }},
      {"list_nested_deep",
       [] {
         // Only the top line has a task box. The items below it start at an indent of 1, so they
         // all lie under that one open task, ever deeper.
         std::string s = "- [ ] top\n";
         for (std::size_t i = 1; s.size() < kSize; ++i) s += std::string(i, ' ') + "- note\n";
         return s;
       }},
      {"front_matter_unclosed", [] { return "---\n" + fill("tags: a\n"); }},
      {"front_matter_tag_list", [] { return "---\ntags:\n" + numbered("- t", "\n", kTags) + "---\n"; }},
      {"front_matter_tag_line", [] { return "---\ntags: [" + numbered("t", ",", kTags) + "]\n---\n"; }},
      {"fences", [] { return fill("```\n"); }},
      {"one_line_of_letters", [] { return fill("a"); }},
      {"name_repeated", [] { return fill("road map "); }},
      {"name_glued", [] { return fill("Road mapRoad map"); }},
      {"urls", [] { return fill("http://"); }},
      {"newlines", [] { return fill("\n"); }},
      {"carriage_returns", [] { return fill("\r"); }},
      {"nul_bytes", [] { return std::string(kSize, '\0'); }},
      {"nul_in_links", [] { return fill(std::string("[[\0]](\0)", 8)); }},
      {"invalid_utf8_ff", [] { return std::string(kSize, '\xff'); }},
      {"invalid_utf8_continuations", [] { return std::string(kSize, '\x80'); }},
      {"invalid_utf8_truncated", [] { return fill("\xe4\xb8"); }},
      {"invalid_utf8_in_links", [] { return fill("[[\xe4\xb8]] [x](\xff.md) #\xc3 "); }},
      {"unicode_blanks", [] { return "[[" + fill("\u3000") + "]]"; }},
      {"query_quotes", [] { return fill("\""); }},
      {"query_filters", [] { return fill("$task:open $words:>1 $updated:<2d "); }},
      {"query_words_distinct", [] { return numbered("w", " ", kWords); }},
      {"json_deep_arrays", [] { return fill("["); }},
      {"json_deep_objects", [] { return fill("{\"a\":"); }},
      {"json_long_string", [] { return "\"" + fill("a") + "\""; }},
  };
  return all;
}

// What the readers gave, for the checks of a case.
struct Seen {
  // Each list holds the notes that link to the one in its name; the long one is the note called
  // kLongName.
  std::vector<backlinks::Backlink> to_plan, to_road_map, to_xy, to_long;
  graph::LinkGraph graph;
  std::vector<mentions::Mention> of_road_map, of_plan, of_long;
  // Empty when the rewrite gave no new text. The checks assert a value before they read through
  // it.
  std::optional<std::string> note_moved, folder_moved;
  std::vector<tags::TagCount> tags;
  std::vector<tasks::OpenTask> tasks;
  std::vector<sections::Heading> outline;
  std::vector<issues::Issue> issues;
  search_query::Parsed query;
  std::vector<std::string> terms;
  full_search::SearchResults search;
  std::vector<quick_search::SearchHit> quick;
  bool json = false;
};

// The ordinary notes beside the pathological one, and what they give
// whatever it holds.
const std::string kLongName(200, 'a');

// The long note's name is 200 times the letter a. Against the case made of one line of that letter
// it matches at almost each offset and fails only at the word border, which is the costly way to
// find no mention.
void fixture(const TempVault& v, const std::string& text) {
  // Plan links to both other notes, Road map links back to Plan, and Work/x y links to nothing but
  // names "plan" and "road map" in plain words. The expectations in readers() rest on these links,
  // words, the tag and the task, so a change here has to be made there too.
  v.note("Plan.md", "# Plan\n\nSee [[Road map]] and [w](<Work/x y.md>). #fixture\n");
  v.note("Road map.md", "# Road map\n\nBack to [[Plan]].\n");
  v.note("Work/x y.md", "# x y\n\n- [ ] plan a thing on the road map\n");
  v.note(kLongName + ".md", "long\n");
  // The pathological note also matches the searches, on its last line.
  v.note("Patho.md", text + " plan");
}

// Serves any list whose elements have a rel, so backlinks, mentions, search results and quick hits
// share it.
template <class T>
bool has_rel(const std::vector<T>& list, std::string_view rel) {
  return std::any_of(list.begin(), list.end(), [&](const T& x) { return x.rel == rel; });
}

bool has_edge(const graph::LinkGraph& g, std::string_view from, std::string_view to) {
  return std::any_of(g.edges.begin(), g.edges.end(), [&](const auto& e) { return e.from == from && e.to == to; });
}

bool has_tag(const std::vector<tags::TagCount>& tags, std::string_view tag) {
  return std::any_of(tags.begin(), tags.end(), [&](const auto& t) { return t.tag == tag; });
}

// open_tasks reads the whole vault, so the task in Work/x y.md has to be left out before the count
// is compared with the text.
std::size_t patho_tasks(const Seen& s) {
  return static_cast<std::size_t>(
      std::count_if(s.tasks.begin(), s.tasks.end(), [](const auto& t) { return t.rel == "Patho.md"; }));
}

// Goes on behind each hit in the source and never reads what it has put in, so `to` may contain
// `from`. `from` must not be empty: the position would not advance and the loop would not end.
std::string replaced(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  for (std::size_t at = 0;;) {
    const std::size_t hit = text.find(from, at);
    out.append(text.substr(at, hit == std::string_view::npos ? hit : hit - at));
    if (hit == std::string_view::npos) return out;
    out.append(to);
    at = hit + from.size();
  }
}

// Counts line feeds, so a text whose last line has none holds one line more than this. Readers
// that need the number of lines add 1.
std::size_t lines_in(std::string_view text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Takes the value out of a result. A failure is reported with its message and becomes an empty T,
// so the test goes on with the next expectation. The message is asked for only when the
// expectation fails, so error() is not called on a good result.
template <class T>
T value(Result<T> r) {
  EXPECT_TRUE(r) << r.error().message();
  return r ? std::move(*r) : T{};
}

// The vault holds the pathological text with " plan" behind it, while the text passed along is
// without it. A reader that counts has to know which of the two it was given.
struct Reader {
  const char* name;
  std::function<void(const TempVault&, const std::string&, Seen&)> run;
};

// Each entry runs over each case and stores what it found in its own fields of Seen for the
// checks. None uses what another entry stored, so their order does not matter.
const std::vector<Reader>& readers() {
  static const std::vector<Reader> all = {
      {"backlinks",
       [](const TempVault& v, const std::string&, Seen& s) {
         s.to_plan = value(backlinks::backlinks(v.root(), "Plan.md"));
         s.to_road_map = value(backlinks::backlinks(v.root(), "Road map.md"));
         s.to_xy = value(backlinks::backlinks(v.root(), "Work/x y.md"));
         s.to_long = value(backlinks::backlinks(v.root(), kLongName + ".md"));
         // These expectations run for all cases, so they speak of the ordinary notes alone. They
         // ask whether a note is in the list and not for the exact list, because Patho.md may be
         // in it as well.
         EXPECT_TRUE(has_rel(s.to_plan, "Road map.md"));
         EXPECT_TRUE(has_rel(s.to_road_map, "Plan.md"));
         EXPECT_TRUE(has_rel(s.to_xy, "Plan.md"));
       }},
      {"link_graph",
       [](const TempVault& v, const std::string&, Seen& s) {
         s.graph = value(graph::link_graph(v.root()));
         EXPECT_TRUE(has_edge(s.graph, "Plan.md", "Road map.md"));
         EXPECT_TRUE(has_edge(s.graph, "Plan.md", "Work/x y.md"));
         EXPECT_TRUE(has_edge(s.graph, "Road map.md", "Plan.md"));
       }},
      {"mentions",
       [](const TempVault& v, const std::string&, Seen& s) {
         s.of_road_map = value(mentions::unlinked_mentions(v.root(), "Road map.md"));
         s.of_plan = value(mentions::unlinked_mentions(v.root(), "Plan.md"));
         // Nothing is expected of the long name here: it is asked for so that a search for a long,
         // self-repeating name has to come to an end.
         s.of_long = value(mentions::unlinked_mentions(v.root(), kLongName + ".md"));
         EXPECT_TRUE(has_rel(s.of_road_map, "Work/x y.md"));
         EXPECT_TRUE(has_rel(s.of_plan, "Work/x y.md"));
         EXPECT_FALSE(has_rel(s.of_road_map, "Plan.md"));  // linked there
       }},
      {"rewrite",
       [](const TempVault&, const std::string& text, Seen& s) {
         s.note_moved =
             link_rewrite::rewrite_content(text, link_rewrite::note_move("Plan.md", "Archive/Plan B.md", {}));
         s.folder_moved = link_rewrite::rewrite_content(text, link_rewrite::folder_move("Work", "Jobs"));
         const std::size_t front = link_rewrite::scan::front_matter_end(text);
         EXPECT_LE(front, text.size());
         // Neither move has to give a text, since many cases hold no link to Plan.md or Work.
         // Where one does, the offset taken from the old text must still fit the new one.
         for (const auto& out : {s.note_moved, s.folder_moved}) {
           if (!out) continue;
           EXPECT_EQ(out->substr(0, front), text.substr(0, front));
         }
       }},
      {"tags",
       [](const TempVault& v, const std::string&, Seen& s) {
         s.tags = value(tags::list_tags(v.root()));
         EXPECT_TRUE(has_tag(s.tags, "fixture"));
       }},
      {"tasks",
       [](const TempVault& v, const std::string&, Seen& s) {
         s.tasks = value(tasks::open_tasks(v.root()));
         // The ordinary note's task must be found by rel and by text, so a reading that joined it
         // with text from another note would not pass.
         EXPECT_TRUE(std::any_of(s.tasks.begin(), s.tasks.end(), [](const auto& t) {
           return t.rel == "Work/x y.md" && t.text == "plan a thing on the road map";
         }));
       }},
      {"outline_and_sections",
       [](const TempVault&, const std::string& text, Seen& s) {
         s.outline = sections::outline(text);
         // One more than the line feeds, since the last line need not end in one; a section may
         // reach just to this number.
         const std::size_t lines = lines_in(text) + 1;
         // ASSERT returns from this lambda alone, so the first bad heading ends this reader and
         // the readers after it still run. With EXPECT, a case of many headings could print
         // thousands of failures.
         for (const auto& h : s.outline) ASSERT_LE(h.line + h.lines, lines);
         if (s.outline.empty()) return;
         // One section is enough. Reading or editing each of them would copy up to the whole text
         // per heading and make the test itself quadratic.
         const auto& first = s.outline.front();
         EXPECT_LE(sections::read(text, first).size(), text.size());
         EXPECT_GT(sections::edit(text, first, sections::Mode::Append, "- more").size(), 0u);
         (void)sections::find(s.outline, s.outline.back().title, std::nullopt);
       }},
      {"issue_lines",
       [](const TempVault&, const std::string& text, Seen& s) {
         s.issues = issues::parse_issues("Patho.md", text);
         const std::size_t lines = lines_in(text);
         // i.line counts from 0, so on a last line without a line feed it equals the number of
         // line feeds; hence no + 1 here.
         for (const auto& i : s.issues) ASSERT_LE(i.line, lines);
         // The window is asked for around an issue from the middle of the list, and then around
         // the middle of the text, whether there are issues or not.
         if (!s.issues.empty()) (void)issue_context::window(text, s.issues[s.issues.size() / 2].line);
         (void)issue_context::window(text, lines_in(text) / 2);
       }},
      {"query_parser",
       [](const TempVault&, const std::string& text, Seen& s) {
         // Takes the whole pathological text as a query, which is what the cases of quotes,
         // filters and distinct words are made for.
         s.query = search_query::parse(text);
         s.terms = quick_search::terms_of(text);
       }},
      {"full_search",
       [](const TempVault& v, const std::string&, Seen& s) {
         s.search = value(full_search::search(v.root(), "plan", {}));
         EXPECT_TRUE(has_rel(s.search.notes, "Plan.md"));
         EXPECT_TRUE(has_rel(s.search.notes, "Work/x y.md"));
       }},
      {"quick_search",
       [](const TempVault& v, const std::string&, Seen& s) {
         s.quick = value(quick_search::search_notes(v.root(), "plan", 50));
         EXPECT_TRUE(has_rel(s.quick, "Plan.md"));
       }},
      {"previews", [](const TempVault&, const std::string& text, Seen&) { (void)previews::head_of(text); }},
      {"line_forms",
       [](const TempVault&, const std::string& text, Seen&) {
         for (auto line : util::split_lines(text, util::LineEnds::editor)) {
           EXPECT_LE(plain_line::plain_line(line).size(), line.size());
           (void)full_search::visible(line);
           (void)backlinks::snippet(line);
         }
       }},
      {"strict_json",
       [](const TempVault&, const std::string& text, Seen& s) { s.json = json_strict::parse(text).has_value(); }},
  };
  return all;
}

// What some cases must give from the pathological note itself.
using Check = std::function<void(const std::string& text, const Seen&)>;
// Runs after the readers, on what they stored. A case without an entry has to get through the
// readers and nothing more.
const std::map<std::string, Check>& checks() {
  static const std::map<std::string, Check> all = {
      {"wiki_openers_slash_tail", [](auto&, const Seen& s) { EXPECT_TRUE(has_edge(s.graph, "Patho.md", "Plan.md")); }},
      {"wiki_nested_balanced", [](auto&, const Seen& s) { EXPECT_TRUE(has_edge(s.graph, "Patho.md", "Plan.md")); }},
      {"wiki_openers_65k_one_close",
       [](auto&, const Seen& s) {
         // All the openers read on to the single "]]", so their targets are runs of brackets or
         // nothing at all. None of them names a note, and no edge may start here.
         EXPECT_FALSE(std::any_of(s.graph.edges.begin(), s.graph.edges.end(),
                                  [](const auto& e) { return e.from == "Patho.md"; }));
       }},
      {"wiki_links_to_target",
       [](auto&, const Seen& s) {
         EXPECT_TRUE(has_rel(s.to_plan, "Patho.md"));
         EXPECT_TRUE(has_edge(s.graph, "Patho.md", "Plan.md"));
         // An ASSERT and not an EXPECT, because the next line reads through the optional.
         ASSERT_TRUE(s.note_moved);
         EXPECT_EQ(s.note_moved->find("[[Plan]]"), std::string::npos);
       }},
      {"href_links_to_target",
       [](auto&, const Seen& s) {
         EXPECT_TRUE(has_rel(s.to_plan, "Patho.md"));
         ASSERT_TRUE(s.note_moved);
         EXPECT_EQ(s.note_moved->find("(Plan.md)"), std::string::npos);
       }},
      {"href_angle_links",
       [](const std::string& text, const Seen& s) {
         EXPECT_TRUE(has_rel(s.to_xy, "Patho.md"));
         EXPECT_TRUE(has_edge(s.graph, "Patho.md", "Work/x y.md"));
         ASSERT_TRUE(s.folder_moved);
         EXPECT_EQ(s.folder_moved->find("Work/"), std::string::npos);
         // Stronger than the search before it: apart from the folder in each link, no byte of the
         // text may have changed.
         EXPECT_EQ(*s.folder_moved, replaced(text, "<Work/", "<Jobs/"));
       }},
      {"name_repeated", [](auto&, const Seen& s) { EXPECT_TRUE(has_rel(s.of_road_map, "Patho.md")); }},
      {"tags_distinct",
       [](auto&, const Seen& s) {
         // One more than the numbered tags: #fixture in Plan.md is the only other tag in the
         // vault.
         EXPECT_EQ(s.tags.size(), kTags + 1);
         EXPECT_TRUE(has_tag(s.tags, "t0"));
         EXPECT_TRUE(has_tag(s.tags, "t" + std::to_string(kTags - 1)));
       }},
      {"tags_chained", [](auto&, const Seen& s) { EXPECT_TRUE(has_tag(s.tags, "a")); }},
      {"front_matter_tag_list",
       [](auto&, const Seen& s) {
         EXPECT_TRUE(has_tag(s.tags, "t0"));
         EXPECT_TRUE(has_tag(s.tags, "t" + std::to_string(kTags - 1)));
       }},
      {"front_matter_tag_line",
       [](auto&, const Seen& s) {
         EXPECT_TRUE(has_tag(s.tags, "t0"));
         EXPECT_TRUE(has_tag(s.tags, "t" + std::to_string(kTags - 1)));
       }},
      {"tasks",
       [](const std::string& text, const Seen& s) {
         // Each line of this case is a task, and the " plan" that the vault copy has as its last
         // line is none. So the vault and the bare text give the same count.
         EXPECT_EQ(patho_tasks(s), lines_in(text));
         EXPECT_EQ(s.issues.size(), lines_in(text));
       }},
      {"tasks_nested_deep",
       [](const std::string& text, const Seen& s) {
         // Holds at an indent of several hundred spaces too: a task stays a task however deep it
         // lies.
         EXPECT_EQ(patho_tasks(s), lines_in(text));
         EXPECT_EQ(s.issues.size(), lines_in(text));
       }},
      {"headings", [](const std::string& text, const Seen& s) { EXPECT_EQ(s.outline.size(), lines_in(text)); }},
      {"headings_deep", [](const std::string& text, const Seen& s) { EXPECT_EQ(s.outline.size(), lines_in(text)); }},
      {"hash_lines", [](const std::string& text, const Seen& s) { EXPECT_EQ(s.outline.size(), lines_in(text)); }},
      {"query_words_distinct", [](auto&, const Seen& s) { EXPECT_EQ(s.terms.size(), kWords); }},
      {"query_filters",
       [](auto&, const Seen& s) {
         // The three filters repeat more than 7000 times. The repeats must be taken out of the
         // text like the first ones, so that no words are left.
         EXPECT_TRUE(s.query.filters.task && s.query.filters.words && s.query.filters.updated);
         EXPECT_EQ(s.query.text, "");
       }},
      {"json_long_string", [](auto&, const Seen& s) { EXPECT_TRUE(s.json); }},
      {"json_deep_arrays", [](auto&, const Seen& s) { EXPECT_FALSE(s.json); }},
      {"json_deep_objects", [](auto&, const Seen& s) { EXPECT_FALSE(s.json); }},
  };
  return all;
}

// Sets 4 GiB as both the soft and the hard limit, so the process cannot raise it again unless
// privileged. It stays in force for the tests that follow in the same process, and setting the
// same value again changes nothing.
void limit_memory() {
#if !defined(__SANITIZE_ADDRESS__)
  // A reader that turned quadratic in memory fails here instead of taking
  // the machine's memory with it (the sanitizer needs its own address space).
  rlimit lim{std::size_t{4} << 30, std::size_t{4} << 30};
  ::setrlimit(RLIMIT_AS, &lim);
#endif
}

// The parameter is an index into cases() and not a Case, so the tests can be listed without making
// any text.
class Pathological : public ::testing::TestWithParam<std::size_t> {};

// Builds a fresh vault, runs the readers one after the other into one Seen, and applies the case's
// own check last, since a check may need the results of several readers.
TEST_P(Pathological, EveryReaderGivesItsResult) {
  limit_memory();
  const Case& c = cases()[GetParam()];
  const std::string text = c.text();
  TempVault v;
  fixture(v, text);
  Seen seen;
  for (const Reader& r : readers()) {
    // Named before it runs: a reader that never returns is the last one
    // named when the time-out ends the test.
    std::printf("%s / %s\n", c.name, r.name);
    // Output to a pipe or a file is buffered, and a process killed by the time-out would lose the
    // line. Flushing puts the name out before the reader starts.
    std::fflush(stdout);
    // Adds the reader's name to each failure reported in this round, as the same expectations run
    // for many cases.
    SCOPED_TRACE(r.name);
    r.run(v, text, seen);
  }
  if (const auto it = checks().find(c.name); it != checks().end()) it->second(text, seen);
}

// Range leaves out its upper bound, so the indexes run from 0 to the last case. The lambda turns
// an index into the case's name, so that a single case can be picked out by a test filter.
INSTANTIATE_TEST_SUITE_P(Inputs, Pathological, ::testing::Range<std::size_t>(0, cases().size()),
                         [](const auto& c) { return std::string(cases()[c.param].name); });

// A check is found by its name alone, so a misspelt one would silently never run. This test
// reports each name in checks() that no case bears.
TEST(Pathological, EveryCheckNamesACase) {
  for (const auto& [name, check] : checks())
    EXPECT_TRUE(std::any_of(cases().begin(), cases().end(), [&](const Case& c) { return name == c.name; })) << name;
}

}  // namespace
