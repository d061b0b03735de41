/*
 * Checks how a link written in a note is matched to a target note, and how the notes that link to
 * it are listed. The earlier tests feed single strings to the helpers: hrefs and "[[...]]" spans
 * are found in a line, turned into lower-cased keys without ".md", and compared by line_links. The
 * later ones write small vaults through TempVault and run backlinks() over them, checking
 * membership, order, counts and snippets. The JSON tests hold the text writers to nlohmann's dump
 * or to one another. Tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "links/backlinks.hpp"
#include "support/tempdir.hpp"

using namespace vaskel;
using vaskel::testing::TempVault;
namespace fs = std::filesystem;

namespace {

// Keeps the list's order, so comparing the result with a vector checks the sorting as well as
// which notes were found.
std::vector<std::string> rels(const std::vector<backlinks::Backlink>& list) {
  std::vector<std::string> out;
  for (const auto& b : list) out.push_back(b.rel);
  return out;
}

}  // namespace

// The cut at "#" or "?" comes before percent decoding: "alpha.md#intro" loses its tail, while
// "a%23b.md" gives "a#b" because its "#" does not exist until after the cut. Decoded slashes do
// count as folders, as in "folder%2Falpha.md".
TEST(BacklinksHrefToRel, ReadsHrefsAsLinkKeys) {
  struct Case {
    std::string href;
    // No value means the href does not name a note. An empty string is a different result: ".md"
    // gives one, since it is not empty until its extension goes, while "./" has nothing left after
    // its prefix and gives no value.
    std::optional<std::string> key;
  };
  // Leading "./" pairs go first and slashes after them, without a second round: "././a" and ".//a"
  // give "a", but "/./a" gives "./a". A ":" makes "C:alpha" a scheme and so no note, yet
  // "1a:b.md", ":x.md" and "x/:y.md" remain names, because what precedes their ":" does not start
  // with a letter or holds a slash.
  const Case cases[] = {
      {"Alpha.md", "alpha"},
      {"./alpha.md", "alpha"},
      {"/ALPHA.md", "alpha"},
      {"alpha", "alpha"},
      {"alpha.md#intro", "alpha"},
      {"alpha.md?v=2", "alpha"},
      {"folder%2Falpha.md", "folder/alpha"},
      {"My%20Note.md", "my note"},
      {"%e4%b8%ad.md", "\xe4\xb8\xad"},
      {"\xc3\x9c"
       "ber.MD",
       "\xc3\xbc"
       "ber"},
      {"note.md \"Title\"", "note"},
      // A destination in angle brackets is read whole, blanks and all.
      {"<my note.md>", "my note"},
      {"<alpha.md>", "alpha"},
      {"<Work/x y.md> \"Title\"", "work/x y"},
      {"<a (b).md>", "a (b)"},
      {"<a%20b.md#x y>", "a b"},
      {"<my note.md>x", "my"},  // text right after ">": no destination in brackets
      {"<<my note.md>", "my"},  // a "<" inside: not in brackets, read as before
      {"<my note.md", "my"},    // never closed
      {"<>", std::nullopt},
      {"././a", "a"},
      {".//a", "a"},
      {"/./a", "./a"},
      {"../x.md", "../x"},
      {"a%23b.md", "a#b"},
      {"x/:y.md", "x/:y"},
      {":x.md", ":x"},
      {"1a:b.md", "1a:b"},
      {"a%+Ab", "a\nb"},
      {"x%4", "x%4"},
      {".md", ""},
      // Not links to notes.
      {"note:alpha", std::nullopt},
      {"mailto:someone", std::nullopt},
      {"https://example.com/a.md", std::nullopt},
      {"C:alpha", std::nullopt},
      {"#alpha", std::nullopt},
      {"<#alpha>", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"/", std::nullopt},
      {"./", std::nullopt},
      {"?q=1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(backlinks::href_to_rel(c.href), c.key) << c.href;
}

// An href runs from "](" to the ")" that balances it. In "[x](a(b).md)" the depth goes 1, 2, 1, 0,
// so the inner pair belongs to the href. In "(y [c](z)" it goes 1, 2, 1 and the line ends, so
// neither y nor z is reported. A "[" before the "](" is not required.
TEST(BacklinksMarkdownHrefs, FindsEveryClosedHref) {
  struct Case {
    std::string line;
    std::vector<std::string_view> hrefs;
  };
  const Case cases[] = {
      {"[x](a(b).md)", {"a(b).md"}},
      {"[x](a(b.md", {}},
      {"[a](x) and [b](y)", {"x", "y"}},
      {"[a](x) [b](y [c](z)", {"x"}},  // the unclosed "(" swallows the rest
      {"![img](alpha.md)", {"alpha.md"}},
      {"word](x.md)", {"x.md"}},
      {"[x] (alpha.md)", {}},
      {"[a](  spaced.md  )", {"spaced.md"}},
      {"[a](", {}},
      {"[a](x) [b](", {"x"}},
      {"[a]()", {""}},
      // Parentheses inside angle brackets are text.
      {"[c](<a (b.md>) [d](e)", {"<a (b.md>", "e"}},
      {"[c](<a) b.md>)", {"<a) b.md>"}},
      {"[c]( <x y.md> \"t\")", {"<x y.md> \"t\""}},
      {"[c](<a (b.md>x)", {}},  // not a destination in brackets: "(" counts
      {"[c](<a (b.md)", {}},
      {"no links here", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(backlinks::markdown_hrefs(c.line), c.hrefs) << c.line;

  // The untrimmed spans point into the line.
  const std::string line = "see [a]( x.md ) now";
  // Offsets count bytes and the end is exclusive: start is 8, just past the "(", and end is 14,
  // the ")" itself, which leaves the six bytes " x.md " with their blanks.
  const auto spans = backlinks::markdown_href_spans(line);
  // ASSERT rather than EXPECT, because the next line reads spans[0], which does not exist in an
  // empty vector.
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(line.substr(spans[0].start, spans[0].end - spans[0].start), " x.md ");
}

// An escape that cannot be read stays as text. A plus sign may stand in for the first digit, so
// "%+A" is the byte 0x0A, but a minus may not. Decoding works on bytes, and the result is made
// valid UTF-8 afterwards: the lone byte 0xFF turns into U+FFFD, three bytes long.
TEST(BacklinksPercentDecode, DecodesBytesAndKeepsTheRest) {
  const std::pair<std::string, std::string> cases[] = {
      {"%2F", "/"},
      {"%e4%b8%ad", "\xe4\xb8\xad"},
      {"%41%42c", "ABc"},
      {"%zz", "%zz"},
      {"%4", "%4"},
      {"100%", "100%"},
      {"%+A", "\n"},
      {"%-A", "%-A"},
      {"%ff", "\xef\xbf\xbd"},
      {"plain", "plain"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(backlinks::percent_decode(in), out) << in;
}

// The extension is taken off once, so "a.md.md" keeps a ".md" and its key differs from that of
// "a.md". link_key adds lower-casing to this, and base_key keeps what follows the last slash, or
// the whole key when there is none.
TEST(BacklinksStripMd, RemovesOnlyAFinalMdInAnyCase) {
  EXPECT_EQ(backlinks::strip_md("a.md"), "a");
  EXPECT_EQ(backlinks::strip_md("a.MD"), "a");
  EXPECT_EQ(backlinks::strip_md("a.mD"), "a");
  EXPECT_EQ(backlinks::strip_md("a.md.md"), "a.md");
  EXPECT_EQ(backlinks::strip_md("a.mdx"), "a.mdx");
  EXPECT_EQ(backlinks::strip_md("md"), "md");
  EXPECT_EQ(backlinks::strip_md(".md"), "");
  EXPECT_EQ(backlinks::link_key("Projects/Alpha.MD"), "projects/alpha");
  EXPECT_EQ(backlinks::base_key("projects/alpha"), "alpha");
  EXPECT_EQ(backlinks::base_key("alpha"), "alpha");
}

// Markers and blanks are stripped from the front in any mix, so "> - **" goes as one run while the
// closing "**" after Note stays. A line made of nothing else becomes an empty snippet. Blanks
// include Unicode ones such as U+3000.
TEST(BacklinksSnippet, StripsMarkersAndCapsLength) {
  const std::pair<std::string, std::string> cases[] = {
      {"> - **Note** text", "Note** text"},
      {"## Plan", "Plan"},
      {"- [ ] call", "[ ] call"},
      {"   plain words \t", "plain words"},
      {"#-*> >", ""},
      {"\xe3\x80\x80 ideographic space", "ideographic space"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(backlinks::snippet(in), out) << in;

  // Exactly 1000 characters is still within the cap and gets no ellipsis; the ellipsis comes on
  // top of the 1000 that are kept.
  EXPECT_EQ(backlinks::snippet(std::string(1000, 'a')), std::string(1000, 'a'));
  EXPECT_EQ(backlinks::snippet(std::string(1500, 'a')), std::string(1000, 'a') + "\u2026");
  // Characters, not bytes: a multi-byte character is never cut in half.
  std::string accents;
  // 1001 two-byte characters make 2002 bytes. Keeping 1000 characters means keeping 2000 bytes,
  // hence the substr below.
  for (int i = 0; i < 1001; ++i) accents += "\xc3\xa9";
  EXPECT_EQ(backlinks::snippet(accents), accents.substr(0, 2000) + "\u2026");
}

// The alias is cut at "|" before the blanks are trimmed, so " Alpha | see here " leaves "alpha".
// Because "#" stays in the target, "alpha#intro" equals no key of the note Alpha, and such a link
// is not a backlink to it.
TEST(BacklinksWikiTarget, TrimsCutsAliasKeepsHash) {
  EXPECT_EQ(backlinks::wiki_target(" Alpha | see here "), "alpha");
  EXPECT_EQ(backlinks::wiki_target("alpha.md"), "alpha");
  EXPECT_EQ(backlinks::wiki_target("Alpha#Intro"), "alpha#intro");
  EXPECT_EQ(backlinks::wiki_target("Ideas/Alpha"), "ideas/alpha");

  // The search resumes right after an opener, not after its "]]", so nested openers give spans
  // that share one end. The opener at 0 gives "[[a" and the one at 2 gives "a"; the overlapping
  // pair at 1 is not tried, and "[[open" has no end.
  const std::string line = "[[[[a]] [[b|c]] [[open";
  std::vector<std::string> inner;
  for (const auto& s : backlinks::wiki_inner_spans(line)) inner.push_back(line.substr(s.start, s.end - s.start));
  EXPECT_EQ(inner, (std::vector<std::string>{"[[a", "a", "b|c"}));
}

// A Markdown href has to equal the full key, while a wiki target may equal either the key or the
// base name. That is why "[[Alpha]]" reaches both notes but "[a](alpha.md)" reaches just the one
// at the top.
TEST(BacklinksLineLinks, MarkdownByFullKeyWikiByKeyOrBase) {
  struct Case {
    std::string line;
    bool top;    // links to Alpha.md
    bool ideas;  // links to ideas/Alpha.md
  };
  const Case cases[] = {
      {"[[Alpha]]", true, true},
      {"[[alpha.md]]", true, true},
      {"[[ Alpha | see here ]]", true, true},
      {"[[Alpha#Intro]]", false, false},
      {"[[ideas/Alpha]]", false, true},
      {"[[Alpha", false, false},
      {"[[x [[Alpha]]", true, true},
      {"[a](alpha.md)", true, false},
      {"[a](ideas/alpha.md)", false, true},
      {"[a](ideas%2FAlpha.md#top)", false, true},
      {"![i](Alpha.md)", true, false},
      {"[a] (alpha.md)", false, false},
      {"[a](note:alpha)", false, false},
      {"[a](../alpha.md)", false, false},
      {"plain Alpha", false, false},
  };
  // Both notes have the base name "alpha", so the two calls differ in the full key alone.
  for (const auto& c : cases) {
    EXPECT_EQ(backlinks::line_links(c.line, "alpha", "alpha"), c.top) << c.line;
    EXPECT_EQ(backlinks::line_links(c.line, "ideas/alpha", "alpha"), c.ideas) << c.line;
  }
}

// Several notes are there to be left out: Alpha.md links to itself, Upper.MD lacks the exact ".md"
// ending, .hidden is a dot folder, Bad.md is not valid UTF-8, and the targets in Other.md come to
// "beta", "alpha.md" and "alpha#intro".
TEST(Backlinks, ListsLinkingNotesWithCountsAndSnippets) {
  TempVault v;
  v.note("Alpha.md", "I link to myself: [[Alpha]]\n");
  v.note("Busy.md",
         "# [[Alpha]] first\n"
         "two [x](alpha.md) and [[Alpha]] again\n"
         "no link\r\n"
         "- three [[alpha|a]]\r\n"
         "four ![i](./Alpha.md)\n");
  // The link lies past the 1000 characters a snippet keeps, so the note is counted although its
  // snippet does not show the link.
  v.note("Long.md", std::string(1500, 'x') + " [[Alpha]]");
  v.note("Other.md", "[[Beta]] [x](alpha.md.md) [[Alpha#Intro]]\n");
  v.note("Upper.MD", "[[Alpha]]\n");
  v.note(".hidden/h.md", "[[Alpha]]\n");
  v.note("Bad.md", "[[Alpha]] \xff\xfe\n");

  auto r = backlinks::backlinks(v.root(), "Alpha.md");
  ASSERT_TRUE(r) << r.error().message();
  ASSERT_EQ(rels(*r), (std::vector<std::string>{"Busy.md", "Long.md"}));

  const auto& busy = (*r)[0];
  EXPECT_EQ(busy.title, "Busy");
  // Counts lines that link, not links: Busy.md has five links on four lines, the second line
  // holding two.
  EXPECT_EQ(busy.count, 4u);
  // Three snippets are kept although four lines link, so the "four" line is counted but not shown.
  // The "\r" of the line ending is gone too.
  EXPECT_EQ(busy.snippets, (std::vector<std::string>{"[[Alpha]] first", "two [x](alpha.md) and [[Alpha]] again",
                                                     "three [[alpha|a]]"}));

  const auto& lng = (*r)[1];
  EXPECT_EQ(lng.count, 1u);
  EXPECT_EQ(lng.snippets, std::vector<std::string>{std::string(1000, 'x') + "\u2026"});
}

// Names compared after percent decoding and full lower-casing, whatever
// came before them on the line: a longer decoded href first, an href too
// long for the room a thread keeps, a link split by the end of the text.
TEST(Backlinks, PercentEncodedAndCaseFoldedNamesInEveryNote) {
  TempVault v;
  v.note("\u00c4pfel Kuchen.md", "");
  v.note("enc.md", "[x](%C3%84PFEL%20kuchen.md)\n");
  v.note("low.md", "[[\u00e4pfel kuchen]]\n");
  v.note("upper.md", "see [[\u00c4PFEL KUCHEN.MD|here]]");  // no newline at the end
  v.note("start.md", "](x)[[\u00c4pfel Kuchen]]");          // a mark at the first byte
  v.note("after.md", "[a](%C3%84pfel%20Kuchen%20und%20Sahne%20mit%20mehr.md) [b](%C3%84pfel%20Kuchen.md)\n");
  v.note("huge.md", "[a](" + std::string(10000, 'z') + "%20.md) [b](./%C3%84pfel%20Kuchen.md)\n");
  v.note("cut.md", "[[\u00c4pfel Kuchen]");  // no closing "]]"
  // Three near misses: two targets that are the start of the wanted name, and one whose ".mdx" is
  // not removed and so stays in the key.
  v.note("other.md", "[x](%C3%84pfel.md) [[\u00c4pfel]] [x](%C3%84pfel%20Kuchen.mdx)\n");
  v.note("bad-only.md", "no link \xff\n");
  auto r = backlinks::backlinks(v.root(), "\u00c4pfel Kuchen.md");
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(rels(*r), (std::vector<std::string>{"after.md", "enc.md", "huge.md", "low.md", "start.md", "upper.md"}));
  for (const auto& b : *r) EXPECT_EQ(b.count, 1u) << b.rel;
}

// The answer's text written straight out is the documents' own dump.
TEST(Backlinks, JsonTextSameBytesAsTheDocuments) {
  const std::vector<backlinks::Backlink> none;
  // Covers what needs escaping (quotes, backslash, tab, a control byte), text outside ASCII, an
  // empty snippet list and a zero count.
  const std::vector<backlinks::Backlink> some{
      {"a/\"Q\"\\b.md", "\"Q\"\\b", {"tab\there", "\x01 [[Alpha]]\u2026"}, 12},
      {"日本/語.md", "語", {}, 0},
  };
  // Long enough to be written in several pieces, one of them short.
  std::vector<backlinks::Backlink> built;
  for (int i = 0; i < 1000; ++i)
    built.push_back({"n" + std::to_string(i) + ".md", "n\"" + std::to_string(i), {"s\\", "\u00e4 [[x]]"}, 1u + i});
  // The list must be const like the other two: the braced list in the loop below needs pointers of
  // one single type.
  const std::vector<backlinks::Backlink> many = std::move(built);
  for (const auto* list : {&none, &some, &many})
    EXPECT_EQ(backlinks::to_json_text(*list), nlohmann::ordered_json(*list).dump());
}

// For ideas/Alpha.md the base "alpha" matches a.md and the full key matches b.md. The same bare
// link in a.md also counts for work/Alpha.md, so one link can be a backlink of several notes.
TEST(Backlinks, BareWikiLinksReachNotesInAnyFolder) {
  TempVault v;
  v.note("ideas/Alpha.md", "");
  v.note("work/Alpha.md", "");
  v.note("a.md", "[[Alpha]]\n");
  v.note("b.md", "[[ideas/Alpha]]\n");
  v.note("c.md", "[x](Alpha.md)\n");  // a Markdown link reads from the top of the notes folder
  auto r = backlinks::backlinks(v.root(), "ideas/Alpha.md");
  ASSERT_TRUE(r);
  EXPECT_EQ(rels(*r), (std::vector<std::string>{"a.md", "b.md"}));
  auto w = backlinks::backlinks(v.root(), "work/Alpha.md");
  ASSERT_TRUE(w);
  EXPECT_EQ(rels(*w), (std::vector<std::string>{"a.md"}));
}

// The title is the file name without its folder, so "a/c.md" sorts under "c" and comes last
// although its path starts with "a".
TEST(Backlinks, SortsByLowerCasedTitleKeepingWalkOrderForTies) {
  TempVault v;
  v.note("z/b.md", "[[Target]]\n");
  v.note("B.md", "[[Target]]\n");
  v.note("a/c.md", "[[Target]]\n");
  v.note("A.md", "[[Target]]\n");
  auto r = backlinks::backlinks(v.root(), "Target.md");
  ASSERT_TRUE(r);
  // Ties keep the walk's order (names by bytes: "B.md" before "z").
  EXPECT_EQ(rels(*r), (std::vector<std::string>{"A.md", "B.md", "z/b.md", "a/c.md"}));
}

// Titles that differ only past their first eight bytes, or end inside them,
// or begin with a character that lowers to other bytes.
TEST(Backlinks, SortsTitlesThatShareTheirFirstBytes) {
  TempVault v;
  for (const char* name : {"Project plan b.md", "project plan a.md", "Pro.md", "Project.md", "project plan.md",
                           "Ärger.md", "ä.md", "Zed.md", "x/PROJECT PLAN A.md"})
    v.note(name, "[[Target]]\n");
  auto r = backlinks::backlinks(v.root(), "Target.md");
  ASSERT_TRUE(r);
  // A title that is the start of another comes first, as "Pro" before "Project". The two "project
  // plan a" titles tie and keep walk order. Lower-cased "ä" begins with the byte 0xC3, which is
  // above "z", so both such titles follow "Zed".
  EXPECT_EQ(rels(*r),
            (std::vector<std::string>{"Pro.md", "Project.md", "project plan.md", "project plan a.md",
                                      "x/PROJECT PLAN A.md", "Project plan b.md", "Zed.md", "ä.md", "Ärger.md"}));
}

// The entries written on the pool, joined, are the list's own text, in the
// same order, for a vault with enough linking notes to fill many batches.
TEST(Backlinks, JsonEntriesJoinToTheListsText) {
  TempVault v;
  // For i = 10 the name is n10/y10 "q".md and the note links, since 10 is not a multiple of 4. In
  // all 225 of the 300 notes link, and the quotes in some names make the writer escape them.
  for (int i = 0; i < 300; ++i) {
    std::string name(i % 3 ? "n" : "N");
    name += std::to_string(i % 37);
    name += i % 2 ? "/x" : "/y";
    name += std::to_string(i);
    if (i % 5 == 0) name += " \"q\"";
    name += ".md";
    v.note(name, i % 4 ? "[[Target]] and [t](../Target.md)\n[[target|t]]\n" : "no link\n");
  }
  const auto list = backlinks::backlinks(v.root(), "Target.md");
  const auto texts = backlinks::backlinks_json(v.root(), "Target.md");
  ASSERT_TRUE(list);
  ASSERT_TRUE(texts);
  // Equal sizes are settled before the texts are joined, so a missing entry shows up as a count
  // rather than as a long text difference.
  ASSERT_EQ(texts->size(), list->size());
  std::string joined = "[";
  for (std::size_t i = 0; i < texts->size(); ++i) {
    if (i > 0) joined += ',';
    joined += (*texts)[i];
  }
  joined += "]";
  EXPECT_EQ(joined, backlinks::to_json_text(*list));
}

// The target is a name to look for and its file need not exist, so links to Ghost.md are found
// before anyone writes that note. A removed notes folder gives an empty list, not an error.
TEST(Backlinks, MissingTargetAndMissingNotesFolder) {
  TempVault v;
  v.note("a.md", "[[Ghost]]\n");
  auto r = backlinks::backlinks(v.root(), "Ghost.md");
  ASSERT_TRUE(r);
  EXPECT_EQ(rels(*r), std::vector<std::string>{"a.md"});

  auto none = backlinks::backlinks(v.root(), "Nobody.md");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());

  fs::remove_all(v.notes());
  auto empty = backlinks::backlinks(v.root(), "Ghost.md");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(Backlinks, FifoAndLinkLoopsDoNotHang) {
  TempVault v;
  v.note("a.md", "[[T]]\n");
  // Opening a FIFO for reading normally blocks until a writer appears. No writer comes here, so a
  // walk that opened pipe.md just because of its name would hang.
  ASSERT_EQ(::mkfifo((v.notes() / "pipe.md").c_str(), 0644), 0);
  fs::create_directories(v.notes() / "sub");
  // The link leads back to the notes folder. Following it would find a.md again as sub/loop/a.md,
  // and again one level deeper.
  fs::create_directory_symlink(v.notes(), v.notes() / "sub" / "loop");
  auto r = backlinks::backlinks(v.root(), "T.md");
  ASSERT_TRUE(r);
  EXPECT_EQ(rels(*r), std::vector<std::string>{"a.md"});
}

// walk takes the key and base name already lower-cased and adds to the caller's vector. Names are
// visited in byte order rather than in the order of writing, and rels still start at the notes
// folder, "in/a.md", not at the folder walked.
TEST(Backlinks, WalkAppendsOneFolderInWalkOrder) {
  TempVault v;
  v.note("in/b.md", "[[T]]\n");
  v.note("in/a.md", "[[T]]\n");
  v.note("out.md", "[[T]]\n");
  std::vector<backlinks::Backlink> out;
  ASSERT_TRUE(backlinks::walk(v.root(), v.notes() / "in", "t", "t", out));
  EXPECT_EQ(rels(out), (std::vector<std::string>{"in/a.md", "in/b.md"}));
  EXPECT_FALSE(backlinks::walk(v.root(), v.root() / ".vaskel", "t", "t", out));
}

// ordered_json keeps the order in which the conversion adds the keys, while plain json sorts them
// by name, so "count" is last in one text and first in the other.
TEST(BacklinksJson, KeysInDeclaredOrderOrSorted) {
  const backlinks::Backlink b{"a/B.md", "B", {"one"}, 2};
  nlohmann::ordered_json o = b;
  EXPECT_EQ(o.dump(), R"({"rel":"a/B.md","title":"B","snippets":["one"],"count":2})");
  nlohmann::json j = b;
  EXPECT_EQ(j.dump(), R"({"count":2,"rel":"a/B.md","snippets":["one"],"title":"B"})");
}
