// The link, search, tag and preview commands and the renaming, moving and
// deleting of entries as the front end reaches them: through the real
// dispatcher of a `vaskel-devhost run` child, on a small vault that uses the
// whole link grammar.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "support/devhost_answers.hpp"
#include "support/devhost_client.hpp"
#include "support/tempdir.hpp"

using json = nlohmann::ordered_json;
using vaskel::testing::app_error;
using vaskel::testing::DevHost;
using vaskel::testing::err;
using vaskel::testing::ok;
using vaskel::testing::TempDir;
using vaskel::testing::TempVault;
namespace fs = std::filesystem;

namespace {

// Reduces an answer to one field per entry and keeps the order, so comparisons also check the
// ranking.
std::vector<std::string> rels_of(const json& list, const char* key = "rel") {
  std::vector<std::string> out;
  for (const auto& e : list) out.push_back(e[key].get<std::string>());
  return out;
}

const char* const kPlan =
    "---\n"
    "tags: [Work, 'plan']\n"
    "links: [[Ideas]]\n"
    "---\n"
    "# Plan\n"
    "\n"
    "## Goals\n"
    "See [[Ideas]] and [alpha](Work/Alpha%20One.md#intro).\n"
    "- [ ] call Bob #todo\n";
const char* const kIdeas =
    "We talked about the plan today. Alpha One is big.\n"
    "Visit https://example.com/Plan for `Plan` notes.\n"
    "[site](https://example.com) and [[Plan#Goals|goals]]\n";
// Three ways back to Plan: a Markdown link with a title, a lower-case wiki link with an alias, and
// one inside a code span.
const char* const kAlpha =
    "# Alpha One\n"
    "Back to [Plan](Plan.md \"Title\") and [[plan.md|the plan]].\n"
    "Code `[[Plan]]` span.\n";
// Links to Alpha One by full wiki path and by an encoded, lower-case path with a query. The fenced
// line holds a link that counts as a backlink and a tag that does not count as a tag.
const char* const kBeta =
    "[[Work/Alpha One]] and [up](/work/alpha%20one.md?v=2)\n"
    "```\n"
    "[[Plan]] in fence #fenced\n"
    "```\n"
    "#beta\n";
// Two spellings of a link to Beta, then two forms that link to no note. "(#Plan)" still counts as
// a tag, and the second line has one whole word among three lookalikes.
const char* const kOther =
    "[b](./Work/Sub/Beta.md) [[work/sub/beta]] [n](note:Plan) [h](#Plan)\n"
    "Planning Plan_v2 plans, but the Plan stands.\n";

// Plan.md without its front matter, as note_heads is expected to return it. The first "# Plan" in
// the text is the heading, so the cut falls right behind the closing "---".
std::string plan_body() {
  const std::string plan = kPlan;
  return plan.substr(plan.find("# Plan"));
}

// For files outside the vault, such as those in the trash. A file that cannot be opened reads as
// empty, so a comparison fails instead of throwing.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The fixture: Markdown and wiki links with encoded paths, anchors, titles,
// schemes, code spans, a fence, front matter tags; besides the notes a
// hidden note, a text file, a FIFO named like a note and a folder link back
// to the notes folder, none of which may be listed or hang a walk.
struct Fixture {
  TempDir home;
  TempVault vault;
  // Tests that need just the five linked notes pass false and get a vault without the special
  // entries.
  explicit Fixture(bool oddities = true) {
    vault.note("Plan.md", kPlan);
    vault.note("Ideas.md", kIdeas);
    vault.note("Work/Alpha One.md", kAlpha);
    vault.note("Work/Sub/Beta.md", kBeta);
    vault.note("Other.md", kOther);
    if (!oddities) return;
    vault.note(".hidden.md", "[[Plan]] #hidden\n");
    vault.note("readme.txt", "[[Plan]] #text\n");
    // Opening a FIFO for reading blocks until a writer appears, so a command that read this one
    // would hang the test. EXPECT rather than ASSERT, because ASSERT returns and cannot be used in
    // a constructor.
    EXPECT_EQ(::mkfifo((vault.notes() / "pipe.md").c_str(), 0600), 0);
    // The target "." is resolved from the folder that holds the link, so self leads back to
    // Work/Sub and a walk that followed it would go round without end.
    fs::create_directory_symlink(".", vault.notes() / "Work/Sub/self");
  }
  // Gives the child its own home and data folder; the delete test looks for the trash below the
  // latter.
  std::vector<std::string> env() const {
    return {"HOME=" + home.path().string(), "XDG_DATA_HOME=" + (home.path() / "data").string()};
  }
};

}  // namespace

