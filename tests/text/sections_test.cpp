/*
 * Checks how a note is split into headings and how one section is found, read and edited. outline
 * turns the text into Heading values with a zero-based line and a line count; find picks one of
 * them by line or name; read and edit then use those positions on the same text. A Heading
 * therefore fits only the text it was outlined from. The edit tests combine a table of exact
 * results with random notes that check what must stay unchanged.
 */
#include "text/sections.hpp"

#include <gtest/gtest.h>

#include <random>

namespace vaskel::sections {
namespace {

// Builds an expected Heading. The cast is needed because brace initialisation rejects narrowing an
// int to uint8_t.
Heading H(int level, std::string title, std::size_t line, std::size_t lines) {
  return Heading{static_cast<std::uint8_t>(level), std::move(title), line, lines};
}

TEST(SectionsOutline, LevelsLinesAndSectionSizes) {
  const auto hs = outline("# A\ntext\n## B\nmore\n# C\n");
  ASSERT_EQ(hs.size(), 3u);
  EXPECT_EQ(hs[0], H(1, "A", 0, 4));
  EXPECT_EQ(hs[1], H(2, "B", 2, 2));
  EXPECT_EQ(hs[2], H(1, "C", 4, 1));
}

TEST(SectionsOutline, SubsectionsEndAtTheNextHeadingOfTheirRankOrHigher) {
  const auto hs = outline("## a\n### b\n#### c\nx\n### d\n# e\ny\n## f");
  ASSERT_EQ(hs.size(), 6u);
  EXPECT_EQ(hs[0].lines, 5u);  // a: up to e
  EXPECT_EQ(hs[1].lines, 3u);  // b: up to d
  EXPECT_EQ(hs[2].lines, 2u);  // c
  EXPECT_EQ(hs[3].lines, 1u);  // d
  EXPECT_EQ(hs[4].lines, 3u);  // e: to the end
  EXPECT_EQ(hs[5].lines, 1u);
}

// One to six hashes make a heading, followed by a blank, a tab or the end of the line, after at
// most three blanks of indent. Closing hashes are dropped even when they touch the word, so "# C#"
// has the title "C". A trailing \r is not part of the title.
TEST(SectionsOutline, HeadingLineForms) {
  struct Case {
    const char* line;
    int level;  // 0: no heading
    const char* title;
  };
  const Case cases[] = {
      {"# Plan", 1, "Plan"},
      {"###### Six", 6, "Six"},
      {"####### Seven", 0, ""},
      {"#Plan", 0, ""},
      {"", 0, ""},
      {"#", 1, ""},
      {"#\tTabbed", 1, "Tabbed"},
      {"## Plan ##", 2, "Plan"},
      {"# C#", 1, "C"},
      {"#   spaced   #  ", 1, "spaced"},
      {"   # three blanks", 1, "three blanks"},
      {"    # four blanks", 0, ""},
      {"\t# tab indent", 0, ""},
      {"## Ünïcödé", 2, "Ünïcödé"},
      {"# Windows\r", 1, "Windows"},
  };
  for (const auto& c : cases) {
    // The row is the whole note, so a heading must come out as the single entry.
    const auto hs = outline(c.line);
    if (c.level == 0) {
      EXPECT_TRUE(hs.empty()) << c.line;
    } else {
      ASSERT_EQ(hs.size(), 1u) << c.line;
      EXPECT_EQ(hs[0].level, c.level) << c.line;
      EXPECT_EQ(hs[0].title, c.title) << c.line;
    }
  }
}

// Front matter starts at a first line "---" and needs a closing line; until one is found its lines
// count as ordinary text. A "# Title" inside a closed block is therefore data, not a heading.
TEST(SectionsOutline, FrontMatterHidesHeadings) {
  EXPECT_TRUE(outline("---\ntitle: x\n# Title\n---\n").empty());
  // Unclosed: nothing is hidden.
  EXPECT_EQ(outline("---\n# Title\n").size(), 1u);
  // "..." closes, even on the second line; the heading after it counts.
  const auto hs = outline("---\n...\n# After");
  ASSERT_EQ(hs.size(), 1u);
  EXPECT_EQ(hs[0].line, 2u);
  // A lone "---" line is no front matter (fewer than two lines).
  EXPECT_TRUE(outline("---").empty());
}

// A fence is closed only by its own kind of marker, and one left open hides everything to the end
// of the text.
TEST(SectionsOutline, FencesHideHeadings) {
  EXPECT_TRUE(outline("```\n# Inside\n```\n").empty());
  // "~~~" does not close a backtick fence.
  EXPECT_TRUE(outline("```\n~~~\n# Inside\n").empty());
  EXPECT_EQ(outline("```\n~~~\n# Inside\n```\n# Out\n").size(), 1u);
  // A fence indented four blanks is no fence.
  EXPECT_EQ(outline("    ```\n# Real\n").size(), 1u);
  // Three blanks of indent still open a fence; it is never closed here, so the heading stays
  // hidden.
  EXPECT_EQ(outline("   ~~~\n# Hidden\n").size(), 0u);
}

// Names are compared in normalised form, without hashes, outer blanks or case, while a line must
// be that of a heading. When both are given, only the line decides.
TEST(SectionsFind, ByLineNameAndErrors) {
  const auto hs = outline("# Top\n\n## Plan\nx\n## Other\n");
  EXPECT_EQ(find(hs, std::nullopt, 2)->title, "Plan");
  EXPECT_EQ(find(hs, "plan", std::nullopt)->line, 2u);
  EXPECT_EQ(find(hs, "  ## PLAN  ", std::nullopt)->line, 2u);
  // The line wins over the name.
  EXPECT_EQ(find(hs, "Plan", 0)->title, "Top");

  auto e = find(hs, std::nullopt, 7);
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error(), AppError::not_found("no heading at line 7; call get_outline for the headings"));

