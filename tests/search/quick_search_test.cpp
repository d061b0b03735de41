#include "search/quick_search.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/tempdir.hpp"

namespace vaskel::quick_search {
namespace {

TEST(SearchTerms, LowerCasedWithoutRepeats) {
  EXPECT_EQ(terms_of("Meeting meeting MEETING"), std::vector<std::string>{"meeting"});
  EXPECT_EQ(terms_of(" b\u3000A  b a "), (std::vector<std::string>{"b", "a"}));
  EXPECT_TRUE(terms_of(" \t\n").empty());
}

std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

TEST(SearchSnippet, WindowAroundTheFirstMatch) {
  // A match at character 60 has no leading ellipsis; at 61 it has one.
  const std::string at60 = repeat("a", 60) + "XY" + repeat("b", 10);
  EXPECT_EQ(snippet(at60, "xy"), at60);
  const std::string at61 = repeat("a", 61) + "XY";
  EXPECT_EQ(snippet(at61, "xy"), "…" + repeat("a", 60) + "XY");
  // Cut on the right: 60 characters after the match, then "…".
  const std::string tail = "XY" + repeat("c", 61);
  EXPECT_EQ(snippet(tail, "xy"), "XY" + repeat("c", 60) + "…");
  // Line feeds become spaces, the window is trimmed.
  EXPECT_EQ(snippet("\n one\ntwo XY\n", "xy"), "one two XY");
}

TEST(SearchSnippet, WithoutAMatchTheFirst120Characters) {
  const std::string text = "line one\n" + repeat("z", 200);
  EXPECT_EQ(snippet(text, "absent"), text.substr(0, 120));
  EXPECT_EQ(snippet(text, ""), text.substr(0, 120));
  EXPECT_EQ(snippet(repeat("é", 130), "absent"), repeat("é", 120));
}

TEST(SearchSnippet, CountsInTheTextsOwnCharacters) {
  // "İ" lowers to two characters; the window still counts it as one.
  const std::string text = repeat("İ", 70) + "Match" + repeat("ß", 70);
  EXPECT_EQ(snippet(text, "match"), "…" + repeat("İ", 60) + "Match" + repeat("ß", 60) + "…");
  // A match that starts inside a lowered "İ": the dot of "i̇" begins the term.
  // The match's first character is the "İ" itself: one character of "a"
  // more than the context is cut off.
  EXPECT_EQ(snippet(repeat("a", 61) + "İy", "\u0307y"), "…" + repeat("a", 60) + "İy");
}

class SearchVault : public ::testing::Test {
 protected:
  testing::TempVault v;
  std::vector<SearchHit> run(std::string_view q, std::size_t limit = 100) {
    auto r = search_notes(v.root(), q, limit);
    EXPECT_TRUE(r);
    return r ? *r : std::vector<SearchHit>{};
  }
};

// Hits that cannot make the limit are dropped while the workers run; what is
// left is the head of the whole sorted list, whatever the limit.
TEST_F(SearchVault, ALimitGivesTheHeadOfTheWholeList) {
  const char* titles[] = {"gar", "Gar", "b gar", "garden", "G a r", "zzz", "Agar", "gar"};
  for (int i = 0; i < 40; ++i) {
    const std::string folder = std::string(1, static_cast<char>('a' + i % 5)) + "/";
    v.note(folder + titles[i % 8] + " " + std::to_string(i % 3) + "-" + std::to_string(i) + ".md",
           i % 4 == 0 ? "gar in the text" : "nothing");
  }
  const auto all = run("gar", 1000);
  ASSERT_GT(all.size(), 20u);
  for (std::size_t limit : {1u, 2u, 5u, 13u, 39u}) {
    const auto head = run("gar", limit);
    ASSERT_EQ(head.size(), std::min<std::size_t>(limit, all.size()));
    EXPECT_TRUE(std::equal(head.begin(), head.end(), all.begin())) << limit;
  }
  EXPECT_TRUE(run("gar", 0).empty());
}

// The search cuts its window from the match's place in the note, without
// decoding the note up to it, when lowering kept every byte offset; the
// window is the one counted character by character.
TEST_F(SearchVault, SnippetWindowAsCountedByCharacters) {
  const std::string texts[] = {
      repeat("a", 60) + "Gar" + repeat("b", 10),
      repeat("a", 61) + "GAR",
      repeat("é", 59) + "x gar" + repeat("ü", 70),
      repeat("日本", 40) + "\ngar\n" + repeat("語", 61),
      "gar at the start, then " + repeat("€", 80),
      repeat("ß", 200) + "gar",
      // Lowering shifts bytes here, so the window is counted as before.
      repeat("İ", 70) + "gar" + repeat("x", 70),
  };
  for (const std::string& text : texts) {
    v.note("Note.md", text);
    const auto hits = run("gar");
    ASSERT_EQ(hits.size(), 1u) << text;
    EXPECT_EQ(hits[0].snippet, snippet(text, "gar")) << text;
  }
}

TEST_F(SearchVault, ShorthandMatchesTheTitleInOrder) {
  v.note("Meeting notes.md", "nothing relevant");
  v.note("mt.md", "xx");
  auto hits = run("mtg");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].rel, "Meeting notes.md");
  EXPECT_EQ(hits[0].rank, 2);
  EXPECT_TRUE(hits[0].title_match);
  EXPECT_EQ(hits[0].term, "mtg");
  EXPECT_EQ(hits[0].snippet, "nothing relevant");
  // Two characters are too few; a hyphen is not a letter or digit.
  v.note("Other.md", "no match here");
  EXPECT_TRUE(run("mq").empty());
  v.note("To do list.md", "");
  EXPECT_TRUE(run("to-do").empty());
}