TEST(DevHostLinksSearch, WithoutAVaultEveryCommandAnswersNoVault) {
  TempDir home;
  DevHost host(std::nullopt, {"HOME=" + home.path().string()});
  // The arguments are complete and of the right types, so the missing vault is the one reason left
  // for a refusal.
  const std::vector<std::pair<std::string, json>> calls = {
      {"link_graph", json::object()},
      {"note_backlinks", {{"rel", "a.md"}}},
      {"unlinked_mentions", {{"rel", "a.md"}}},
      {"link_mention", {{"rel", "a.md"}, {"line", 0}, {"text", "x"}, {"target", "b.md"}, {"href", "b.md"}}},
      {"search_notes", {{"query", "x"}}},
      {"search_vault", {{"query", "x"}}},
      {"note_heads", {{"rels", {"a.md"}}}},
      {"list_tags", json::object()},
      {"notes_with_tag", {{"tag", "x"}}},
      {"rename_entry", {{"rel", "a.md"}, {"name", "b"}}},
      {"move_entry", {{"rel", "a.md"}, {"dir", ""}}},
      {"delete_entry", {{"rel", "a.md"}}},
  };
  for (const auto& [cmd, args] : calls)
    EXPECT_EQ(err(host.call(cmd, args)), app_error("no_vault", "no vault is open")) << cmd;
  // A run of refused commands must leave the host able to end normally.
  EXPECT_EQ(host.finish(), 0);
}

TEST(DevHostLinksSearch, ArgumentsAreCheckedByKeyAndType) {
  Fixture f;
  DevHost host(f.vault.root(), f.env());
  // These errors are plain strings from the dispatcher, not objects with a kind: the command
  // itself has not run.
  EXPECT_EQ(err(host.call("note_backlinks")),
            "invalid args `rel` for command `note_backlinks`: command note_backlinks missing required key rel");
  // Position 0 makes rfind a prefix test. The end of the message, which describes the type
  // mismatch, is left open.
  auto neg = err(host.call("search_notes", {{"query", "plan"}, {"limit", -1}})).get<std::string>();
  EXPECT_EQ(neg.rfind("invalid args `limit` for command `search_notes`: ", 0), 0u) << neg;
  // text, target and href are missing too, but the wrong type of `line` is what gets reported.
  auto line = err(host.call("link_mention", {{"rel", "Ideas.md"}, {"line", "0"}})).get<std::string>();
  EXPECT_EQ(line.rfind("invalid args `line` for command `link_mention`: ", 0), 0u) << line;
  // One element of the wrong type spoils the whole list; the valid name in front of it is not
  // served.
  auto rels = err(host.call("note_heads", {{"rels", {"a.md", 3}}})).get<std::string>();
  EXPECT_EQ(rels.rfind("invalid args `rels` for command `note_heads`: ", 0), 0u) << rels;
  // dir has no default, although an empty string is a valid value for it and means the notes
  // folder.
  EXPECT_EQ(err(host.call("move_entry", {{"rel", "Plan.md"}})),
            "invalid args `dir` for command `move_entry`: command move_entry missing required key dir");
  // Absent and null optional keys both mean none.
  EXPECT_EQ(ok(host.call("search_notes", {{"query", "plan"}, {"limit", nullptr}})),
            ok(host.call("search_notes", {{"query", "plan"}})));
  EXPECT_EQ(ok(host.call("search_vault", {{"query", "plan"}, {"folder", nullptr}, {"tag", nullptr}})),
            ok(host.call("search_vault", {{"query", "plan"}})));
}

