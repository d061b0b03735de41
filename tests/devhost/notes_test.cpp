// The note store's commands as the front end reaches them: through the real
// dispatcher in a `vaskel-devhost run` child.
#include <gtest/gtest.h>

#include "support/devhost_answers.hpp"
#include "support/devhost_client.hpp"
#include "support/tempdir.hpp"

using json = nlohmann::ordered_json;
using vaskel::testing::DevHost;
using vaskel::testing::err;
using vaskel::testing::ok;
using vaskel::testing::TempDir;
using vaskel::testing::TempVault;

namespace {

using Env = vaskel::testing::DevHostEnv;

}  // namespace

TEST(DevHostNotes, WithoutAVaultEveryVaultCommandAnswersNoVault) {
  // HOME points at a fresh directory, so no stored settings can supply a vault path. The arguments
  // are valid for each command, which leaves the absent vault as the only reason to fail.
  TempDir home;
  DevHost host(std::nullopt, {"HOME=" + home.path().string()});
  for (const auto& [cmd, args] : std::vector<std::pair<std::string, json>>{{"load_tree", json::object()},
                                                                           {"read_note", {{"rel", "a.md"}}},
                                                                           {"note_history", {{"rel", "a.md"}}}}) {
    EXPECT_EQ(err(host.call(cmd, args)), (json{{"kind", "no_vault"}, {"message", "no vault is open"}})) << cmd;
  }
  // Exit code 0 shows that the refused commands were answered as ordinary errors and did not end
  // the child.
  EXPECT_EQ(host.finish(), 0);
}

TEST(DevHostNotes, UnknownNamesAndArgumentErrors) {
  Env e;
  DevHost host(e.vault.root(), e.env());
  EXPECT_EQ(err(host.call("Startup")), "Command Startup not found");
  // Names are matched exactly, with no trimming or case folding. The doubled space in the message
  // is the one sent with the name plus the one before "not found".
  EXPECT_EQ(err(host.call("startup ")), "Command startup  not found");
  EXPECT_EQ(err(host.call("read_note")),
            "invalid args `rel` for command `read_note`: command read_note missing required key rel");
  auto null_rel = err(host.call("read_note", {{"rel", nullptr}})).get<std::string>();
  // rfind with position 0 can only match at the start, so this is a prefix test. The wording after
  // the prefix is left open, and printed if the test fails.
  EXPECT_EQ(null_rel.rfind("invalid args `rel` for command `read_note`: ", 0), 0u) << null_rel;
  // The key is present and numeric, but a timestamp with a fraction is refused rather than
  // rounded.
  auto bad_ts = err(host.call("read_history_snapshot", {{"rel", "a.md"}, {"timestamp", 1.5}})).get<std::string>();
  EXPECT_EQ(bad_ts.rfind("invalid args `timestamp` for command `read_history_snapshot`: ", 0), 0u) << bad_ts;
  // The first failing argument wins; later ones are not looked at.
  auto first = err(host.call("save_note", {{"content", 3}})).get<std::string>();
  // Both arguments are bad here: rel is missing and content is a number. The error names rel, so
  // rel is checked before content.
  EXPECT_EQ(first, "invalid args `rel` for command `save_note`: command save_note missing required key rel");
  // Unknown keys are ignored.
  e.vault.note("a.md", "hello");
  EXPECT_EQ(ok(host.call("read_note", {{"rel", "a.md"}, {"extra", true}})), "hello");
}

