/*
 * Pins down how the vault-wide search lowers and matches text, cuts and marks the lines it shows,
 * filters, orders and caps the notes, and writes the answer as JSON. The helper tests feed strings
 * straight in; the fixture tests write notes into a temporary vault and then query it through
 * run(), which unwraps the result. Notes must be in place before the query, and writing a name
 * again replaces its text for the next one. Lines are mostly compared through shown(), which folds
 * the parts of a line into one string with the hits in brackets.
 */
#include "search/full_search.hpp"

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <random>

#include "base/utf8.hpp"

#include "base/fileio.hpp"
#include "support/tempdir.hpp"

namespace vaskel::full_search {
namespace {

// Counts copies, not bytes: repeat("é", 48) is 48 characters in 96 bytes, which lets the window
// tests state their lengths in characters.
std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// Two hits left side by side would print as "[ab][cd]", so ranges that failed to merge show up in
// the comparison.
std::string shown(const LineHit& l) {
  std::string out;
  for (const auto& p : l.parts) out += p.hit ? "[" + p.text + "]" : p.text;
  return out;
}

// The number of characters stays the same while the number of bytes may not: the Kelvin sign
// shrinks from three bytes to one. Code that carries positions over from lowered text must
// therefore count characters, or correct for the shift.
TEST(VaultSearchLower, OneCharacterForEachCharacter) {
  EXPECT_EQ(lower(U'A'), U'a');
  EXPECT_EQ(lower(U'Ä'), U'ä');
  EXPECT_EQ(lower(U'\u0130'), U'\u0130');  // full form is two characters: unchanged
  EXPECT_EQ(lower(U'\u212A'), U'k');       // Kelvin sign
  EXPECT_EQ(lower(U'\u023A'), U'\u2C65');  // grows from two bytes to three
  EXPECT_EQ(lower_text("ABC xyz ÄÖÜ İ \u212A"), "abc xyz äöü İ k");
  // Long ASCII runs take the eight-byte path; every letter is lowered.
  EXPECT_EQ(lower_text("@[`{ AZaz HELLO-WORLD_0123456789"), "@[`{ azaz hello-world_0123456789");
}

// Hit positions found in the lowered text are used in the note's own text:
// lowering must keep one character for each character, whatever the text.
TEST(VaultSearchLower, KeepsTheNumberOfCharacters) {
  // The fixed seed makes a failing string come back on the next run.
  std::mt19937 rng(11);
  for (int n = 0; n < 500; ++n) {
    std::string s;
    for (int k = 0; k < 40; ++k) {
      const auto r = rng() % 10;
      if (r < 3) s.push_back(static_cast<char>(rng() % 128));
      else if (r < 9) utf8::append(s, static_cast<char32_t>(rng() % 0x30000));
      else s.push_back(static_cast<char>(0x80 + rng() % 0x80));  // malformed
    }
    // The random bytes are repaired first, so both counts start from the same valid text and a
    // difference can come only from lowering.
    const std::string valid = fileio::lossy_utf8(s);
    EXPECT_EQ(utf8::count(lower_text(valid)), utf8::count(valid));
  }
}

// A link keeps its label, an image vanishes together with its alt text, and a form that is not
// complete stays as typed. In "!![x](y)" the second "!" belongs to the image, so the first one is
// what remains.
TEST(VaultSearchVisible, DropsImagesTargetsAndEmphasis) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"Call **Bob** about [the plan](plan.md) ![](a.png)", "Call Bob about the plan "},
      {"[*em* link](x)", "em link"},
      {"![alt](img.png) after", " after"},
      {"! [not](image)", "! not"},
      {"[[wiki]] stays", "[[wiki]] stays"},
      {"[open](", "[open]("},
      {"[no paren] (x)", "[no paren] (x)"},
      {"[a]()", "a"},
      {"[a](b", "[a](b"},
      {"`code` ~~strike~~", "code strike"},
      {"!![x](y)", "!"},
  };
  for (const auto& c : cases) EXPECT_EQ(visible(c.in), c.out) << c.in;
}