// A backlink's count is the number of lines with links, not of links: Alpha One links to Plan
// three times on two lines and counts 2.
TEST(DevHostLinksSearch, BacklinksFollowTheGrammar) {
  Fixture f;
  DevHost host(f.vault.root(), f.env());
  // Ideas only has "[[Plan#Goals|goals]]", which names another key; Other's
  // scheme and same-note links are no links; the code span and the fence
  // still count for backlinks.
  EXPECT_EQ(ok(host.call("note_backlinks", {{"rel", "Plan.md"}})), json::parse(R"([
              {"rel": "Work/Alpha One.md", "title": "Alpha One",
               "snippets": ["Back to [Plan](Plan.md \"Title\") and [[plan.md|the plan]].", "Code `[[Plan]]` span."],
               "count": 2},
              {"rel": "Work/Sub/Beta.md", "title": "Beta", "snippets": ["[[Plan]] in fence #fenced"], "count": 1}
            ])"));
  // An encoded path with an anchor and a query, a leading slash, and a full
  // wiki path all reach the note with a blank in its name.
  EXPECT_EQ(rels_of(ok(host.call("note_backlinks", {{"rel", "Work/Alpha One.md"}}))),
            (std::vector<std::string>{"Work/Sub/Beta.md", "Plan.md"}));
  // Other.md reaches Beta twice on one line, by a relative path and by a lower-case wiki path, and
  // is listed once.
  EXPECT_EQ(rels_of(ok(host.call("note_backlinks", {{"rel", "Work/Sub/Beta.md"}}))),
            (std::vector<std::string>{"Other.md"}));
  // A rel naming no note still answers, by its key.
  EXPECT_EQ(ok(host.call("note_backlinks", {{"rel", "Nowhere.md"}})), json::array());
}

TEST(DevHostLinksSearch, LinkGraphResolvesByKeyAndBaseName) {
  Fixture f;
  DevHost host(f.vault.root(), f.env());
  // The graph is looser than the backlinks: Ideas gets an edge to Plan for [[Plan#Goals|goals]],
  // which note_backlinks leaves out. Repeated links give one edge, as with Plan to Ideas. The FIFO
  // is a node by its name but has no edges, and the hidden note and the text file are absent.
  EXPECT_EQ(ok(host.call("link_graph")), json::parse(R"({
    "nodes": [
      {"rel": "Ideas.md", "title": "Ideas"},
      {"rel": "Other.md", "title": "Other"},
      {"rel": "Plan.md", "title": "Plan"},
      {"rel": "Work/Alpha One.md", "title": "Alpha One"},
      {"rel": "Work/Sub/Beta.md", "title": "Beta"},
      {"rel": "pipe.md", "title": "pipe"}
    ],
    "edges": [
      {"from": "Ideas.md", "to": "Plan.md"},
      {"from": "Other.md", "to": "Work/Sub/Beta.md"},
      {"from": "Plan.md", "to": "Ideas.md"},
      {"from": "Plan.md", "to": "Work/Alpha One.md"},
      {"from": "Work/Alpha One.md", "to": "Plan.md"},
      {"from": "Work/Sub/Beta.md", "to": "Work/Alpha One.md"},
      {"from": "Work/Sub/Beta.md", "to": "Plan.md"}
    ]
  })"));

  // No notes still gives an object with both lists, so the front end need not handle null.
  TempVault empty;
  DevHost other(empty.root(), f.env());
  EXPECT_EQ(ok(other.call("link_graph")), json::parse(R"({"nodes": [], "edges": []})"));
}

