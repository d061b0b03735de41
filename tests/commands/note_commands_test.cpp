/*
 * Runs the note commands on a temporary vault and checks the returned value or error, the files on
 * disk and what the self-write register holds afterwards. The fixture opens the vault in an
 * AppState, where commands that take the state find their root; note_history is handed the root
 * directly. Each test starts with an empty register, so the sizes it expects add up over its own
 * steps. Seeding with v.note goes past the commands and registers nothing.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/note_commands.hpp"
#include "session/app_state.hpp"
#include "session/self_writes.hpp"
#include "support/tempdir.hpp"
#include "vault/agent_log.hpp"
#include "vault/history.hpp"

using namespace vaskel;
namespace fs = std::filesystem;

namespace {

class NoteCommands : public ::testing::Test {
 protected:
  // Declared first and so destroyed last: the folder outlives the state that has it open.
  vaskel::testing::TempVault v;
  AppState state;
  SelfWrites writes;

  void SetUp() override { ASSERT_TRUE(state.set_root(v.root())); }
  bool recorded(const std::string& rel) const {
    const fs::path p = v.notes() / rel;
    return writes.is_self_write(p);
  }
  // A note's snapshots sit in a folder named by its relative path, extension included: "a.md"
  // gives .vaskel/history/a.md.
  fs::path history(const std::string& rel) const { return v.root() / ".vaskel" / "history" / rel; }
};

}  // namespace

TEST(NoteCommandsWithoutVault, EveryCommandAnswersNoVault) {
  AppState state;
  SelfWrites writes;
  // The commands return different result types; reducing each to its ErrorKind lets one loop check
  // them all.
  const std::function<ErrorKind()> calls[] = {
      [&] { return commands::read_note(state, "a.md").error().kind(); },
      [&] { return commands::write_note(state, writes, "a.md", "x").error().kind(); },
      [&] { return commands::save_note(state, writes, "a.md", "x", std::nullopt).error().kind(); },
      [&] { return commands::create_note(state, "", "A").error().kind(); },
      [&] { return commands::create_folder(state, "", "A").error().kind(); },
      [&] { return commands::snapshot_note(state, "a.md").error().kind(); },
      [&] { return commands::read_history_snapshot(state, "a.md", 1).error().kind(); },
  };
  for (const auto& call : calls) EXPECT_EQ(call(), ErrorKind::no_vault);
  EXPECT_EQ(writes.size(), 0u);
}

TEST_F(NoteCommands, WriteNoteWritesAndRecords) {
  v.note("a.md", "old");
  ASSERT_TRUE(commands::write_note(state, writes, "a.md", "new"));
  EXPECT_EQ(v.note_text("a.md"), "new");
  EXPECT_TRUE(recorded("a.md"));
  EXPECT_EQ(commands::read_note(state, "a.md"), "new");

  // Writing replaces an existing note and does not create one. The failed call registers nothing,
  // so the size stays at the 1 that a.md brought.
  auto missing = commands::write_note(state, writes, "missing.md", "x");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), AppError::not_found("missing.md"));
  EXPECT_FALSE(fs::exists(v.notes() / "missing.md"));
  EXPECT_EQ(writes.size(), 1u);
}

TEST_F(NoteCommands, SaveNoteRecordsOnlyWhatItWrote) {
  v.note("a.md", "a\nb\n");
  // The last argument is the text the edit started from. It equals the file here, so the new text
  // is written as it is, without a merge.
  auto saved = commands::save_note(state, writes, "a.md", "a\nB\n", std::string("a\nb\n"));
  ASSERT_TRUE(saved) << saved.error().message();
  EXPECT_EQ(nlohmann::ordered_json(*saved).dump(), R"({"kind":"saved"})");
  EXPECT_TRUE(recorded("a.md"));

  // An outside change merged, no agent known.
  v.note("b.md", "a\nb\nc\nd\n");
  // Against the base a, b, c the editor changed the first line and the file gained d at the end.
  // The edits do not overlap, so the result keeps both: A, b, c, d.
  auto merged = commands::save_note(state, writes, "b.md", "A\nb\nc\n", std::string("a\nb\nc\n"));
  ASSERT_TRUE(merged) << merged.error().message();
  EXPECT_EQ(nlohmann::ordered_json(*merged).dump(), R"({"kind":"merged","text":"A\nb\nc\nd\n","by":null})");
  EXPECT_TRUE(recorded("b.md"));

  auto gone = commands::save_note(state, writes, "gone.md", "x", std::string("y"));
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), AppError::not_found("gone.md"));
  EXPECT_EQ(writes.size(), 2u);
}

// A save from a window that still shows the vault before a switch names
// that vault, and the open vault's note of the same name stays as it was.
TEST_F(NoteCommands, SaveNoteNamingAnotherVaultWritesNothing) {
  v.note("a.md", "theirs\n");
  // The base text matches the file, so only the vault's name can cause the conflict. The later
  // call differs in nothing but that name, and saves.
  auto refused = commands::save_note(state, writes, "a.md", "mine\n", std::string("theirs\n"),
                                     (v.root().parent_path() / "Other vault").string());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), ErrorKind::conflict);
  EXPECT_EQ(v.note_text("a.md"), "theirs\n");
  EXPECT_EQ(writes.size(), 0u);

  auto saved = commands::save_note(state, writes, "a.md", "mine\n", std::string("theirs\n"), v.root().string());
  ASSERT_TRUE(saved) << saved.error().message();
  EXPECT_EQ(v.note_text("a.md"), "mine\n");
}

TEST_F(NoteCommands, CreateNoteAndFolder) {
  EXPECT_EQ(commands::create_note(state, "", "Plan"), "Plan.md");
  EXPECT_TRUE(fs::is_regular_file(v.notes() / "Plan.md"));
  EXPECT_EQ(commands::create_folder(state, "", "Projects"), "Projects");
  EXPECT_EQ(commands::create_note(state, "Projects", "Plan"), "Projects/Plan.md");
  // The parent folder has to exist already; the error names that folder, not the note.
  EXPECT_EQ(commands::create_note(state, "missing", "X").error(), AppError::not_found("missing"));
  // Creating is not an editor text write: the watcher reports it.
  EXPECT_EQ(writes.size(), 0u);
}

TEST_F(NoteCommands, SnapshotNote) {
  // A missing note counts as empty: success, nothing written.
  ASSERT_TRUE(commands::snapshot_note(state, "missing.md"));
  EXPECT_FALSE(fs::exists(v.root() / ".vaskel" / "history"));

  v.note("a.md", "text");
  ASSERT_TRUE(commands::snapshot_note(state, "a.md"));
  // The text has not changed since the first snapshot, so this call succeeds without adding a
  // second one.
  ASSERT_TRUE(commands::snapshot_note(state, "a.md"));
  auto snaps = history::list_snapshots(v.root(), "a.md");
  ASSERT_EQ(snaps.size(), 1u);
  // The kept snapshot has a marker beside it, named by its timestamp with ".keep" added.
  EXPECT_TRUE(fs::exists(history("a.md") / (std::to_string(snaps[0].timestamp) + ".keep")));
  EXPECT_EQ(commands::read_history_snapshot(state, "a.md", snaps[0].timestamp), "text");

  // The write right after it keeps nothing more: the text is held already.
  ASSERT_TRUE(commands::write_note(state, writes, "a.md", "next"));
  EXPECT_EQ(history::list_snapshots(v.root(), "a.md").size(), 1u);

  EXPECT_EQ(commands::snapshot_note(state, "../a.md").error(), AppError::invalid_path("../a.md"));
}

TEST_F(NoteCommands, NoteHistoryNamesTheAgents) {
  // A note without any history gives an empty list, not an error.
  EXPECT_EQ(commands::note_history(v.root(), "a.md"), std::vector<history::SnapshotMeta>{});

  ASSERT_TRUE(history::write_new_snapshot(history("a.md"), "one", true, 1'000));
  ASSERT_TRUE(history::write_new_snapshot(history("a.md"), "two!", true, 2'000));
  // The agent's write at 1,500 produced the text that the snapshot at 2,000 holds.
  agent_log::append(v.root(), agent_log::Event{agent_log::Event::Write{1'500, "claude", "a.md", 1'000}});

  auto h = commands::note_history(v.root(), "a.md");
  ASSERT_TRUE(h) << h.error().message();
  // Newest first. The write at 1,500 lies between the two stamps, so the later snapshot gets the
  // agent; the earlier one leaves the key out instead of giving null. Size 4 is the length of
  // "two!".
  EXPECT_EQ(nlohmann::ordered_json(*h).dump(),
            R"([{"timestamp":2000,"size":4,"agent":"claude"},{"timestamp":1000,"size":3}])");
}

TEST_F(NoteCommands, HistoryReadsStayInsideTheHistoryFolder) {
  // From the history folder, ".." leads to .vaskel, where stamp 7 would name this very file. The
  // read below would find it if the path were let through.
  v.write(".vaskel/7", "outside the history");
  auto listed = commands::note_history(v.root(), "..");
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error(), AppError::invalid_path(".."));
  auto read = commands::read_history_snapshot(state, "..", 7);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), AppError::invalid_path(".."));
  // Joining an absolute path with std::filesystem drops the left side, so this too would leave the
  // history folder.
  EXPECT_EQ(commands::read_history_snapshot(state, "/etc", 7).error().kind(), ErrorKind::invalid_path);
}

TEST_F(NoteCommands, ReadHistorySnapshotOfAMissingStamp) {
  v.note("a.md", "x");
  // The note itself exists; only the stamp is unknown. The error still names the note.
  auto r = commands::read_history_snapshot(state, "a.md", 12345);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_json().dump(), R"({"kind":"not_found","message":"not found: a.md"})");
}
