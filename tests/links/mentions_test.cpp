/*
 * Covers finding a note's name in the plain text of other notes and turning such a mention into a
 * link. find_unlinked searches one line, prose_lines picks the lines that count as prose,
 * unlinked_mentions lists the hits across a vault and link_mention edits one note. The last two
 * work as a pair: the line number and text from the listing are handed back to link_mention, which
 * refuses when they no longer fit the note.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "links/mentions.hpp"
#include "support/tempdir.hpp"

using namespace vaskel;
using vaskel::testing::TempVault;
namespace fs = std::filesystem;

namespace {

// The mention as the text it covers, or none.
std::optional<std::string> found(std::string_view line, std::string_view name) {
  // The span holds byte offsets into the line as written, with the end excluded, so the hit keeps
  // the line's own case and length. "Kit" can match five bytes when the line spells its first
  // letter with the three-byte KELVIN SIGN.
  auto span = mentions::find_unlinked(line, name);
  if (!span) return std::nullopt;
  return std::string(line.substr(span->start, span->end - span->start));
}

// Indexes count from zero over the whole text, skipped lines included, so they can serve as line
// numbers in the note.
std::vector<std::size_t> prose_indexes(std::string_view text) {
  std::vector<std::size_t> out;
  for (const auto& p : mentions::prose_lines(text)) out.push_back(p.index);
  return out;
}

bool has_history(const TempVault& v, std::string_view rel) {
  // History is kept in one folder per note, named by its rel. The is_directory test must come
  // first, because is_empty throws on a path that does not exist; an empty folder counts as no
  // history.
  const fs::path dir = v.root() / ".vaskel" / "history" / rel;
  return fs::is_directory(dir) && !fs::is_empty(dir);
}

}  // namespace

TEST(MentionsFindUnlinked, WholeWordsOutsideLinksAndCode) {
  struct Case {
    std::string line;
    std::string name;
    std::optional<std::string> hit;
  };
  // A letter or underscore next to the name, also a non-ASCII letter, means it is part of a longer
  // word. A code span closes only at a backtick run of the same length, so "`a`` road map" is
  // still text. Brackets hide the name only when a destination follows, and a hidden hit does not
  // end the search: a later one on the same line is found.
  const Case cases[] = {
      {"We discussed the road map today.", "Road map", "road map"},
      {"ROAD MAP first", "Road map", "ROAD MAP"},
      {"the road maps", "Road map", std::nullopt},
      {"road map_v2", "Road map", std::nullopt},
      {"xroad map", "Road map", std::nullopt},
      {"_road map", "Road map", std::nullopt},
      {"(road map)", "Road map", "road map"},
      {"[[Road map]]", "Road map", std::nullopt},
      {"[[Road map]] and the road map", "Road map", "road map"},
      {"[the Road map](x.md)", "Road map", std::nullopt},
      // A destination in angle brackets is read whole: its "(" is text.
      {"[the Road map](<x (y.md>) then", "Road map", std::nullopt},
      {"[the Road map](<x (y.md>) the road map", "Road map", "road map"},
      {"[a](<the road map>) x", "Road map", std::nullopt},
      {"[the [Road map]](x.md) road map", "Road map", "road map"},
      {"[Road map] no href", "Road map", "Road map"},
      {"`road map`", "Road map", std::nullopt},
      {"``a ` road map``", "Road map", std::nullopt},
      {"`a`` road map", "Road map", "road map"},
      {"`unclosed road map", "Road map", "road map"},
      {"visit https://example.com now", "Example", std::nullopt},
      {"visit https://example.com/a and Example", "Example", "Example"},
      {"Cafés nearby", "Café", "Café"},
      {"MyCafé", "Café", std::nullopt},
      {"\xc3\xbc"
       "ber alles",
       "\xc3\x9c"
       "ber",
       "\xc3\xbc"
       "ber"},
      {"\xe2\x84\xaa"
       "it bag",
       "Kit",
       "\xe2\x84\xaa"
       "it"},  // KELVIN SIGN lower-cases to "k"
      {"", "Road map", std::nullopt},
      {"anything", "", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(found(c.line, c.name), c.hit) << c.line;
}

TEST(MentionsFindUnlinked, PathologicalLinesStayFast) {
  // Unclosed brackets, backtick runs and wiki openers must not make the scan
  // quadratic: these lines finish at once.
  const std::string name = "needle";
  // The name stands at the very end, so the scan has to get past the whole pile of openers first.
  // No time is measured; a quadratic scan of 200,000 brackets would take some 20 billion steps and
  // show as a test that hangs.
  const std::string tail = " needle";
  EXPECT_EQ(found(std::string(200000, '[') + tail, name), "needle");
  EXPECT_EQ(found(std::string(100000, '`') + std::string(100000, 'x') + tail, name), "needle");
  std::string wiki;
  for (int i = 0; i < 50000; ++i) wiki += "[[a ";
  EXPECT_EQ(found(wiki + tail, name), "needle");
}

TEST(MentionsProseLines, SkipsFrontMatterAndFences) {
  using V = std::vector<std::size_t>;
  EXPECT_EQ(prose_indexes("---\ntitle: x\n---\nbody"), V{3});
  // Here "..." closes front matter as well as "---" does.
  EXPECT_EQ(prose_indexes("---  \ntitle: x\n...\nbody"), V{3});
  // Unclosed front matter hides the whole text, unlike in scan::front_matter_end, which then
  // reports none.
  EXPECT_EQ(prose_indexes("---\nnever closed\nbody"), V{});
  EXPECT_EQ(prose_indexes("a\n---\nb"), (V{0, 1, 2}));
  EXPECT_EQ(prose_indexes("```\ncode\n```\ntext"), V{3});
  // The tilde fence is closed by a backtick line, even one indented by four blanks: any fence line
  // ends the open block, whatever its mark.
  EXPECT_EQ(prose_indexes("  ~~~ js\ncode\n    ```\ntext"), V{3});
  EXPECT_EQ(prose_indexes("```\nunclosed\nfence"), V{});
  // All carriage returns at a line's end are removed, also on a last line without a newline, and
  // the final newline adds no empty line.
  const auto lines = mentions::prose_lines("a\r\r\nb\r");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "a");
  EXPECT_EQ(lines[1].text, "b");
}

TEST(MentionsList, ListsOtherNotesSortedWithCappedLines) {
  TempVault v;
  // The note contains its own name, but mentions in the note itself are not listed.
  v.note("ideas/Road map.md", "our road map is this\n");
  std::string many;
  for (int i = 0; i < 7; ++i) many += "> the road map " + std::to_string(i) + "\n";
  v.note("zeta.md", "[[Road map]] only linked\n" + many);
  v.note("Alpha.md",
         "---\nroad map in front matter\n---\n"
         "```\nroad map in code\n```\n"
         "We discussed the road map today.\r\n");
  v.note("plain.md", "nothing here\n");
  // This note is not valid UTF-8 and is left out of the result without making the call fail.
  v.note("bad.md", "road map \xff\n");

  auto r = mentions::unlinked_mentions(v.root(), "ideas/Road map.md");
  ASSERT_TRUE(r) << r.error().message();
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ((*r)[0].rel, "Alpha.md");
  EXPECT_EQ((*r)[0].title, "Alpha");
  EXPECT_EQ((*r)[0].count, 1u);
  EXPECT_EQ((*r)[0].lines, (std::vector<mentions::MentionLine>{{6, "We discussed the road map today."}}));
  EXPECT_EQ((*r)[1].rel, "zeta.md");
  EXPECT_EQ((*r)[1].count, 7u);
  ASSERT_EQ((*r)[1].lines.size(), 5u);
  // The quote mark "> " is gone from the listed text, so link_mention has to compare in the same
  // trimmed form.
  EXPECT_EQ((*r)[1].lines[0], (mentions::MentionLine{1, "the road map 0"}));
  EXPECT_EQ((*r)[1].lines[4].line, 5u);
}

TEST(MentionsList, ShortNamesHaveNoMentions) {
  TempVault v;
  v.note("X.md", "");
  v.note("a.md", "X marks the spot\n");
  auto r = mentions::unlinked_mentions(v.root(), "X.md");
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->empty());
}

TEST(MentionsLink, TurnsTheListedMentionIntoALink) {
  TempVault v;
  v.note("ideas/Road map.md", "");
  v.note("notes.md", "# Notes\r\n\r\n- item\r\n\r\nWe discussed the road map today.\r\nend\n");
  auto listed = mentions::unlinked_mentions(v.root(), "ideas/Road map.md");
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1u);
  const auto& line = (*listed)[0].lines.at(0);
  EXPECT_EQ(line.line, 4u);

  // The rel supplies the name to look for, and the href goes into the link exactly as given, so
  // the caller must have encoded it.
  auto ok =
      mentions::link_mention(v.root(), "notes.md", line.line, line.text, "ideas/Road map.md", "ideas/Road%20map.md");
  ASSERT_TRUE(ok) << ok.error().message();
  // The link text keeps the note's own "road map" rather than the title's capital, and the mix of
  // line endings is unchanged.
  EXPECT_EQ(v.note_text("notes.md"),
            "# Notes\r\n\r\n- item\r\n\r\nWe discussed the [road map](ideas/Road%20map.md) today.\r\nend\n");
  EXPECT_TRUE(has_history(v, "notes.md"));

  // The same mention again: it is a link now.
  auto again =
      mentions::link_mention(v.root(), "notes.md", line.line, line.text, "ideas/Road map.md", "ideas/Road%20map.md");
  ASSERT_FALSE(again);
}

TEST(MentionsLink, RefusesStaleOrBadRequestsWithoutWriting) {
  TempVault v;
  const std::string text = "```\nroad map in code\n```\nthe road map\n";
  v.note("n.md", text);
  const auto changed = AppError::invalid_input("the mention has changed since it was listed");
  const auto bad_target = AppError::invalid_input("invalid link target");
  struct Case {
    std::string rel;
    std::uint64_t line;
    std::string snippet;
    std::string href;
    AppError want;
  };
  const Case cases[] = {
      {"n.md", 3, "the road map", "a\nb.md", bad_target},
      {"n.md", 3, "the road map", "a\rb.md", bad_target},
      {"n.md", 3, "the road map", "   ", bad_target},
      {"missing.md", 0, "x", "a\nb", bad_target},  // refused before the note is read
      {"n.md", 3, "the road map edited", "r.md", changed},
      {"n.md", 1, "road map in code", "r.md", changed},
      {"n.md", 0, "```", "r.md", changed},
      {"n.md", 99, "the road map", "r.md", changed},
      {"missing.md", 0, "x", "r.md", AppError::not_found("missing.md")},
  };
  for (const auto& c : cases) {
    auto r = mentions::link_mention(v.root(), c.rel, c.line, c.snippet, "ideas/Road map.md", c.href);
    ASSERT_FALSE(r) << c.href;
    EXPECT_EQ(r.error(), c.want) << c.rel << " " << c.line;
  }
  // A one-character name never matched in the listing, so it is never linked.
  v.note("x.md", "an X here\n");
  // Line and snippet agree here, so the length of the name is the only ground for refusing.
  auto one = mentions::link_mention(v.root(), "x.md", 0, "an X here", "X.md", "X.md");
  ASSERT_FALSE(one);
  EXPECT_EQ(one.error(), changed);

  // Neither the text nor the history may show a trace of the refused calls.
  EXPECT_EQ(v.note_text("n.md"), text);
  EXPECT_FALSE(has_history(v, "n.md"));
}

TEST(MentionsJson, KeysInDeclaredOrderOrSorted) {
  const mentions::Mention m{"a.md", "a", {{3, "t"}}, 1};
  // ordered_json gives the keys in the order they are added, while plain json sorts them by name,
  // which moves "count" to the front.
  nlohmann::ordered_json o = m;
  EXPECT_EQ(o.dump(), R"({"rel":"a.md","title":"a","lines":[{"line":3,"text":"t"}],"count":1})");
  nlohmann::json j = m;
  EXPECT_EQ(j.dump(), R"({"count":1,"lines":[{"line":3,"text":"t"}],"rel":"a.md","title":"a"})");
}