TEST(DevHostLinksSearch, MentionsAreListedAndLinked) {
  Fixture f;
  DevHost host(f.vault.root(), f.env());
  // Links, code spans, web addresses and fences hide the name; "Planning"
  // and "Plan_v2" are other words.
  EXPECT_EQ(ok(host.call("unlinked_mentions", {{"rel", "Plan.md"}})), json::parse(R"([
    {"rel": "Ideas.md", "title": "Ideas",
     "lines": [{"line": 0, "text": "We talked about the plan today. Alpha One is big."}], "count": 1},
    {"rel": "Other.md", "title": "Other",
     "lines": [{"line": 1, "text": "Planning Plan_v2 plans, but the Plan stands."}], "count": 1}
  ])"));

  // The request repeats the line's number and full text as they were listed. The text lets the
  // command notice that the note has changed since then.
  const json args = {{"rel", "Ideas.md"},
                     {"line", 0},
                     {"text", "We talked about the plan today. Alpha One is big."},
                     {"target", "Plan.md"},
                     {"href", "Plan.md"}};
  EXPECT_EQ(ok(host.call("link_mention", args)), nullptr);
  // The word keeps its own spelling: "plan" becomes [plan](Plan.md), though the note is called
  // Plan.
  EXPECT_EQ(f.vault.note_text("Ideas.md").substr(0, 51), "We talked about the [plan](Plan.md) today. Alpha On");
  EXPECT_EQ(err(host.call("link_mention", args)),
            app_error("invalid_input", "invalid input: the mention has changed since it was listed"));

  json bad = args;
  // A line break in the target would split the link over two lines.
  bad["href"] = "Plan\n.md";
  bad["rel"] = "missing.md";  // refused before the note is read
  EXPECT_EQ(err(host.call("link_mention", bad)), app_error("invalid_input", "invalid input: invalid link target"));
  // The note now links, so it is a backlink and no longer a mention.
  EXPECT_EQ(rels_of(ok(host.call("unlinked_mentions", {{"rel", "Plan.md"}}))), (std::vector<std::string>{"Other.md"}));
  // A one-character name has no mentions.
  f.vault.note("X.md", "");
  EXPECT_EQ(ok(host.call("unlinked_mentions", {{"rel", "X.md"}})), json::array());
}

TEST(DevHostLinksSearch, TagsFromFrontMatterAndText) {
  Fixture f;
  DevHost host(f.vault.root(), f.env());
  // "(#Plan)" is a tag, "#intro" after a letter and "#fenced" in a fence are
  // not; the hidden note and the text file are not read.
  EXPECT_EQ(ok(host.call("list_tags")), json::parse(R"([
    {"tag": "plan", "count": 2}, {"tag": "beta", "count": 1}, {"tag": "todo", "count": 1}, {"tag": "work", "count": 1}
  ])"));
  // Tags are compared without regard to case: 'plan' in Plan's front matter and #Plan in Other are
  // the same tag, which gives the count of 2 above.
  EXPECT_EQ(ok(host.call("notes_with_tag", {{"tag", "PLAN"}})), json::parse(R"(["Other.md", "Plan.md"])"));
  // The argument is taken as it is, so a leading blank makes it another tag.
  EXPECT_EQ(ok(host.call("notes_with_tag", {{"tag", " plan"}})), json::array());
  EXPECT_EQ(ok(host.call("notes_with_tag", {{"tag", "fenced"}})), json::array());
}

TEST(DevHostLinksSearch, QuickSearchRanksTitlesFirst) {
  Fixture f;
  DevHost host(f.vault.root(), f.env());
  // The same word twice in different case: the repetition neither drops a note nor breaks the
  // title match.
  auto hits = ok(host.call("search_notes", {{"query", "Plan PLAN"}}));
  EXPECT_EQ(rels_of(hits),
            (std::vector<std::string>{"Plan.md", "Work/Alpha One.md", "Work/Sub/Beta.md", "Ideas.md", "Other.md"}));
  // Collects the keys in the order they were sent, because ordered_json keeps it. This fixes the
  // order of the fields and not just their presence.
  std::vector<std::string> keys;
  for (const auto& [k, v] : hits[0].items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"rel", "title", "snippet", "titleMatch", "term"}));
  EXPECT_EQ(hits[0]["titleMatch"], true);
  EXPECT_EQ(hits[1]["titleMatch"], false);
  // The snippet runs on over the line end, with a blank in place of the line break, and is cut
  // with an ellipsis.
  EXPECT_EQ(hits[3]["snippet"],
            "We talked about the plan today. Alpha One is big. Visit https://example.com/Plan for…");

  // A shorthand of the title; the FIFO matches by its title alone.
  EXPECT_EQ(ok(host.call("search_notes", {{"query", "aon"}})), json::parse(R"([
    {"rel": "Work/Alpha One.md", "title": "Alpha One",
     "snippet": "# Alpha One\nBack to [Plan](Plan.md \"Title\") and [[plan.md|the plan]].\nCode `[[Plan]]` span.\n",
     "titleMatch": true, "term": "aon"}
  ])"));
  // The snippet is empty because the FIFO's contents are not read.
  EXPECT_EQ(ok(host.call("search_notes", {{"query", "pipe"}})),
            json::parse(R"([{"rel": "pipe.md", "title": "pipe", "snippet": "", "titleMatch": true, "term": "pipe"}])"));

  // A limit of 0 means no hits and is not taken as absent, which would give the default.
  EXPECT_EQ(ok(host.call("search_notes", {{"query", "plan"}, {"limit", 0}})), json::array());
  EXPECT_EQ(ok(host.call("search_notes", {{"query", "plan"}, {"limit", 2}})).size(), 2u);
  // A limit above the number of matches is no error; the five notes with the word come back.
  EXPECT_EQ(ok(host.call("search_notes", {{"query", "plan"}, {"limit", 1000}})).size(), 5u);
  // A query of blanks has no words and matches nothing, rather than everything.
  EXPECT_EQ(ok(host.call("search_notes", {{"query", "   "}})), json::array());
}

