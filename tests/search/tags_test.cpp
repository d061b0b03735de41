/*
 * Checks how tags are read from a note and then gathered over a vault. extract_tags makes two
 * passes, first over the front matter and then over the inline "#" words of the whole text, and
 * merges both into one lower-case list without repeats. list_tags and notes_with_tag apply the
 * same reading to notes on disk, so the quirks fixed in the first tests show up again in their
 * results. The vault tests add which files count as notes, how results are sorted and what happens
 * to files that cannot be read.
 */
#include "search/tags.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/tempdir.hpp"

namespace vaskel::tags {
namespace {

using V = std::vector<std::string>;

// Front matter starts at a "---" first line and ends at the next such line or at the end of the
// text. A "tags:" key with nothing after it opens list mode, which empty lines do not end but
// another key does. Key names are case-sensitive, while the values are lower-cased.
TEST(TagsExtract, FrontMatterForms) {
  struct Case {
    const char* name;
    const char* text;
    V want;
  };
  const Case cases[] = {
      {"inline list with quotes", "---\ntags: [Alpha, 'beta', \"Gamma\"]\n---\n", {"alpha", "beta", "gamma"}},
      {"bare comma list", "---\ntags: alpha, beta\n---\n", {"alpha", "beta"}},
      {"block list across an empty line", "---\ntags:\n- one\n\n- two\n---\n", {"one", "two"}},
      {"another key ends the list", "---\ntags:\n- one\nnotes: x\n- two\n---\n", {"one"}},
      {"capital key is not read", "---\nTags: x\n---\n", {}},
      {"indented key is read", "---\n  tags: x\n---\n", {"x"}},
      // The inline pass reads the front matter too, so "[#work]" is also "work".
      {"hash kept in front matter", "---\ntags: [#work]\n---\n", {"#work", "work"}},
      {"quoted hash only in front matter", "---\ntags: '#x'\n---\n", {"#x", "x"}},
      {"hash after a letter", "---\ntags: [a#b]\n---\n", {"a#b"}},
      {"unclosed front matter reads to the end", "---\ntitle: t\n\ntags: late\n", {"late"}},
      {"only a dash line", "---", {}},
      {"dots do not close", "---\n...\ntags: x\n", {"x"}},
      {"empty pieces dropped", "---\ntags: [, a,, 'b' ,]\n---\n", {"a", "b"}},
      {"nested brackets and quotes", "---\ntags: [[x]]\n---\n", {"x"}},
      {"crlf lines", "---\r\ntags: [A]\r\n---\r\n", {"a"}},
      {"after the closing line nothing is front matter", "---\n---\ntags: x\n", {}},
      {"list item outside list mode", "---\nother:\n- x\n---\n", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(extract_tags(c.text), c.want) << c.name;
}

// A tag needs a "#" that does not follow a letter or a slash, so "a#b" and "x/#y" give nothing.
// Trailing "-", "_" and "/" are cut off, but leading ones stay: "#-x" gives "-x", and "#--" is
// left empty and dropped. In "#a#b" the second "#" comes right after a tag character, so only "a"
// is found. Backticks within a line hide nothing.
TEST(TagsExtract, InlineForms) {
  struct Case {
    const char* text;
    V want;
  };
  const Case cases[] = {
      {"#work", {"work"}},
      {"(#work)", {"work"}},
      {"a#b x/#y", {}},
      {"# Heading", {}},
      {"##deep", {"deep"}},
      {"#2024", {"2024"}},
      {"#a/b-", {"a/b"}},
      {"#-x", {"-x"}},
      {"#--", {}},
      {"`#code` counts", {"code"}},
      {"#Work and #work", {"work"}},
      {"#Über #日本語 #ok.", {"über", "日本語", "ok"}},
      {"x #a#b", {"a"}},
      {"#a_b_ #c", {"a_b", "c"}},
  };
  for (const auto& c : cases) EXPECT_EQ(extract_tags(c.text), c.want) << c.text;
}

TEST(TagsExtract, FencesHideInlineTags) {
  // Any fence mark switches the hidden state, whichever kind opened it. Here "~~~" closes the
  // block opened by the backticks, and "#b" is visible again.
  EXPECT_EQ(extract_tags("#a\n```\n#hidden\n~~~\n#b\n"), (V{"a", "b"}));
  // An unclosed fence hides every later tag.
  EXPECT_EQ(extract_tags("#a\n  ```\n#b\n#c\n"), (V{"a"}));
  // Lines with neither a "#" nor a fence mark between them are passed over;
  // a fence mark inside a line, a "\r" before the "\n", a last line
  // without one, and a "~" or "`" that opens no fence keep their meaning.
  struct Case {
    const char* text;
    V want;
  };
  const Case cases[] = {
      {"plain\nlines\n```\nmore plain\n#in\n```\nplain\n#out", {"out"}},
      {"#a\r\n```\r\n#b\r\n```\r\n#c\r", {"a", "c"}},
      {"x ``` not a fence\n#a ~ and ` here\n~~ #b", {"a", "b"}},
      {"~~~\n#a\n```\n#b\n~~~\n#c", {"b"}},
      {"\n\n\n#a\n\n", {"a"}},
  };
  for (const auto& c : cases) EXPECT_EQ(extract_tags(c.text), c.want) << c.text;
}

TEST(TagsExtract, FrontMatterFirstThenInlineWithoutRepeats) {
  // Front matter tags keep their written order and come first. Of the inline ones, "#A" lowers to
  // "a" and "#b" is known already, so just "c" is added.
  EXPECT_EQ(extract_tags("---\ntags: [b, a]\n---\n#c #A #b\n"), (V{"b", "a", "c"}));
  // Inline tags in the front matter lines count too.
  EXPECT_EQ(extract_tags("---\ntitle: #x\n---\n"), (V{"x"}));
}

// Outer spaces and both kinds of quote are stripped even when nested, and the rest is lower-cased.
// A token with nothing left is not pushed, while an inner space is kept.
TEST(TagsPushToken, CleansQuotesAndCase) {
  V out;
  push_tag_token(out, "  \"'Mixed'\"  ");
  push_tag_token(out, " '' ");
  push_tag_token(out, "a b");
  EXPECT_EQ(out, (V{"mixed", "a b"}));
}

class TagsVault : public ::testing::Test {
 protected:
  testing::TempVault v;
};

// A count is the number of notes with the tag, not of its uses: the two "#work" in two.md add one.
// Higher counts come first, and equal ones go by name. Files in a hidden folder, or whose
// extension is not exactly ".md", are ignored.
TEST_F(TagsVault, ListTagsCountsNotesAndSorts) {
  v.note("one.md", "#work #home");
  v.note("two.md", "#work and #work again");
  v.note("sub/three.md", "#zeta #alpha");
  v.note("skip.MD", "#work");
  v.note(".hidden/x.md", "#work");
  v.note("notes.txt", "#work");
  auto tags = list_tags(v.root());
  ASSERT_TRUE(tags);
  const std::vector<TagCount> want = {{"work", 2}, {"alpha", 1}, {"home", 1}, {"zeta", 1}};
  EXPECT_EQ(*tags, want);
  nlohmann::ordered_json j = tags->front();
  EXPECT_EQ(j.dump(), R"({"tag":"work","count":2})");
}

// The query is lower-cased but not cleaned in any other way, so a leading space finds nothing.
// "#work" matches the note whose front matter keeps the hash. Paths sort by plain characters,
// which puts "a.md" before "a/c.md" because "." comes before "/".
TEST_F(TagsVault, NotesWithTagLowersButDoesNotTrim) {
  v.note("b.md", "#Work");
  v.note("a/c.md", "---\ntags: [#work]\n---\n");
  v.note("a.md", "#work");
  v.note("z.md", "nothing");
  EXPECT_EQ(*notes_with_tag(v.root(), "WORK"), (V{"a.md", "a/c.md", "b.md"}));
  EXPECT_EQ(*notes_with_tag(v.root(), " work"), V{});
  EXPECT_EQ(*notes_with_tag(v.root(), "#work"), (V{"a/c.md"}));
  EXPECT_EQ(*notes_with_tag(v.root(), "missing"), V{});
}

TEST_F(TagsVault, UnreadableNotesHaveNoTagsAndFifosDoNotHang) {
  v.note("ok.md", "#ok");
  // The last two bytes are not valid UTF-8. The whole note then yields nothing, including the
  // readable "#bad" ahead of them, and the listing still succeeds.
  v.note("bad.md", "#bad \xff\xfe");
  // Opening a FIFO for reading normally blocks until a writer appears. None ever does here, so the
  // scan must pass over the pipe despite its ".md" name, or this test would never end.
  ASSERT_EQ(::mkfifo((v.notes() / "pipe.md").c_str(), 0644), 0);
  auto tags = list_tags(v.root());
  ASSERT_TRUE(tags);
  EXPECT_EQ(*tags, (std::vector<TagCount>{{"ok", 1}}));
}

TEST(TagsNoVault, MissingNotesFolderGivesNothing) {
  testing::TempDir d;
  // A missing folder counts as an empty vault and not as an error.
  EXPECT_TRUE(list_tags(d.path() / "nowhere")->empty());
}

}  // namespace
}  // namespace vaskel::tags