class VaultSearch : public ::testing::Test {
 protected:
  testing::TempVault v;
  // A failed search is recorded as a test failure and becomes an empty answer, so the caller can
  // go on without touching a missing value. Tests that expect an error call search() themselves.
  SearchResults run(std::string_view q, Filters f = {}) {
    auto r = search(v.root(), q, f);
    EXPECT_TRUE(r) << (r ? "" : r.error().message());
    return r ? *r : SearchResults{};
  }
};

// The vault path does not exist, so success proves that the empty query is settled before the disk
// is needed. Blanks, a bare "#" and a folder of slashes alone each count as no condition.
TEST_F(VaultSearch, NothingToSearchForReadsNothing) {
  auto r = search(v.root() / "missing vault", "  ", Filters{std::nullopt, std::string("#")});
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, SearchResults{});
  EXPECT_EQ(*search(v.root(), "", Filters{std::string("//"), std::nullopt}), SearchResults{});
}

// Needles may be spread over title and text: Alpha.md has "alpha" in its title and "beta" in two
// lines, while b.md lacks "beta" in both and drops out. A line needs just one of the needles to be
// listed, which gives 2 + 1 = 3 lines. Line numbers start at 0.
TEST_F(VaultSearch, EveryNeedleMustOccurInTitleOrText) {
  v.note("Alpha.md", "the beta line\nnothing\nBETA again and beta\n");
  v.note("b.md", "alpha only");
  v.note("c.md", "alpha and \"beta\" here");
  auto r = run("alpha beta");
  ASSERT_EQ(r.total_notes, 2u);
  EXPECT_EQ(r.total_lines, 3u);
  const auto& a = r.notes[0];
  EXPECT_EQ(a.rel, "Alpha.md");
  EXPECT_TRUE(a.title_match);
  ASSERT_EQ(a.lines.size(), 2u);
  EXPECT_EQ(a.lines[0].line, 0u);
  EXPECT_EQ(shown(a.lines[0]), "the [beta] line");
  EXPECT_EQ(shown(a.lines[1]), "[BETA] again and [beta]");
  EXPECT_EQ(r.notes[1].rel, "c.md");
  EXPECT_FALSE(r.notes[1].title_match);
  EXPECT_EQ(shown(r.notes[1].lines[0]), "[alpha] and \"[beta]\" here");
}

TEST_F(VaultSearch, PhrasesAndOverlappingRangesMerge) {
  v.note("n.md", "cats and dogs\ncat dog\n");
  // On the first line "cat" covers characters 0 to 3 and "cats" 0 to 4. They merge into one hit,
  // leaving two parts: "cats" and the rest.
  auto r = run("cat cats");
  ASSERT_EQ(r.notes.size(), 1u);
  EXPECT_EQ(shown(r.notes[0].lines[0]), "[cats] and dogs");
  ASSERT_EQ(r.notes[0].lines[0].parts.size(), 2u);
  // Quotes make one needle with the blank inside it, so the line "cat dog" no longer counts.
  r = run("\"and dogs\"");
  ASSERT_EQ(r.total_lines, 1u);
  EXPECT_EQ(shown(r.notes[0].lines[0]), "cats [and dogs]");
  // Touching ranges merge as well.
  v.note("t.md", "abcd\n");
  // "ab" ends at 2 where "cd" begins. The ranges share no character, yet one marked part is
  // expected.
  r = run("ab cd");
  ASSERT_EQ(r.total_notes, 1u);
  EXPECT_EQ(shown(r.notes[0].lines[0]), "[abcd]");
}