TEST(DevHostLinksSearch, QuickSearchStopsAtThirtyByDefault) {
  TempDir home;
  TempVault vault;
  // The 40 names run from n100 to n139 and none contains the search word, so all notes match by
  // their text alone.
  for (int i = 0; i < 40; ++i) vault.note("n" + std::to_string(100 + i) + ".md", "common word\n");
  DevHost host(vault.root(), {"HOME=" + home.path().string()});
  EXPECT_EQ(ok(host.call("search_notes", {{"query", "common"}})).size(), 30u);
  // Shows that all 40 match, so the 30 above come from the default limit and not from the search.
  EXPECT_EQ(ok(host.call("search_notes", {{"query", "common"}, {"limit", 1000}})).size(), 40u);
}

TEST(DevHostLinksSearch, FullSearch) {
  Fixture f;
  DevHost host(f.vault.root(), f.env());
  auto res = ok(host.call("search_vault", {{"query", "plan"}}));
  // The title match leads although it has a single matching line. The others here follow with
  // three, two, two and one.
  EXPECT_EQ(rels_of(res["notes"]),
            (std::vector<std::string>{"Plan.md", "Ideas.md", "Work/Alpha One.md", "Other.md", "Work/Sub/Beta.md"}));
  // Matching lines over all notes: 1 in Plan, 3 in Ideas, 2 in Alpha One, 2 in Other and 1 in
  // Beta. Links, code spans and fences count here, unlike in the mentions.
  EXPECT_EQ(res["totalLines"], 9);
  EXPECT_EQ(res["totalNotes"], 5);
  // Front matter is never listed but counts for the line numbers.
  EXPECT_EQ(res["notes"][0], json::parse(R"({"rel": "Plan.md", "title": "Plan", "titleMatch": true,
    "lines": [{"line": 4, "parts": [{"text": "# ", "hit": false}, {"text": "Plan", "hit": true}], "reveal": "Plan"}],
    "more": 0})"));
  // Joined together, the parts give the whole line again; `hit` marks the pieces to highlight.
  EXPECT_EQ(res["notes"][1]["lines"][0], json::parse(R"({"line": 0, "parts": [
    {"text": "We talked about the ", "hit": false}, {"text": "plan", "hit": true},
    {"text": " today. Alpha One is big.", "hit": false}],
    "reveal": "We talked about the plan today. Alpha One is big."})"));
  // The reveal text has the Markdown link reduced to its label, "site", while the wiki link stays
  // as written.
  EXPECT_EQ(res["notes"][1]["lines"][2]["reveal"], "site and [[Plan#Goals|goals]]");

  // Slashes around the folder are ignored, and notes in its subfolders are included, as Beta in
  // Work/Sub shows.
  auto in_work = ok(host.call("search_vault", {{"query", "plan"}, {"folder", "/Work/"}}));
  EXPECT_EQ(rels_of(in_work["notes"]), (std::vector<std::string>{"Work/Alpha One.md", "Work/Sub/Beta.md"}));
  // A folder outside the notes is an error and not an empty result.
  EXPECT_EQ(err(host.call("search_vault", {{"query", "plan"}, {"folder", "../x"}})),
            app_error("invalid_path", "invalid path: ../x"));

  // A tag alone lists its notes without lines.
  EXPECT_EQ(ok(host.call("search_vault", {{"query", ""}, {"tag", "##Work"}})), json::parse(R"({"notes": [
    {"rel": "Plan.md", "title": "Plan", "titleMatch": false, "lines": [], "more": 0}], "totalLines": 0, "totalNotes": 1})"));
  // An operator in place of a word: it finds the unchecked box in Plan.
  auto open = ok(host.call("search_vault", {{"query", "$task:open"}}));
  // ASSERT, because the next lines index the first note and its first line.
  ASSERT_EQ(rels_of(open["notes"]), (std::vector<std::string>{"Plan.md"}));
  EXPECT_EQ(open["notes"][0]["lines"][0]["line"], 8);
  // The list marker and the box are left out of the reveal text.
  EXPECT_EQ(open["notes"][0]["lines"][0]["reveal"], "call Bob #todo");

  // With no query, folder or tag there is nothing to filter by, and the answer is empty instead of
  // the whole vault.
  EXPECT_EQ(ok(host.call("search_vault", {{"query", ""}, {"folder", nullptr}, {"tag", nullptr}})),
            json::parse(R"({"notes": [], "totalLines": 0, "totalNotes": 0})"));
}