TEST_F(SearchVault, RanksTitleMatchesFirst) {
  v.note("Alpha.md", "some beta text");
  v.note("Alpha beta.md", "x");
  v.note("other.md", "alpha and beta inside");
  v.note("Albeta.md", "alpha in text");
  auto hits = run("alpha beta");
  ASSERT_EQ(hits.size(), 4u);
  EXPECT_EQ(hits[0].rel, "Alpha beta.md");
  EXPECT_EQ(hits[0].rank, 0);
  // rank 1 by lower title: "albeta" < "alpha"
  EXPECT_EQ(hits[1].rel, "Albeta.md");
  EXPECT_EQ(hits[2].rel, "Alpha.md");
  EXPECT_EQ(hits[2].rank, 1);
  EXPECT_EQ(hits[2].term, "alpha");
  EXPECT_EQ(hits[2].snippet, "some beta text");
  EXPECT_EQ(hits[3].rel, "other.md");
  EXPECT_EQ(hits[3].rank, 3);
  EXPECT_FALSE(hits[3].title_match);
}

TEST_F(SearchVault, TitleOnlyHitShowsTheStartOfTheText) {
  v.note("Plan.md", "first line\nsecond line");
  auto hits = run("plan");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].snippet, "first line\nsecond line");
}

TEST_F(SearchVault, EqualHitsKeepTheWalkOrder) {
  v.note("a/Note.md", "x");
  v.note("b/note.md", "x");
  v.note("c/NOTE.md", "x");
  auto hits = run("note");
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].rel, "a/Note.md");
  EXPECT_EQ(hits[1].rel, "b/note.md");
  EXPECT_EQ(hits[2].rel, "c/NOTE.md");
}

TEST_F(SearchVault, LimitsAndBlankQueries) {
  for (int i = 0; i < 5; ++i) v.note("n" + std::to_string(i) + ".md", "common");
  EXPECT_EQ(run("common", 0).size(), 0u);
  EXPECT_EQ(run("common", 2).size(), 2u);
  EXPECT_EQ(run("common", 1000).size(), 5u);
  // A blank query reads nothing: even a missing vault gives an empty list.
  auto r = search_notes(v.root() / "no such vault", "   ", 10);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->empty());
}

TEST_F(SearchVault, UnreadableNotesMatchByTitleOnly) {
  v.note("Broken.md", "broken \xff text");
  ASSERT_EQ(::mkfifo((v.notes() / "Pipe.md").c_str(), 0644), 0);
  auto hits = run("broken");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].snippet, "");
  EXPECT_TRUE(run("text").empty());
  EXPECT_EQ(run("pipe").size(), 1u);
}

TEST_F(SearchVault, JsonFormsLeaveOutTheRank) {
  SearchHit h{"a.md", "a", "snip", true, "a", 0};
  nlohmann::ordered_json o = h;
  EXPECT_EQ(o.dump(), R"({"rel":"a.md","title":"a","snippet":"snip","titleMatch":true,"term":"a"})");
  nlohmann::json g = h;
  EXPECT_EQ(g.dump(), R"({"rel":"a.md","snippet":"snip","term":"a","title":"a","titleMatch":true})");
}

}  // namespace
}  // namespace vaskel::quick_search