TEST(DevHostNotes, CreateReadWriteAndTheTree) {
  Env e;
  DevHost host(e.vault.root(), e.env());
  // Characters that do not suit a file name give way to spaces without doubling them: "Plan: a/b"
  // becomes "Plan a b", with one space where the colon and space stood.
  EXPECT_EQ(ok(host.call("create_note", {{"dir", ""}, {"title", "Plan: a/b"}})), "Plan a b.md");
  // A taken name gets a number instead of overwriting the first note.
  EXPECT_EQ(ok(host.call("create_note", {{"dir", ""}, {"title", "Plan: a/b"}})), "Plan a b 2.md");
  EXPECT_EQ(ok(host.call("create_folder", {{"dir", ""}, {"name", "Projects"}})), "Projects");
  // A title of dots alone leaves nothing to use as a name, so the note falls back to Untitled.
  EXPECT_EQ(ok(host.call("create_note", {{"dir", "Projects"}, {"title", "..."}})), "Projects/Untitled.md");
  EXPECT_EQ(ok(host.call("write_note", {{"rel", "Plan a b.md"}, {"content", "# Plan\n"}})), nullptr);
  EXPECT_EQ(ok(host.call("read_note", {{"rel", "Plan a b.md"}})), "# Plan\n");

  auto tree = ok(host.call("load_tree"));
  // Three top-level entries: the folder and two notes. Untitled.md is counted under its folder,
  // not here. The assertion stops the test before the indexing below could go out of range.
  ASSERT_EQ(tree.size(), 3u) << tree.dump();
  // Folders come before notes: by name alone "Plan a b" would precede "Projects".
  EXPECT_EQ(tree[0]["name"], "Projects");
  EXPECT_EQ(tree[0]["kind"], "folder");
  EXPECT_EQ(tree[0]["children"][0]["rel"], "Projects/Untitled.md");
  // Comparing whole file names would give the opposite order, because a space sorts before a dot.
  // The extension therefore takes no part in the comparison.
  EXPECT_EQ(tree[1]["rel"], "Plan a b.md");  // a name that is a prefix sorts first
  EXPECT_EQ(tree[2]["rel"], "Plan a b 2.md");
  EXPECT_FALSE(tree[1].contains("children"));
  std::vector<std::string> keys;
  for (auto& [k, v] : tree[1].items()) keys.push_back(k);
  // ordered_json keeps insertion order, so this pins the order of the keys as well as their names.
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "rel", "kind", "modifiedMs"}));

  // write_note only replaces an existing note. A failed write must not leave a new file behind
  // either.
  EXPECT_EQ(err(host.call("write_note", {{"rel", "missing.md"}, {"content", "x"}})),
            (json{{"kind", "not_found"}, {"message", "not found: missing.md"}}));
  EXPECT_FALSE(std::filesystem::exists(e.vault.notes() / "missing.md"));
  // A path that climbs out of the notes folder is refused as invalid, which is a different answer
  // from a missing file.
  EXPECT_EQ(err(host.call("read_note", {{"rel", "../config.json"}})),
            (json{{"kind", "invalid_path"}, {"message", "invalid path: ../config.json"}}));
  EXPECT_EQ(err(host.call("read_note", {{"rel", "Projects"}})),
            (json{{"kind", "not_found"}, {"message", "not found: Projects"}}));
}

// The base is the text the editor started from. The user changed line one and the disk gained line
// four, so the two edits do not touch and both survive.
TEST(DevHostNotes, SaveMergesAnOutsideChangeAndNamesNoAgent) {
  Env e;
  e.vault.note("n.md", "first\nmiddle\nlast\n");
  DevHost host(e.vault.root(), e.env());
  // An outside editor appended a line while the user changed the first.
  e.vault.note("n.md", "first\nmiddle\nlast\nappended\n");
  auto out = ok(host.call("save_note",
                          {{"rel", "n.md"}, {"content", "FIRST\nmiddle\nlast\n"}, {"base", "first\nmiddle\nlast\n"}}));
  EXPECT_EQ(out, (json{{"kind", "merged"}, {"text", "FIRST\nmiddle\nlast\nappended\n"}, {"by", nullptr}}));
  EXPECT_EQ(e.vault.note_text("n.md"), "FIRST\nmiddle\nlast\nappended\n");
}

// Both sides changed line two of the base: "two" became "theirs" on disk and "mine" in the editor.
// No merge is possible, so the editor's text wins and the replaced text must stay recoverable.
TEST(DevHostNotes, OverlappingSaveKeepsTheEditorsTextAndTheOutsideTextInHistory) {
  Env e;
  e.vault.note("n.md", "one\ntwo\n");
  DevHost host(e.vault.root(), e.env());
  e.vault.note("n.md", "one\ntheirs\n");
  auto out = ok(host.call("save_note", {{"rel", "n.md"}, {"content", "one\nmine\n"}, {"base", "one\ntwo\n"}}));
  EXPECT_EQ(out, (json{{"kind", "kept"}, {"by", nullptr}}));
  EXPECT_EQ(e.vault.note_text("n.md"), "one\nmine\n");
  auto hist = ok(host.call("note_history", {{"rel", "n.md"}}));
  ASSERT_FALSE(hist.empty());
  // History is listed newest first, so entry 0 is the snapshot made by this save. Its timestamp is
  // the handle for reading it back.
  auto newest = ok(host.call("read_history_snapshot", {{"rel", "n.md"}, {"timestamp", hist[0]["timestamp"]}}));
  EXPECT_EQ(newest, "one\ntheirs\n");
  // The snapshot's file is named after its timestamp, inside a directory named after the note. The
  // .keep ending sets it apart from the snapshots that later writes may overwrite.
  EXPECT_TRUE(std::filesystem::exists(e.vault.root() / ".vaskel/history/n.md" /
                                      (std::to_string(hist[0]["timestamp"].get<std::int64_t>()) + ".keep")));
}

TEST(DevHostNotes, PlainSavesAndTheirOutcomes) {
  Env e;
  e.vault.note("n.md", "a\n");
  DevHost host(e.vault.root(), e.env());
  EXPECT_EQ(ok(host.call("save_note", {{"rel", "n.md"}, {"content", "b\n"}, {"base", "a\n"}})),
            (json{{"kind", "saved"}}));
  e.vault.note("n.md", "changed outside\n");
  // A null base gives nothing to compare with, so the outside change is overwritten without a
  // merge. Leaving base out, as in the next call, has the same outcome.
  EXPECT_EQ(ok(host.call("save_note", {{"rel", "n.md"}, {"content", "c\n"}, {"base", nullptr}})),
            (json{{"kind", "saved"}}));
  EXPECT_EQ(ok(host.call("save_note", {{"rel", "n.md"}, {"content", "d\n"}})), (json{{"kind", "saved"}}));
  EXPECT_EQ(e.vault.note_text("n.md"), "d\n");
  // Saving must not bring back a note deleted outside, even when the base equals the last text it
  // held.
  std::filesystem::remove(e.vault.notes() / "n.md");
  EXPECT_EQ(err(host.call("save_note", {{"rel", "n.md"}, {"content", "e\n"}, {"base", "d\n"}}))["kind"], "not_found");
}