TEST(DevHostLinksSearch, NoteHeadsLeaveOutWhatCannotBeRead) {
  Fixture f;
  DevHost host(f.vault.root(), f.env());
  // Seven names asked for, three answered. The path outside, the missing note, the folder and the
  // FIFO are skipped without an error. The rest keep the order of the request, and Plan.md, asked
  // for twice, comes twice, both times without its front matter.
  EXPECT_EQ(ok(host.call("note_heads",
                         {{"rels", {"Plan.md", "../x.md", "missing.md", "Work", "pipe.md", "Ideas.md", "Plan.md"}}})),
            (json{{{"rel", "Plan.md"}, {"text", plan_body()}},
                  {{"rel", "Ideas.md"}, {"text", kIdeas}},
                  {{"rel", "Plan.md"}, {"text", plan_body()}}}));
  EXPECT_EQ(ok(host.call("note_heads", {{"rels", json::array()}})), json::array());
  // When nothing can be read the answer is still an empty list.
  EXPECT_EQ(ok(host.call("note_heads", {{"rels", {"../x.md", "missing.md"}}})), json::array());
}

// A folder whose notes are linked from elsewhere is renamed and then moved:
// every incoming link, Markdown and wiki, follows; the history follows; the
// outcome lists exactly the notes that were rewritten.
TEST(DevHostLinksSearch, RenamingAndMovingAFolderCarriesItsLinks) {
  Fixture f;  // with the FIFO and the folder link that loops
  DevHost host(f.vault.root(), f.env());
  // The snapshots are taken before the rename, so that there is a history to carry along. The
  // later checks expect exactly one entry for each note.
  ASSERT_EQ(ok(host.call("snapshot_note", {{"rel", "Work/Alpha One.md"}})), nullptr);
  ASSERT_EQ(ok(host.call("snapshot_note", {{"rel", "Work/Sub/Beta.md"}})), nullptr);

  // `files` names rewritten notes by their new paths, hence Jobs/Sub/Beta.md. Ideas and Alpha One
  // are not in it, because neither links into the renamed folder.
  EXPECT_EQ(ok(host.call("rename_entry", {{"rel", "Work"}, {"name", "Jobs"}})), json::parse(R"({
    "next": "Jobs",
    "rewrites": [{"from": "Work/Alpha One.md", "to": "Jobs/Alpha One.md"},
                 {"from": "Work/Sub/Beta.md", "to": "Jobs/Sub/Beta.md"}],
    "files": ["Jobs/Sub/Beta.md", "Other.md", "Plan.md"]})"));
  // Replaces 4 characters, so the slash stays. The search for "Work/" skips the front matter tag
  // Work, which has no slash behind it: the rename must leave that tag alone.
  EXPECT_EQ(f.vault.note_text("Plan.md"), std::string(kPlan).replace(std::string(kPlan).find("Work/"), 4, "Jobs"));
  // Only the renamed part of a path changes. [[work/sub/beta]] becomes [[Jobs/sub/beta]] and keeps
  // the writer's lower case in the rest.
  EXPECT_EQ(f.vault.note_text("Other.md"),
            "[b](./Jobs/Sub/Beta.md) [[Jobs/sub/beta]] [n](note:Plan) [h](#Plan)\n"
            "Planning Plan_v2 plans, but the Plan stands.\n");
  // The encoded blank, the leading slash and the query survive the rewrite. 53 is the length of
  // this first line.
  EXPECT_EQ(f.vault.note_text("Jobs/Sub/Beta.md").substr(0, 53),
            "[[Jobs/Alpha One]] and [up](/Jobs/alpha%20one.md?v=2)");
  EXPECT_EQ(f.vault.note_text("Ideas.md"), kIdeas);
  EXPECT_EQ(ok(host.call("note_history", {{"rel", "Jobs/Alpha One.md"}})).size(), 1u);
  // The history has moved, not been copied: the old path has none left.
  EXPECT_EQ(ok(host.call("note_history", {{"rel", "Work/Alpha One.md"}})), json::array());
  EXPECT_EQ(rels_of(ok(host.call("note_backlinks", {{"rel", "Jobs/Alpha One.md"}}))),
            (std::vector<std::string>{"Jobs/Sub/Beta.md", "Plan.md"}));

  // An empty dir is the notes folder itself. Beta's own links are written from that folder, so
  // they hold after the move and Beta is not among the rewritten files.
  EXPECT_EQ(ok(host.call("move_entry", {{"rel", "Jobs/Sub"}, {"dir", ""}})), json::parse(R"({
    "next": "Sub", "rewrites": [{"from": "Jobs/Sub/Beta.md", "to": "Sub/Beta.md"}], "files": ["Other.md"]})"));
  EXPECT_EQ(f.vault.note_text("Other.md"),
            "[b](./Sub/Beta.md) [[Sub/beta]] [n](note:Plan) [h](#Plan)\n"
            "Planning Plan_v2 plans, but the Plan stands.\n");
  EXPECT_EQ(ok(host.call("note_history", {{"rel", "Sub/Beta.md"}})).size(), 1u);
  EXPECT_EQ(rels_of(ok(host.call("note_backlinks", {{"rel", "Sub/Beta.md"}}))), (std::vector<std::string>{"Other.md"}));
  // Already in place: nothing moves, nothing is rewritten.
  EXPECT_EQ(ok(host.call("move_entry", {{"rel", "./Sub"}, {"dir", "."}})),
            json::parse(R"({"next": "Sub", "rewrites": [], "files": []})"));
}

