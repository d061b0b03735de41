/*
 * Covers rewriting of links after a note or folder has moved, from the encoding and scanning
 * helpers, through rewrite_content on single strings, to rewrite_after_move on a vault on disk.
 * The string tests build a MatchCtx with note_move or folder_move and run before/after pairs
 * through check. The vault tests that expect edits first lay out the tree as it stands after the
 * move, because rewrite_after_move mends links and does not move the note itself. They then
 * compare the reported pairs and file list with the text read back from disk.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "links/backlinks.hpp"
#include "links/link_rewrite.hpp"
#include "links/rewrite_scan.hpp"
#include "support/permissions.hpp"
#include "support/tempdir.hpp"

using namespace vaskel;
using vaskel::testing::TempVault;
using vaskel::testing::Unwritable;
namespace fs = std::filesystem;

namespace {

struct Case {
  std::string before;
  std::string after;  // equal to before: no new text
};

// An unchanged case must give nullopt, not an equal string: rewrite_content can also return text
// identical to its input (see CaseOnlyRename), and that counts as an edit. The value_or fallback
// turns a missing result into a readable failure.
void check(const link_rewrite::MatchCtx& ctx, const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    const auto out = link_rewrite::rewrite_content(c.before, ctx);
    if (c.after == c.before) EXPECT_EQ(out, std::nullopt) << c.before;
    else EXPECT_EQ(out.value_or("<no edit>"), c.after) << c.before;
  }
}

}  // namespace

// Each byte outside the kept set becomes "%" and two upper-case hex digits, so the two bytes of
// one UTF-8 letter give two escapes. Parentheses are in the kept set, which is why an unbalanced
// one needs the extra care tested in UnbalancedParenthesesAreEncoded.
TEST(LinkRewriteEncode, EncodesBytesOutsideTheKeptSet) {
  EXPECT_EQ(link_rewrite::encode_component("Road map"), "Road%20map");
  EXPECT_EQ(link_rewrite::encode_component("\xc3\xa4"), "%C3%A4");
  EXPECT_EQ(link_rewrite::encode_component("AZaz09!'()*-._~"), "AZaz09!'()*-._~");
  EXPECT_EQ(link_rewrite::encode_component("a#b?c%d[e]"), "a%23b%3Fc%25d%5Be%5D");
  // The slash between components stays a slash, while the blank inside each component is encoded.
  EXPECT_EQ(link_rewrite::rel_to_href("a b/c d.md"), "a%20b/c%20d.md");
  EXPECT_EQ(link_rewrite::rel_to_href(""), "");
}

TEST(LinkRewriteScan, FrontMatterEnds) {
  // The result is the byte offset just past the closing line and its newline: 4 + 5 + 4 = 13,
  // where "body" starts. Zero means there is no front matter.
  EXPECT_EQ(link_rewrite::scan::front_matter_end("---\na: 1\n---\nbody"), 13u);
  // Blanks and a carriage return after the dashes are allowed and counted: 7 + 5 + 5 = 17.
  EXPECT_EQ(link_rewrite::scan::front_matter_end("--- \t\r\na: 1\n---\r\nbody"), 17u);
  EXPECT_EQ(link_rewrite::scan::front_matter_end("---\n---\nbody"), 0u);  // the second line never closes
  EXPECT_EQ(link_rewrite::scan::front_matter_end("---\n---\n---\nbody"), 12u);
  // A closing line without a newline still closes, so the offset is the length of the text, 4 + 2
  // + 3 = 9.
  EXPECT_EQ(link_rewrite::scan::front_matter_end("---\na\n---"), 9u);
  EXPECT_EQ(link_rewrite::scan::front_matter_end("---\nnever closed"), 0u);
  EXPECT_EQ(link_rewrite::scan::front_matter_end("text\n---\n---\n"), 0u);
}

TEST(LinkRewriteContent, NoteMovedToAnotherFolder) {
  // The set holds the lower-cased names, without folder or ending, that notes answer to after the
  // move. The old note lay at the root, so its full key is just "plan"; [[Plan]] therefore follows
  // it by full key even though the name itself stays in use.
  const auto ctx = link_rewrite::note_move("Plan.md", "archive/Plan.md", {"plan"});
  // Only the path is replaced: a leading "./" or "/", angle brackets, anchor, alias and title
  // survive, while blanks around the target go. Markdown links gain ".md" and wiki links lose it.
  // A blank before "#" stays part of the wiki target, so "Plan #goals" does not match. Front
  // matter is left alone, but fenced code is rewritten like other text.
  check(ctx,
        {
            {"[p](Plan.md)", "[p](archive/Plan.md)"},
            {"[p](./plan.md#goals)", "[p](./archive/Plan.md#goals)"},
            {"[p](/Plan)", "[p](/archive/Plan.md)"},
            {"[p]( Plan.md )", "[p](archive/Plan.md)"},
            {"[p](<Plan.md>)", "[p](<archive/Plan.md>)"},
            {"[p](<./Plan.md#goals> \"t\")", "[p](<./archive/Plan.md#goals> \"t\")"},
            {"[p](Plan.md \"The plan\")", "[p](archive/Plan.md \"The plan\")"},
            {"[[Plan]]", "[[archive/Plan]]"},
            {"[[plan.md|the plan]]", "[[archive/Plan|the plan]]"},
            {"[[ Plan#goals | see ]]", "[[archive/Plan#goals| see ]]"},
            {"[[Plan #goals]]", "[[Plan #goals]]"},
            {"[x](note:Plan) [y](#Plan) [z](https://x/Plan.md)", "[x](note:Plan) [y](#Plan) [z](https://x/Plan.md)"},
            {"[x](Other.md) [[Plans]]", "[x](Other.md) [[Plans]]"},
            {"[a](x(y) then [p](Plan.md)", "[a](x(y) then [p](Plan.md)"},  // unclosed "(" ends the line
            {"[a](x(y)\n[p](Plan.md)\n", "[a](x(y)\n[p](archive/Plan.md)\n"},
            {"[[open\n[[Plan]]\n", "[[open\n[[archive/Plan]]\n"},
            {"---\nsee [[Plan]]\n---\n[[Plan]]\n", "---\nsee [[Plan]]\n---\n[[archive/Plan]]\n"},
            {"```\n[[Plan]]\n```\n", "```\n[[archive/Plan]]\n```\n"},
            {"a [[Plan]] b [p](Plan.md) c\r\n", "a [[archive/Plan]] b [p](archive/Plan.md) c\r\n"},
        });
}

TEST(LinkRewriteContent, BareNamesFollowOnlyAChangedUniqueName) {
  // The name stays the same: bare links keep answering to it.
  const auto moved = link_rewrite::note_move("ideas/Plan.md", "archive/Plan.md", {"plan"});
  // The moved note itself keeps "plan" in the set, so the bare name is not free to change.
  EXPECT_FALSE(moved.bare);
  check(moved, {{"[[ideas/Plan]]", "[[archive/Plan]]"}, {"[[Plan]]", "[[Plan]]"}});

  // No note answers to "plan" any more, so a bare [[Plan]] follows and takes the new bare name
  // without a folder. The same blank is written as it is in a wiki link and as "%20" in an href.
  const auto renamed = link_rewrite::note_move("ideas/Plan.md", "ideas/Road map.md", {"road map"});
  check(renamed, {
                     {"[[Plan#Q3|see]]", "[[Road map#Q3|see]]"},
                     {"[[ideas/plan]]", "[[ideas/Road map]]"},
                     {"[x](ideas/Plan.md?v=1)", "[x](ideas/Road%20map.md?v=1)"},
                     {"[x](Plan.md)", "[x](Plan.md)"},  // Markdown links use the full key only
                 });

  // Another note still answers to the old name.
  const auto shared = link_rewrite::note_move("ideas/Plan.md", "ideas/Road map.md", {"road map", "plan"});
  EXPECT_FALSE(shared.bare);
  check(shared, {{"[[Plan#Q3|see]]", "[[Plan#Q3|see]]"}, {"[[ideas/Plan]]", "[[ideas/Road map]]"}});
}

TEST(LinkRewriteContent, CaseOnlyRename) {
  const auto ctx = link_rewrite::note_move("Plan.md", "plan.md", {"plan"});
  // Keys are compared in lower case, so both spellings point at the old note. A Markdown link
  // whose new text equals the old one gives no edit.
  check(ctx, {
                 {"[x](Plan.md)", "[x](plan.md)"},
                 {"[x](plan.md)", "[x](plan.md)"},
                 {"[[Plan]]", "[[plan]]"},
             });
  // A wiki link that already reads as the new target still counts as an
  // edit, so the note is written (and listed) unchanged.
  EXPECT_EQ(link_rewrite::rewrite_content("[[plan]]", ctx), "[[plan]]");
}

TEST(LinkRewriteContent, FolderMoved) {
  const auto ctx = link_rewrite::folder_move("Work", "Jobs");
  // A match needs the folder's name followed by a slash, so "Work" alone and "Workshop/x.md" stay.
  // The rest of the path is kept as written, including its escapes and letter case; only a wiki
  // target drops its ".md".
  check(ctx, {
                 {"[a](work/a%20b.md)", "[a](Jobs/a%20b.md)"},
                 {"[a](./Work/Sub/x.md#top)", "[a](./Jobs/Sub/x.md#top)"},
                 {"[a](Work)", "[a](Work)"},
                 {"[a](Workshop/x.md)", "[a](Workshop/x.md)"},
                 {"[[Work/Sub/Note]]", "[[Jobs/Sub/Note]]"},
                 {"[[work/Note.md#h|alias]]", "[[Jobs/Note#h|alias]]"},
                 {"[[Note]]", "[[Note]]"},
                 // A Markdown link written inside a wiki target: the two
                 // edits overlap, and only the Markdown one is applied.
                 {"[[Work/a](Work/b)]]", "[[Work/a](Jobs/b)]]"},
             });
  // Lower-casing that changes a name's length must not shift the cut.
  const auto dotted = link_rewrite::folder_move("\xc4\xb0stanbul", "City");
  // The first letter takes two bytes as written and three when lower-cased, so the folder name
  // grows from 9 bytes to 10. A cut measured on the lower-cased form would also remove the "N" of
  // "Note".
  check(dotted, {{"[[\xc4\xb0stanbul/Note]]", "[[City/Note]]"}});
}

TEST(LinkRewriteContent, UnbalancedParenthesesAreEncoded) {
  const auto ctx = link_rewrite::note_move("Plan.md", "Plan) draft.md", {"plan) draft"});
  const auto out = link_rewrite::rewrite_content("[p](Plan.md) end", ctx);
  ASSERT_TRUE(out);
  // A bare ")" would close the destination early and leave the link pointing at "Plan", so it is
  // written as "%29".
  EXPECT_EQ(*out, "[p](Plan%29%20draft.md) end");
  // The rewritten link still reads as a link to the note.
  EXPECT_TRUE(backlinks::line_links(*out, "plan) draft", "plan) draft"));
  // Balanced parentheses can stay, since the destination ends only at the ")" that matches its
  // opening one.
  const auto balanced = link_rewrite::note_move("Plan.md", "Plan (draft).md", {});
  EXPECT_EQ(link_rewrite::rewrite_content("[p](Plan.md)", balanced), "[p](Plan%20(draft).md)");
}

TEST(LinkRewriteContent, ATargetEndingInABracketKeepsItsEnding) {
  // "[[Draft]]]" would read back as "Draft" followed by a stray bracket.
  const auto ctx = link_rewrite::note_move("Plan.md", "Draft].md", {"draft]"});
  // Wiki links otherwise drop ".md", but here it separates the name's own bracket from the closing
  // pair. It is kept before an alias too, while an anchor already stands between them and lets the
  // ending go.
  check(ctx, {
                 {"[[Plan]]", "[[Draft].md]]"},
                 {"[[Plan|see]]", "[[Draft].md|see]]"},
                 {"[[Plan#goals]]", "[[Draft]#goals]]"},
             });
  const auto out = link_rewrite::rewrite_content("[[Plan]]", ctx);
  ASSERT_TRUE(out);
  EXPECT_TRUE(backlinks::line_links(*out, "draft]", "draft]"));
}

TEST(LinkRewriteAfterMove, RewritesNotesAndReportsThePair) {
  TempVault v;
  // The moved note is already at its new path and is searched like the others, so a link to itself
  // is mended and the note is listed.
  v.note("archive/Plan.md", "self: [[Plan]]\n");
  v.note("b.md", "[p](Plan.md) and [[Plan]]\n");
  v.note("a.md", "[[plan.md|the plan]]\n");
  v.note("Upper.MD", "[[Plan]]\n");
  v.note("none.md", "[[Other]]\n");
  // Text that is not valid UTF-8 stays byte for byte as it was and is not listed, although it
  // holds a matching link.
  v.note("bad.md", "[[Plan]] \xff\n");
  // A note below a folder whose name starts with a dot is neither rewritten nor listed.
  v.note(".hidden/h.md", "[[Plan]]\n");

  auto r = link_rewrite::rewrite_after_move(v.root(), "Plan.md", "archive/Plan.md");
  ASSERT_TRUE(r) << r.error().message();
  // Moving a single note reports exactly one pair, however many notes link to it.
  EXPECT_EQ(r->rewrites, (std::vector<link_rewrite::LinkRewrite>{{"Plan.md", "archive/Plan.md"}}));
  // Any letter case of ".md" is rewritten; rels in byte order.
  EXPECT_EQ(r->files, (std::vector<std::string>{"Upper.MD", "a.md", "archive/Plan.md", "b.md"}));
  EXPECT_EQ(v.note_text("b.md"), "[p](archive/Plan.md) and [[archive/Plan]]\n");
  EXPECT_EQ(v.note_text("a.md"), "[[archive/Plan|the plan]]\n");
  EXPECT_EQ(v.note_text("archive/Plan.md"), "self: [[archive/Plan]]\n");
  EXPECT_EQ(v.note_text("none.md"), "[[Other]]\n");
  EXPECT_EQ(v.note_text("bad.md"), "[[Plan]] \xff\n");
  EXPECT_EQ(v.note_text(".hidden/h.md"), "[[Plan]]\n");
}

// A bare "[[Old]]" follows the renamed note only while no other note still
// answers to "Old"; that note may come anywhere in the walk, and nothing the
// rewriting wrote meanwhile is left behind.
TEST(LinkRewriteAfterMove, BareNamesStayWhenAnotherNoteKeepsTheOldName) {
  for (const bool other : {false, true}) {
    SCOPED_TRACE(other ? "another Old.md" : "no other Old.md");
    TempVault v;
    v.note("a/New.md", "");
    // This note shares only its name with the old one, so it must hold back [[Old]] but not
    // [[a/Old]], which names the old path in full.
    if (other) v.note("zz/deep/Old.md", "");
    for (int i = 0; i < 80; ++i)
      v.note("m" + std::to_string(i % 5) + "/n" + std::to_string(i) + ".md", "[[Old]] [[a/Old]]\n");
    auto r = link_rewrite::rewrite_after_move(v.root(), "a/Old.md", "a/New.md");
    ASSERT_TRUE(r) << r.error().message();
    // The count is the same in both rounds because [[a/Old]] changes in each note even where
    // [[Old]] must stay.
    EXPECT_EQ(r->files.size(), 80u);
    EXPECT_EQ(v.note_text("m0/n0.md"), other ? "[[Old]] [[a/New]]\n" : "[[New]] [[a/New]]\n");
    EXPECT_EQ(v.note_text("m4/n79.md"), other ? "[[Old]] [[a/New]]\n" : "[[New]] [[a/New]]\n");
    std::size_t files = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(v.notes()))
      if (e.is_regular_file()) ++files;
    // The 80 linking notes and a/New.md make 81, and the other Old.md makes 82; a leftover
    // temporary file would raise the count.
    EXPECT_EQ(files, other ? 82u : 81u) << "no temporary file is left";
  }
}

TEST(LinkRewriteAfterMove, SameNameDoesNothing) {
  TempVault v;
  v.note("Plan.md", "[[Plan]]\n");
  // Only the letter case of the ending differs, and that is no part of the name a link uses, so
  // there is no pair to report and nothing to write.
  auto r = link_rewrite::rewrite_after_move(v.root(), "Plan.md", "Plan.MD");
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->rewrites.empty());
  EXPECT_TRUE(r->files.empty());
  EXPECT_EQ(v.note_text("Plan.md"), "[[Plan]]\n");
}

TEST(LinkRewriteAfterMove, FolderPairsListEveryNoteSortedByOldRel) {
  TempVault v;
  v.note("Jobs/b.md", "");
  v.note("Jobs/A.md", "");
  v.note("Jobs/Sub/Note.md", "");
  v.note("Jobs/pic.png", "");
  // Nothing in Jobs is called "a b.md", yet the link changes: folder links are rewritten by their
  // prefix, without asking whether the target exists.
  v.note("index.md", "[a](work/a%20b.md) [[Work/Sub/Note]] [[Workshop/x]]\n");
  auto r = link_rewrite::rewrite_after_move(v.root(), "Work", "Jobs");
  ASSERT_TRUE(r) << r.error().message();
  // Old paths are built from the notes now under Jobs, so Jobs/Sub/Note.md gives Work/Sub/Note.md.
  // Notes without incoming links are paired too, the picture is not. Byte order puts "A" before
  // "Sub" before "b".
  EXPECT_EQ(r->rewrites, (std::vector<link_rewrite::LinkRewrite>{{"Work/A.md", "Jobs/A.md"},
                                                                 {"Work/Sub/Note.md", "Jobs/Sub/Note.md"},
                                                                 {"Work/b.md", "Jobs/b.md"}}));
  EXPECT_EQ(r->files, std::vector<std::string>{"index.md"});
  EXPECT_EQ(v.note_text("index.md"), "[a](Jobs/a%20b.md) [[Jobs/Sub/Note]] [[Workshop/x]]\n");
}

TEST(LinkRewriteAfterMove, AFolderNamedLikeANoteIsStillAFolder) {
  TempVault v;
  v.note("Crate/in.md", "");
  v.note("index.md", "[a](Box.md/in.md) [[Box]] [[Box.md/in]]\n");
  // The ".md" on the old path must not turn this into a note move. As a folder move it pairs the
  // note inside and leaves [[Box]], which would be the key of a note called Box.md.
  auto r = link_rewrite::rewrite_after_move(v.root(), "Box.md", "Crate");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->rewrites, (std::vector<link_rewrite::LinkRewrite>{{"Box.md/in.md", "Crate/in.md"}}));
  EXPECT_EQ(v.note_text("index.md"), "[a](Crate/in.md) [[Box]] [[Crate/in]]\n");
}

TEST(LinkRewriteAfterMove, ManyNotesAreAllRewrittenInRelOrder) {
  // More notes than one batch of the streaming pass.
  TempVault v;
  v.note("New.md", "");
  std::vector<std::string> want;
  // Every third note has a link, giving 100 edits among 300 notes, so the list must also leave out
  // the notes that were only read.
  for (int i = 0; i < 300; ++i) {
    const std::string rel = "n" + std::to_string(i) + ".md";
    v.note(rel, i % 3 == 0 ? "[[Old]]\n" : "nothing\n");
    if (i % 3 == 0) want.push_back(rel);
  }
  // The names were added in number order but are reported in byte order, where "n102.md" comes
  // before "n3.md".
  std::sort(want.begin(), want.end());
  auto r = link_rewrite::rewrite_after_move(v.root(), "Old.md", "New.md");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->files, want);
  EXPECT_EQ(v.note_text("n0.md"), "[[New]]\n");
  EXPECT_EQ(v.note_text("n297.md"), "[[New]]\n");
}

// The replaced notes are held open past the answer, to be let go on the
// pool: none stays open for good.
TEST(LinkRewriteAfterMove, ReplacedNotesAreLetGoAfterTheAnswer) {
  TempVault v;
  v.note("New.md", "");
  for (int i = 0; i < 100; ++i) v.note("f" + std::to_string(i % 7) + "/n" + std::to_string(i) + ".md", "[[Old]]\n");
  // The links in /proc/self/fd show resolved paths, so a temporary folder reached through a
  // symbolic link would not match the prefix without canonical.
  const std::string notes = std::filesystem::canonical(v.notes()).string();
  // Counts open descriptors on replaced notes. Linux adds " (deleted)" to the link text once a
  // file has lost its name, which happens to the old file when a new one takes its place.
  const auto held = [&] {
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
      // A descriptor can be closed between the listing and this read. With an error code the call
      // then gives an empty path, which is not counted, instead of throwing.
      std::error_code ec;
      const std::string to = std::filesystem::read_symlink(e.path(), ec).string();
      if (to.starts_with(notes) && to.ends_with(" (deleted)")) ++n;
    }
    return n;
  };
  auto r = link_rewrite::rewrite_after_move(v.root(), "Old.md", "New.md");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->files.size(), 100u);
  EXPECT_EQ(v.note_text("f3/n10.md"), "[[New]]\n");
  // The files are closed in the background, so the test polls every 10 ms, up to 3000 times or
  // about 30 seconds, and goes on as soon as none is held.
  for (int waited = 0; held() > 0 && waited < 3000; ++waited) ::usleep(10'000);
  EXPECT_EQ(held(), 0u);
}

TEST(LinkRewriteAfterMove, AFailedWriteStopsAtOnce) {
  TempVault v;
  v.note("New.md", "");
  v.note("a.md", "[[Old]]\n");
  v.note("b.md", "[[Old]]\n");
  v.note("c.md", "[[Old]]\n");
  Unwritable lock(v.notes() / "b.md");
  if (!lock.ok()) GTEST_SKIP() << "cannot make a file unwritable here";
  auto r = link_rewrite::rewrite_after_move(v.root(), "Old.md", "New.md");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), ErrorKind::io);
  // Notes are written in rel order and there is no rollback: the one before the failure keeps its
  // new text, and the ones from the failure on keep their old text.
  EXPECT_EQ(v.note_text("a.md"), "[[New]]\n");
  EXPECT_EQ(v.note_text("b.md"), "[[Old]]\n");
  EXPECT_EQ(v.note_text("c.md"), "[[Old]]\n");
}

TEST(LinkRewriteJson, PairKeysInOrder) {
  const link_rewrite::LinkRewrite r{"a.md", "b/a.md"};
  // ordered_json keeps the order in which the keys are added, while plain json sorts them; for
  // "from" and "to" both give the same text.
  nlohmann::ordered_json o = r;
  EXPECT_EQ(o.dump(), R"({"from":"a.md","to":"b/a.md"})");
  nlohmann::json j = r;
  EXPECT_EQ(j.dump(), R"({"from":"a.md","to":"b/a.md"})");
}