TEST_F(VaultSearch, WindowOfLongLines) {
  // 300 characters, first hit at 100, no white space: start at 52.
  std::string line = repeat("x", 100) + "HIT" + repeat("y", 197);
  v.note("long.md", line + "\n");
  auto r = run("hit");
  ASSERT_EQ(r.total_lines, 1u);
  const auto& parts = r.notes[0].lines[0].parts;
  // The window starts 48 characters before the hit and spans 160: 48 + 3 + 109. The ellipses come
  // on top of that number.
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].text, "…" + repeat("x", 48));
  EXPECT_EQ(parts[1].text, "HIT");
  EXPECT_TRUE(parts[1].hit);
  EXPECT_EQ(parts[2].text, repeat("y", 109) + "…");

  // With a blank just before character 60 the start stops right after it.
  std::string spaced = repeat("x", 59) + " " + repeat("x", 40) + "HIT" + repeat("y", 197);
  v.note("long.md", spaced);
  r = run("hit");
  // The start moves forward from 52 to 60, so a word is not cut and 40 characters of lead remain
  // instead of 48.
  EXPECT_EQ(r.notes[0].lines[0].parts[0].text, "…" + repeat("x", 40));

  // 161 characters, hit at 10: shown from 0 to 160 with "…" at the end only.
  v.note("long.md", repeat("a", 10) + "HIT" + repeat("b", 148));
  r = run("hit");
  // The hit lies closer than 48 characters to the start, so the window begins at 0 and has no
  // leading ellipsis; 10 + 3 + 147 fills the 160.
  EXPECT_EQ(shown(r.notes[0].lines[0]), repeat("a", 10) + "[HIT]" + repeat("b", 147) + "…");

  // Exactly 160 characters: whole, its leading spaces trimmed.
  v.note("long.md", "   " + repeat("a", 7) + "HIT" + repeat("b", 147));
  r = run("hit");
  // The length is measured before trimming: 3 + 7 + 3 + 147 = 160 fits, so no ellipsis is added.
  EXPECT_EQ(shown(r.notes[0].lines[0]), repeat("a", 7) + "[HIT]" + repeat("b", 147));
}

// The hit sits at character 100 but at byte 200. The expected lengths equal those of the ASCII
// line, which a window measured in bytes would miss.
TEST_F(VaultSearch, WindowCountsCharactersNotBytes) {
  std::string line = repeat("é", 100) + "Hit" + repeat("ü", 197) + "\r";
  v.note("u.md", line);
  auto r = run("HIT");
  const auto& parts = r.notes[0].lines[0].parts;
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].text, "…" + repeat("é", 48));
  EXPECT_EQ(parts[2].text, repeat("ü", 109) + "…");
}

TEST_F(VaultSearch, FrontMatterLinesAreCountedButNotListed) {
  v.note("fm.md", "---\ntitle: word\n---\nword here\n");
  v.note("only.md", "---\nword: x\n---\nbody\n");
  auto r = run("word");
  ASSERT_EQ(r.total_notes, 2u);
  EXPECT_EQ(r.notes[0].rel, "fm.md");
  ASSERT_EQ(r.notes[0].lines.size(), 1u);
  EXPECT_EQ(r.notes[0].lines[0].line, 3u);
  EXPECT_EQ(r.notes[1].rel, "only.md");
  EXPECT_TRUE(r.notes[1].lines.empty());
  EXPECT_EQ(r.notes[1].more, 0u);
}

TEST_F(VaultSearch, ThirtyLinesShownAllCounted) {
  std::string text;
  for (int i = 0; i < 45; ++i) text += "match " + std::to_string(i) + "\nfiller\n";
  v.note("many.md", text);
  auto r = run("match");
  ASSERT_EQ(r.notes.size(), 1u);
  EXPECT_EQ(r.notes[0].lines.size(), 30u);
  EXPECT_EQ(r.notes[0].more, 15u);
  EXPECT_EQ(r.total_lines, 45u);
  EXPECT_EQ(r.notes[0].lines[29].line, 58u);
}