TEST(DevHostLinksSearch, RenamesAndMovesPickFreeNamesAndRefuseBadTargets) {
  Fixture f(false);
  // Takes the name that Plan.md would have in the archive, so the move below has to find another.
  f.vault.note("Archive/Plan.md", "older plan\n");
  DevHost host(f.vault.root(), f.env());
  // The moved note takes the next free name, and the links follow it there.
  EXPECT_EQ(ok(host.call("move_entry", {{"rel", "Plan.md"}, {"dir", "Archive"}})), json::parse(R"({
    "next": "Archive/Plan 2.md", "rewrites": [{"from": "Plan.md", "to": "Archive/Plan 2.md"}],
    "files": ["Ideas.md", "Work/Alpha One.md", "Work/Sub/Beta.md"]})"));
  // The note that was there first keeps its name and its text.
  EXPECT_EQ(f.vault.note_text("Archive/Plan.md"), "older plan\n");
  // The two link forms are rewritten differently: the Markdown path is encoded, with %20 for the
  // blank in "Plan 2.md", while the wiki links take the bare path without .md.
  EXPECT_EQ(f.vault.note_text("Work/Alpha One.md"),
            "# Alpha One\nBack to [Plan](Archive/Plan%202.md \"Title\") and [[Archive/Plan 2|the plan]].\n"
            "Code `[[Archive/Plan 2]]` span.\n");
  // The note's own name counts as taken, so renaming Ideas to Ideas gives "Ideas 2.md".
  EXPECT_EQ(ok(host.call("rename_entry", {{"rel", "Ideas.md"}, {"name", "Ideas"}}))["next"], "Ideas 2.md");
  // Nothing usable remains of a name made of slashes, so the note becomes Untitled. No note links
  // to Other, which leaves `files` empty.
  EXPECT_EQ(ok(host.call("rename_entry", {{"rel", "Other.md"}, {"name", "///"}})), json::parse(R"({
    "next": "Untitled.md", "rewrites": [{"from": "Other.md", "to": "Untitled.md"}], "files": []})"));

  // Both spellings name the notes folder itself, which can be neither renamed, moved nor deleted.
  // The message repeats the spelling that was sent.
  for (const char* rel : {"", "."}) {
    EXPECT_EQ(err(host.call("rename_entry", {{"rel", rel}, {"name", "x"}})),
              app_error("invalid_path", "invalid path: " + std::string(rel)));
    // The notes folder holds every destination: moving it is moving a
    // folder into itself.
    EXPECT_EQ(err(host.call("move_entry", {{"rel", rel}, {"dir", "Work"}})),
              app_error("invalid_input", "invalid input: cannot move a folder into itself"));
    EXPECT_EQ(err(host.call("move_entry", {{"rel", rel}, {"dir", ""}})),
              app_error("invalid_input", "invalid input: cannot move a folder into itself"));
    EXPECT_EQ(err(host.call("delete_entry", {{"rel", rel}})),
              app_error("invalid_path", "invalid path: " + std::string(rel)));
  }
  // The destination lies below the folder to be moved; the next case names that very folder.
  EXPECT_EQ(err(host.call("move_entry", {{"rel", "Work"}, {"dir", "Work/Sub"}})),
            app_error("invalid_input", "invalid input: cannot move a folder into itself"));
  EXPECT_EQ(err(host.call("move_entry", {{"rel", "Work"}, {"dir", "Work"}})),
            app_error("invalid_input", "invalid input: cannot move a folder into itself"));
  // The destination exists but is a note, and is reported as not found just like the missing
  // folder in the next case.
  EXPECT_EQ(err(host.call("move_entry", {{"rel", "Untitled.md"}, {"dir", "Ideas 2.md"}})),
            app_error("not_found", "not found: Ideas 2.md"));
  EXPECT_EQ(err(host.call("move_entry", {{"rel", "Untitled.md"}, {"dir", "Nowhere"}})),
            app_error("not_found", "not found: Nowhere"));
  EXPECT_EQ(err(host.call("rename_entry", {{"rel", "gone.md"}, {"name", "x"}})),
            app_error("not_found", "not found: gone.md"));
  EXPECT_EQ(err(host.call("rename_entry", {{"rel", "../x.md"}, {"name", "x"}})).value("kind", ""), "invalid_path");
  // After the refused renames, moves and deletions of the notes folder it must still be there.
  EXPECT_TRUE(fs::exists(f.vault.notes()));
}