  // The message quotes the name trimmed but in its original case, so the caller recognises it.
  e = find(hs, "  Nope ", std::nullopt);
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error(), AppError::not_found("no heading \"Nope\"; call get_outline for the headings"));

  // A name of blanks counts as no name at all, giving the same error as passing neither argument.
  e = find(hs, "   ", std::nullopt);
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error(), AppError::invalid_input("heading or line is required"));
  EXPECT_EQ(find(hs, std::nullopt, std::nullopt).error(), AppError::invalid_input("heading or line is required"));
}

TEST(SectionsFind, SeveralMatchesNameTheirLines) {
  const auto hs = outline("# a\n\n\n## Plan\n\n\n\n\n\n\n# plan\n");
  auto e = find(hs, "Plan ", std::nullopt);
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error(), AppError::invalid_input("more than one heading \"Plan\" (lines 3, 10); pass line to pick one"));
}

TEST(SectionsNormal, TrimsHashesAndCase) {
  EXPECT_EQ(normal("## Plan"), "plan");
  EXPECT_EQ(normal("  plan  "), "plan");
  // Lower-casing must reach beyond ASCII, or headings with accented capitals could not be found by
  // name.
  EXPECT_EQ(normal("# ÄRGER"), "ärger");
}

TEST(SectionsRead, SectionTextWithoutFinalBreak) {
  const std::string text = "# A\ntext\n## B\nmore\n# C\n";
  const auto hs = outline(text);
  EXPECT_EQ(read(text, hs[0]), "# A\ntext\n## B\nmore");
  EXPECT_EQ(read(text, hs[1]), "## B\nmore");
  EXPECT_EQ(read(text, hs[2]), "# C");
}

// Outlines the text, takes the heading at the given line and edits its section. ASSERT macros need
// a void function, so a missing heading is only recorded before h is dereferenced; the line passed
// must be that of a heading.
std::string edit_at(const std::string& text, std::size_t line, Mode mode, std::string_view content) {
  const auto h = find(outline(text), std::nullopt, line);
  EXPECT_TRUE(h) << text;
  return edit(text, *h, mode, content);
}