// Past the thirty shown lines matches are counted by line without line
// numbers: several on a line, either word, a last line without "\n", CRLF.
TEST_F(VaultSearch, LinesPastTheShownOnesCountOncePerLine) {
  // Works out the expected number by a plain scan, independent of the search. It compares case as
  // it stands, which is enough because the texts are in lower case. The piece after the last "\n"
  // is looked at too, even when empty.
  auto lines_with = [](const std::string& text) {
    std::size_t n = 0, start = 0;
    for (;;) {
      const std::size_t nl = text.find('\n', start);
      const std::string line = text.substr(start, nl == std::string::npos ? nl : nl - start);
      if (line.find("alpha") != std::string::npos || line.find("beta") != std::string::npos) ++n;
      if (nl == std::string::npos) return n;
      start = nl + 1;
    }
  };
  // Each round adds exactly one matching line, whichever of the three forms it takes, so this text
  // has 50: 30 shown and 20 counted in `more`. The variants add a last line with and without "\n",
  // or glue 40 letters to the first word.
  std::string mixed;
  for (int i = 0; i < 50; ++i)
    mixed += i % 3 == 0 ? "alpha beta alpha\n" : i % 3 == 1 ? "none\r\nbeta\r\n" : "x alphabeta\n\n";
  const std::string texts[] = {mixed, mixed + "beta at the end", mixed + "alpha\n", std::string(40, 'a') + mixed};
  for (const std::string& text : texts) {
    v.note("n.md", text);
    const auto r = run("alpha beta");
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_EQ(r.total_lines, lines_with(text));
    EXPECT_EQ(r.notes[0].lines.size() + r.notes[0].more, lines_with(text));
    EXPECT_EQ(r.notes[0].lines.size(), 30u);
  }
}

// A title match wins even with no matching line. Then two lines beat one, and a.md and c.md, equal
// on both, fall back to the title.
TEST_F(VaultSearch, SortsByTitleMatchThenLineCountThenTitle) {
  v.note("b.md", "word\nword\n");
  v.note("a.md", "word\n");
  v.note("c.md", "word\n");
  v.note("Word list.md", "nothing\n");
  auto r = run("word");
  ASSERT_EQ(r.notes.size(), 4u);
  EXPECT_EQ(r.notes[0].rel, "Word list.md");
  EXPECT_EQ(r.notes[1].rel, "b.md");
  EXPECT_EQ(r.notes[2].rel, "a.md");
  EXPECT_EQ(r.notes[3].rel, "c.md");
}

// The cap limits the listed notes and leaves both totals alone, so a caller can tell that the list
// is incomplete.
TEST_F(VaultSearch, AtMost200NotesButTotalsCountAll) {
  for (int i = 0; i < 205; ++i) v.note("n" + std::to_string(i) + ".md", "same\n");
  auto r = run("same");
  EXPECT_EQ(r.notes.size(), 200u);
  EXPECT_EQ(r.total_notes, 205u);
  EXPECT_EQ(r.total_lines, 205u);
}

// Only the notes that make the answer get their lines cut and marked up;
// the rest are counted. Whatever order the workers finish in, the answer
// must equal the full sort.
TEST_F(VaultSearch, TheFirst200AreTheBestAndCarryTheirLines) {
  for (int i = 0; i < 260; ++i) {
    std::string text;
    // Gives 1 to 11 matching lines in a scattered order, for instance 1, 5 and 9 for the first
    // three notes. Many notes tie, so the title has to decide, and none reaches the limit of 30
    // lines.
    const int hits = 1 + (i * 37) % 11;
    for (int k = 0; k < hits; ++k) text += "term line\nfiller\n";
    char name[32];
    std::snprintf(name, sizeof name, "d%02d/n%03d.md", i % 13, i);
    v.note(name, text);
  }
  auto r = run("term");
  ASSERT_EQ(r.total_notes, 260u);
  ASSERT_EQ(r.notes.size(), 200u);
  for (std::size_t i = 0; i < r.notes.size(); ++i) {
    const auto& n = r.notes[i];
    const std::size_t count = n.lines.size() + n.more;
    EXPECT_EQ(n.lines.size(), count) << n.rel;  // fewer than 30: all shown
    EXPECT_GE(count, 1u);
    if (i > 0) {
      const auto& p = r.notes[i - 1];
      const std::size_t pc = p.lines.size() + p.more;
      // Checking neighbours is enough to show that the list is sorted: more lines first, and on a
      // tie the smaller title.
      EXPECT_TRUE(pc > count || (pc == count && p.title <= n.title)) << p.rel << " before " << n.rel;
    }
  }
}