TEST(DevHostLinksSearch, DeleteGoesToTheTrash) {
  Fixture f(false);
  DevHost host(f.vault.root(), f.env());
  ASSERT_EQ(ok(host.call("snapshot_note", {{"rel", "Work/Alpha One.md"}})), nullptr);
  EXPECT_EQ(ok(host.call("delete_entry", {{"rel", "Work"}})), nullptr);
  EXPECT_FALSE(fs::exists(f.vault.notes() / "Work"));
  // Follows from XDG_DATA_HOME in env(): the trash is Trash below the data folder, with the
  // entries in files and a .trashinfo record for each in info.
  const fs::path trash = f.home.path() / "data" / "Trash";
  // The folder goes to the trash as a whole, with its notes unchanged inside.
  EXPECT_EQ(read_file(trash / "files" / "Work" / "Alpha One.md"), kAlpha);
  EXPECT_TRUE(fs::exists(trash / "info" / "Work.trashinfo"));
  // The history stays in the vault, and the links to the notes stay as they were.
  EXPECT_EQ(ok(host.call("note_history", {{"rel", "Work/Alpha One.md"}})).size(), 1u);
  // Unlike a rename, a deletion rewrites no links, so Plan still links to the deleted Alpha One.
  EXPECT_EQ(f.vault.note_text("Plan.md"), kPlan);
  // A second deletion finds nothing and says so, instead of succeeding silently.
  EXPECT_EQ(err(host.call("delete_entry", {{"rel", "Work"}})), app_error("not_found", "not found: Work"));
}