TEST(DevHostNotes, SnapshotsCoalesceWithinTwoMinutesAndPruneAtThirty) {
  Env e;
  e.vault.note("n.md", "v0\n");
  DevHost host(e.vault.root(), e.env());
  // A burst of editor writes: one kept snapshot of the text before it, one
  // unkept snapshot that later writes overwrite.
  for (int i = 1; i <= 5; ++i)
    ok(host.call("write_note", {{"rel", "n.md"}, {"content", "v" + std::to_string(i) + "\n"}}));
  auto hist = ok(host.call("note_history", {{"rel", "n.md"}}));
  // Each write records the text it replaces. The first stores v0 as the kept snapshot, the second
  // stores v1 as the unkept one, and the next three overwrite that with v2, v3 and v4. The current
  // text, v5, is in no snapshot yet.
  ASSERT_EQ(hist.size(), 2u) << hist.dump();
  EXPECT_EQ(ok(host.call("read_history_snapshot", {{"rel", "n.md"}, {"timestamp", hist[1]["timestamp"]}})), "v0\n");
  EXPECT_EQ(ok(host.call("read_history_snapshot", {{"rel", "n.md"}, {"timestamp", hist[0]["timestamp"]}})), "v4\n");

  // Checkpoints always keep their own snapshot; only thirty stay.
  for (int i = 0; i < 40; ++i) {
    ok(host.call("write_note", {{"rel", "n.md"}, {"content", "c" + std::to_string(i) + "\n"}}));
    ok(host.call("snapshot_note", {{"rel", "n.md"}}));
  }
  hist = ok(host.call("note_history", {{"rel", "n.md"}}));
  EXPECT_EQ(hist.size(), 30u);
  // snapshot_note records the note's present text, not the text before it, so the last checkpoint
  // holds c39. Forty checkpoints exceed the limit, and pruning has to drop the oldest entries for
  // this one to remain.
  EXPECT_EQ(ok(host.call("read_history_snapshot", {{"rel", "n.md"}, {"timestamp", hist[0]["timestamp"]}})), "c39\n");
  // Timestamps identify snapshots, so they must be strictly decreasing here, with no ties even for
  // calls made in quick succession.
  for (std::size_t i = 1; i < hist.size(); ++i) EXPECT_GT(hist[i - 1]["timestamp"], hist[i]["timestamp"]);
  std::vector<std::string> keys;
  for (auto& [k, v] : hist[0].items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"timestamp", "size"}));

  EXPECT_EQ(err(host.call("read_history_snapshot", {{"rel", "n.md"}, {"timestamp", 1}})),
            (json{{"kind", "not_found"}, {"message", "not found: n.md"}}));
  EXPECT_EQ(err(host.call("note_history", {{"rel", "../../etc"}}))["kind"], "invalid_path");
  // A checkpoint of a missing note succeeds without doing anything, and its history is an empty
  // list rather than an error.
  EXPECT_EQ(ok(host.call("snapshot_note", {{"rel", "nothing-here.md"}})), nullptr);
  EXPECT_EQ(ok(host.call("note_history", {{"rel", "nothing-here.md"}})), json::array());
}

// Folders can be revealed as well as notes. A missing entry is refused with not_found.
TEST(DevHostNotes, RevealAsksThePlatformOnlyForWhatExists) {
  Env e;
  e.vault.note("dir/n.md", "x");
  DevHost host(e.vault.root(), e.env());
  EXPECT_EQ(ok(host.call("reveal_entry", {{"rel", "dir/n.md"}})), nullptr);
  EXPECT_EQ(ok(host.call("reveal_entry", {{"rel", "dir"}})), nullptr);
  EXPECT_EQ(err(host.call("reveal_entry", {{"rel", "gone.md"}})),
            (json{{"kind", "not_found"}, {"message", "not found: gone.md"}}));
}

TEST(DevHostNotes, OpeningAVaultStoresItsPathInTheSettings) {
  Env e;
  {
    // The inner scope ends the child before the settings are read, so the check sees what a
    // finished run leaves on disk.
    DevHost host(e.vault.root(), e.env());
    ok(host.call("load_tree"));
    EXPECT_EQ(host.finish(), 0);
  }
  auto cfg_path = e.home.path() / "Library/Application Support/app.vaskel/config.json";
  ASSERT_TRUE(std::filesystem::exists(cfg_path));
  auto cfg = json::parse(e.home.read("Library/Application Support/app.vaskel/config.json"));
  EXPECT_EQ(cfg["vaultPath"], e.vault.root().string());
}