// Slashes around the folder name are ignored and subfolders belong to it. A path that climbs out
// with ".." is an error, whereas a folder that does not exist merely gives an empty answer.
TEST_F(VaultSearch, FolderFilter) {
  v.note("Projects/a.md", "word");
  v.note("Projects/sub/b.md", "word");
  v.note("Other/c.md", "word");
  auto r = run("word", Filters{std::string("/Projects/"), std::nullopt});
  ASSERT_EQ(r.total_notes, 2u);
  EXPECT_EQ(r.notes[0].rel, "Projects/a.md");
  EXPECT_EQ(r.notes[1].rel, "Projects/sub/b.md");
  // A folder alone lists its notes, without lines.
  r = run("", Filters{std::string("Other"), std::nullopt});
  ASSERT_EQ(r.total_notes, 1u);
  EXPECT_TRUE(r.notes[0].lines.empty());
  // Refused and missing folders.
  auto bad = search(v.root(), "word", Filters{std::string("../x"), std::nullopt});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind(), ErrorKind::invalid_path);
  EXPECT_EQ(run("word", Filters{std::string("Nope"), std::nullopt}).total_notes, 0u);
}

// Leading "#" signs are dropped and case is ignored, so "##Work" finds the inline "#Work" as well
// as the front matter tag "work".
TEST_F(VaultSearch, TagFilter) {
  v.note("a.md", "#Work item");
  v.note("b.md", "---\ntags: [work]\n---\nitem");
  v.note("c.md", "item #home");
  auto r = run("item", Filters{std::nullopt, std::string("##Work")});
  ASSERT_EQ(r.total_notes, 2u);
  EXPECT_EQ(r.notes[0].rel, "a.md");
  EXPECT_EQ(r.notes[1].rel, "b.md");
  // "#" is no tag filter.
  EXPECT_EQ(run("item", Filters{std::nullopt, std::string("#")}).total_notes, 3u);
  // Surrounding blanks are kept, so this finds nothing.
  EXPECT_EQ(run("item", Filters{std::nullopt, std::string(" work")}).total_notes, 0u);
}

TEST_F(VaultSearch, TaskFilter) {
  v.note("t.md", "- [ ] open example\n- [x] done example\n- [/] doing\nexample prose\n- [-] canceled example\n");
  v.note("none.md", "example without tasks\n");
  // "open" takes in both the empty box and "[/]", but not "[-]". Without a word to look for, the
  // task lines themselves are listed, with nothing marked.
  auto r = run("$task:open");
  ASSERT_EQ(r.total_notes, 1u);
  ASSERT_EQ(r.notes[0].lines.size(), 2u);
  EXPECT_EQ(r.notes[0].lines[0].line, 0u);
  EXPECT_EQ(r.notes[0].lines[1].line, 2u);
  EXPECT_EQ(shown(r.notes[0].lines[1]), "- [/] doing");
  EXPECT_EQ(r.notes[0].lines[1].reveal, "doing");
  // Task state and word must meet on the same line: the open and canceled tasks contain "example"
  // as well, but are not done.
  r = run("$task:done example");
  ASSERT_EQ(r.total_notes, 1u);
  ASSERT_EQ(r.notes[0].lines.size(), 1u);
  EXPECT_EQ(r.notes[0].lines[0].line, 1u);
  EXPECT_EQ(shown(r.notes[0].lines[0]), "- [x] done [example]");
}