// Covers the spacing rules. Content is normally set apart by one blank line, but a list item or
// table row joins a neighbour of its own kind directly. Blank lines already following the section
// are kept: appending "z" to "y\n\n\n# B" gives "y\n\nz\n\n\n# B". A section without a body treats
// append and prepend like replace.
TEST(SectionsEdit, Table) {
  struct Case {
    const char* name;
    const char* text;
    std::size_t line;
    Mode mode;
    const char* content;
    const char* want;
  };
  const Case cases[] = {
      {"replace before next heading", "# A\nold\n\n# B\n", 0, Mode::Replace, "new", "# A\n\nnew\n\n# B\n"},
      {"replace at the end", "# A\nold", 0, Mode::Replace, "new", "# A\n\nnew"},
      {"replace with blank content", "# A\nold\n# B\n", 0, Mode::Replace, "  \n ", "# A\n\n# B\n"},
      {"replace blank at the end", "# A\nold\n", 0, Mode::Replace, "", "# A\n"},
      {"append list item joins", "# A\n- a\n- b\n\n# B\n", 0, Mode::Append, "- c", "# A\n- a\n- b\n- c\n\n# B\n"},
      {"append prose separated", "# A\n- a\n- b\n\n# B\n", 0, Mode::Append, "More text.",
       "# A\n- a\n- b\n\nMore text.\n\n# B\n"},
      {"append numbered items join", "# A\n1. one", 0, Mode::Append, "12. two", "# A\n1. one\n12. two"},
      {"append table rows join", "# A\n| a |\n", 0, Mode::Append, "  | b |", "# A\n| a |\n  | b |\n"},
      {"append after subsection", "# A\nx\n## S\ny\n\n\n# B", 0, Mode::Append, "z", "# A\nx\n## S\ny\n\nz\n\n\n# B"},
      {"prepend under heading", "# A\nbody\n", 0, Mode::Prepend, "first", "# A\nfirst\n\nbody\n"},
      {"prepend keeps leading blanks", "# A\n\nbody\n", 0, Mode::Prepend, "first", "# A\n\nfirst\n\nbody\n"},
      {"prepend list item joins", "# A\n- b\n", 0, Mode::Prepend, "- a", "# A\n- a\n- b\n"},
      {"append to blank body replaces", "# A\n\n\n# B\n", 0, Mode::Append, "x", "# A\n\nx\n\n# B\n"},
      {"prepend to empty section", "# A\n# B", 0, Mode::Prepend, "x", "# A\n\nx\n\n# B"},
      {"content trimmed of line breaks", "# A\nold\n", 0, Mode::Replace, "\n\nx\n\n", "# A\n\nx\n"},
      {"multi-line content", "# A\n", 0, Mode::Replace, "a\nb", "# A\n\na\nb\n"},
      {"append whitespace adds nothing", "# A\nbody\n", 0, Mode::Append, " \t", "# A\nbody\n"},
      {"second section only", "# A\na\n# B\nb\n# C\nc\n", 2, Mode::Replace, "new", "# A\na\n# B\n\nnew\n\n# C\nc\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(edit_at(c.text, c.line, c.mode, c.content), c.want) << c.name;
}

// Every edit of every heading keeps the text before the section and the
// heading line itself, and keeps or drops the final line break as it was.
TEST(SectionsEdit, RandomNotesKeepWhatLiesBeforeTheSection) {
  const char* pieces[] = {"# A", "## B", "### C", "text", "", "- item", "| row |", "```", "~~~", "---", "  ", "1. one"};
  const char* contents[] = {"", "x", "- y", "\n\nz\n", "| r |", "a\nb"};
  // The fixed seed produces the same notes on each run, so a failure can be repeated.
  std::mt19937 rng(3);
  for (int n = 0; n < 300; ++n) {
    std::string text;
    const int len = 1 + static_cast<int>(rng() % 12);
    for (int k = 0; k < len; ++k) text += std::string(pieces[rng() % std::size(pieces)]) + "\n";
    // About half the notes lose their last line break, to cover both endings.
    if (rng() % 2) text.pop_back();
    const auto lines = lines_of(text);
    // Each edit starts again from the unchanged text, so the outline's positions stay valid
    // throughout the loops.
    for (const auto& h : outline(text)) {
      for (Mode mode : {Mode::Replace, Mode::Append, Mode::Prepend}) {
        const std::string out = edit(text, h, mode, contents[rng() % std::size(contents)]);
        const auto got = lines_of(out);
        // Stops before the loop below would index past the end of a shortened result.
        ASSERT_GT(got.size(), h.line) << text;
        for (std::size_t i = 0; i <= h.line; ++i) EXPECT_EQ(got[i], lines[i]) << text;
        EXPECT_EQ(out.ends_with('\n'), text.ends_with('\n')) << text;
      }
    }
  }
}

// An empty mode stands for replace; otherwise the word must match exactly, without trimming or
// folding of case.
TEST(SectionsMode, ParseIsExact) {
  EXPECT_EQ(*Mode::parse(""), Mode::Replace);
  EXPECT_EQ(*Mode::parse("replace"), Mode::Replace);
  EXPECT_EQ(*Mode::parse("append"), Mode::Append);
  EXPECT_EQ(*Mode::parse("prepend"), Mode::Prepend);
  for (const char* bad : {"Append", "REPLACE", "insert", " append"}) {
    auto m = Mode::parse(bad);
    ASSERT_FALSE(m) << bad;
    EXPECT_EQ(m.error(), AppError::invalid_input("mode must be replace, append or prepend"));
  }
}

// This check is looser than outline's own: it accepts a fence indented by eight blanks, where
// outline takes four blanks as no fence. Two markers are too few, and text before them rules the
// line out.
TEST(SectionsFence, MarkerOfLooseFenceLines) {
  EXPECT_EQ(fence_marker("```js"), '`');
  EXPECT_EQ(fence_marker("        ~~~"), '~');
  EXPECT_EQ(fence_marker("``"), std::nullopt);
  EXPECT_EQ(fence_marker("text ```"), std::nullopt);
}

TEST(SectionsHeading, JsonHasTheFourKeys) {
  nlohmann::json j = H(2, "Plan", 3, 4);
  // nlohmann::json keeps object keys sorted, which is why they come out alphabetically.
  EXPECT_EQ(j.dump(), R"({"level":2,"line":3,"lines":4,"title":"Plan"})");
}

}  // namespace
}  // namespace vaskel::sections