TEST_F(VaultSearch, WordsFilterAlone) {
  // 1001 words is the smallest count that passes ">1000".
  v.note("big.md", repeat("word ", 1001));
  v.note("small.md", "word word");
  auto r = run("$words:>1000");
  ASSERT_EQ(r.total_notes, 1u);
  EXPECT_EQ(r.notes[0].rel, "big.md");
  EXPECT_TRUE(r.notes[0].lines.empty());
  EXPECT_EQ(r.total_lines, 0u);
}

TEST_F(VaultSearch, UpdatedFilterUsesTheFilesTime) {
  v.note("old.md", "word");
  v.note("new.md", "word");
  // Sets access and modification time to a billion seconds after the epoch, far more than a week
  // ago; new.md keeps the time of its writing.
  const struct timeval old_times[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
  ASSERT_EQ(::utimes((v.notes() / "old.md").c_str(), old_times), 0);
  auto r = run("word $updated:<1w");
  ASSERT_EQ(r.total_notes, 1u);
  EXPECT_EQ(r.notes[0].rel, "new.md");
  r = run("word $updated:>1w");
  ASSERT_EQ(r.total_notes, 1u);
  EXPECT_EQ(r.notes[0].rel, "old.md");
}

// Goes further than visible(): the list marker and checkbox are gone as well, and so are the blank
// left by the dropped image and the "\r".
TEST_F(VaultSearch, RevealIsTheLineWithoutMarkup) {
  v.note("r.md", "- [ ] Call **Bob** about [the plan](plan.md) ![](a.png)\r\n");
  auto r = run("bob");
  ASSERT_EQ(r.total_lines, 1u);
  EXPECT_EQ(r.notes[0].lines[0].reveal, "Call Bob about the plan");
}

TEST_F(VaultSearch, CaseChangesOfLengthKeepPositions) {
  // "Ⱥ" grows when lowered and "K" (Kelvin) shrinks: the offsets of the
  // lowered text differ from the note's, the hits must not.
  v.note("shift.md", "ȺȺ first\nkelvin \u212Aelvin\nlast ȺȺ word\n");
  // Two bytes are gained on the first line, two lost to the Kelvin sign and two gained again on
  // the last, so "word" lies two bytes later in the lowered text than in the note.
  auto r = run("word");
  ASSERT_EQ(r.total_lines, 1u);
  EXPECT_EQ(r.notes[0].lines[0].line, 2u);
  EXPECT_EQ(shown(r.notes[0].lines[0]), "last ȺȺ [word]");
  r = run("kelvin");
  ASSERT_EQ(r.total_lines, 1u);
  EXPECT_EQ(shown(r.notes[0].lines[0]), "[kelvin] [\u212Aelvin]");
  r = run("ⱥⱥ");
  EXPECT_EQ(r.total_lines, 2u);
}

TEST_F(VaultSearch, NeedleOnlyInTitleListsTheNoteWithoutLines) {
  v.note("Budget.md", "numbers\n");
  auto r = run("budget");
  ASSERT_EQ(r.total_notes, 1u);
  EXPECT_TRUE(r.notes[0].title_match);
  EXPECT_TRUE(r.notes[0].lines.empty());
}

TEST_F(VaultSearch, UnreadableAndSpecialFiles) {
  v.note("Broken word.md", "word \xff");
  // Opening a pipe for reading normally waits for a writer, and there is none here: a search that
  // opened it that way would hang.
  ASSERT_EQ(::mkfifo((v.notes() / "pipe word.md").c_str(), 0644), 0);
  auto r = run("word");
  // One invalid byte empties the whole note for the search, so even the valid "word" before it
  // yields no line.
  ASSERT_EQ(r.total_notes, 2u);  // both by title, both read as empty
  EXPECT_TRUE(r.notes[0].lines.empty());
  EXPECT_TRUE(r.notes[1].lines.empty());
}

// A note that cannot be opened (here a link to nothing) is still listed
// by its title, with or without a time filter, which reads the link's
// own time.
TEST_F(VaultSearch, NoteThatCannotBeOpenedIsFoundByItsTitle) {
  v.note("kept word.md", "word\n");
  ASSERT_EQ(::symlink("nowhere.md", (v.notes() / "gone word.md").c_str()), 0);
  for (const char* q : {"word", "word $updated:<1w"}) {
    auto r = run(q);
    ASSERT_EQ(r.total_notes, 2u) << q;
    // Both titles match, so the one matching line puts the readable note first.
    EXPECT_EQ(r.notes[0].rel, "kept word.md") << q;
    EXPECT_EQ(r.notes[1].rel, "gone word.md") << q;
    EXPECT_TRUE(r.notes[1].lines.empty()) << q;
  }
  EXPECT_EQ(run("gone").total_notes, 1u);
}

// The answer is built by hand, with totals that do not follow from its notes, to show that they
// are written as given. An ordered document keeps the keys in the order they were added, so the
// comparison covers order as well as names.
TEST_F(VaultSearch, JsonKeyOrder) {
  SearchResults r;
  r.notes.push_back(NoteHits{"a.md", "a", true, {LineHit{2, {Part{"x", true}}, "x"}}, 1});
  r.total_lines = 3;
  r.total_notes = 1;
  nlohmann::ordered_json j = r;
  EXPECT_EQ(
      j.dump(),
      R"({"notes":[{"rel":"a.md","title":"a","titleMatch":true,"lines":[{"line":2,"parts":[{"text":"x","hit":true}],)"
      R"("reveal":"x"}],"more":1}],"totalLines":3,"totalNotes":1})");
}

}  // namespace
}  // namespace vaskel::full_search

namespace vaskel::full_search {
namespace {

// The text written straight out is the document's own dump, byte for byte,
// with escapes, ellipses, non-ASCII and the empty cases.
TEST(VaultSearchJsonText, SameBytesAsTheDocument) {
  SearchResults empty;
  SearchResults r;
  // Too large for 32 bits, so a writer that narrowed the number would differ.
  r.total_lines = 12345678901ULL;
  r.total_notes = 2;
  NoteHits a{"a/\"Q\"\\b.md", "\"Q\"\\b", true, {}, 0};
  // Control characters without a short escape stand beside tab and line breaks that have one,
  // while "</y>" must come out the same way in both writers.
  a.lines.push_back(LineHit{0, {{"…tab\there ", false}, {"Gärten", true}, {"\x01\x1f\r\n end…", false}}, "x </y>"});
  // A line without parts must still give an empty array.
  a.lines.push_back(LineHit{7, {}, ""});
  NoteHits b{"日本/語.md", "語", false, {}, 99};
  r.notes = {a, b};
  for (const SearchResults* s : {&empty, &r}) EXPECT_EQ(to_json_text(*s), nlohmann::ordered_json(*s).dump());
}

// Quotes, a backslash and a tab arrive here by way of a real search, so the text is already split
// into parts when it is escaped.
TEST_F(VaultSearch, JsonTextOfARealAnswer) {
  v.note("one.md", "---\ntags: [x]\n---\nGarden \"quoted\" and garden\\path\n\tgarden tab\n");
  v.note("sub/Garden two.md", "no hit in the text but the title\n");
  const auto r = run("garden");
  ASSERT_EQ(r.total_notes, 2u);
  EXPECT_EQ(to_json_text(r), nlohmann::ordered_json(r).dump());
}

}  // namespace
}  // namespace vaskel::full_search
