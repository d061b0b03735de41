/*
 * Checks what a save from the editor does when the note may have changed on disk since the editor
 * loaded it. A test puts a disk text in place, may log an agent's write, then saves with the text
 * the editor started from as the base. The outcome is a plain save, a line merge of both edits, or
 * the editor's text on disk with the other text in a kept snapshot. The fixture's helpers feed the
 * agent log and read the history back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "base/util.hpp"
#include "support/tempdir.hpp"
#include "vault/agent_log.hpp"
#include "vault/history.hpp"
#include "vault/note_save.hpp"

using namespace vaskel;
using note_save::Kept;
using note_save::Merged;
using note_save::Saved;
using note_save::SaveOutcome;
namespace fs = std::filesystem;

namespace {

class NoteSave : public ::testing::Test {
 protected:
  vaskel::testing::TempVault v;

  // Appends to the log without touching the note, so a test can pair any disk text with any
  // writer. The caller picks the time, which decides whether the write is recent enough to be
  // named in the outcome.
  void agent_wrote(const std::string& agent, const std::string& rel, std::int64_t at) {
    agent_log::append(v.root(), agent_log::Event{agent_log::Event::Write{at, agent, rel, std::nullopt}});
  }
  // The newest snapshot's text and whether it carries its keep marker.
  std::pair<std::string, bool> newest_snapshot(const std::string& rel) {
    auto stamp = history::newest(v.root(), rel);
    // With no snapshot the pair holds a placeholder, so a comparison fails with a readable value
    // instead of dereferencing an empty optional.
    if (!stamp) return {"<none>", false};
    const fs::path dir = v.root() / ".vaskel" / "history" / rel;
    return {v.read(".vaskel/history/" + rel + "/" + std::to_string(*stamp)),
            fs::exists(dir / (std::to_string(*stamp) + ".keep"))};
  }
  Result<SaveOutcome> save(const std::string& rel, const std::string& content, std::optional<std::string> base) {
    return note_save::save(v.root(), rel, content, base);
  }
};

}  // namespace

// The dumps are compared as strings, so key order counts as well. An unknown writer is written as
// null, not left out as the agent of a SnapshotMeta is.
TEST_F(NoteSave, OutcomeJson) {
  struct Case {
    SaveOutcome o;
    const char* json;
  };
  const Case cases[] = {
      {{Saved{}}, R"({"kind":"saved"})"},
      {{Merged{"a\nb", "claude"}}, R"({"kind":"merged","text":"a\nb","by":"claude"})"},
      {{Merged{"x", std::nullopt}}, R"({"kind":"merged","text":"x","by":null})"},
      {{Kept{"claude"}}, R"({"kind":"kept","by":"claude"})"},
      {{Kept{std::nullopt}}, R"({"kind":"kept","by":null})"},
  };
  for (const auto& c : cases) EXPECT_EQ(nlohmann::ordered_json(c.o).dump(), c.json);
}

TEST_F(NoteSave, PlainSaves) {
  struct Case {
    const char* name;
    std::string disk;
    std::optional<std::string> base;
  };
  // Three ways past a merge: nothing changed since the base, no base to compare with, and a disk
  // text that differs from the base but already equals the new content.
  const Case cases[] = {
      {"disk equals base", "one\ntwo\n", "one\ntwo\n"},
      {"no base never merges", "changed outside\n", std::nullopt},
      {"disk already holds the editor's text", "mine\n", "older\n"},
  };
  for (const auto& c : cases) {
    // The previous case left "mine" on disk, so each one sets its own starting text.
    v.note("a.md", c.disk);
    auto r = save("a.md", "mine\n", c.base);
    ASSERT_TRUE(r) << c.name << ": " << r.error().message();
    EXPECT_EQ(*r, SaveOutcome{Saved{}}) << c.name;
    EXPECT_EQ(v.note_text("a.md"), "mine\n") << c.name;
  }
}

TEST_F(NoteSave, OutsideAppendMergesWithTheEditorsEdit) {
  // The two sides touch different lines: the editor changes the title, the disk gains a fourth
  // line. Both changes therefore fit into one text.
  const std::string base = "# Title\nline one\nline two\n";
  v.note("a.md", base + "agent line\n");
  agent_wrote("claude", "a.md", util::now_ms() - 60'000);

  auto r = save("a.md", "# New title\nline one\nline two\n", base);
  ASSERT_TRUE(r) << r.error().message();
  const std::string merged = "# New title\nline one\nline two\nagent line\n";
  EXPECT_EQ(*r, (SaveOutcome{Merged{merged, "claude"}}));
  EXPECT_EQ(v.note_text("a.md"), merged);
  // The outside text is a kept snapshot.
  EXPECT_EQ(newest_snapshot("a.md"), std::make_pair(base + "agent line\n", true));
}

TEST_F(NoteSave, ByIsNullWithoutARecentAgentWrite) {
  const std::string base = "a\nb\nc\n";
  v.note("a.md", "a\nb\nc\nd\n");
  v.note("b.md", "a\nb\nc\nd\n");
  // Another note's agent, and this note's agent 30 minutes and 1 ms ago.
  agent_wrote("claude", "b.md", util::now_ms());
  // The write is dated one second beyond the window. The save reads the clock later than this line
  // does, so the entry can only look older by then, never recent.
  agent_wrote("claude", "a.md", util::now_ms() - note_save::kLastWriterWindowMs - 1'000);

  auto r = save("a.md", "A\nb\nc\n", base);
  ASSERT_TRUE(r) << r.error().message();
  // The merge itself does not depend on the log; a missing writer changes only the name reported.
  EXPECT_EQ(*r, (SaveOutcome{Merged{"A\nb\nc\nd\n", std::nullopt}}));
}

TEST_F(NoteSave, OverlappingEditsKeepTheEditorsTextAndTheOtherInHistory) {
  const std::string base = "a\nb\nc\n";
  // Both sides rewrite the second line of the base, so no merge can hold both versions.
  v.note("a.md", "a\nagent's b\nc\n");
  agent_wrote("claude", "a.md", util::now_ms());

  auto r = save("a.md", "a\nmy b\nc\n", base);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(*r, (SaveOutcome{Kept{"claude"}}));
  EXPECT_EQ(v.note_text("a.md"), "a\nmy b\nc\n");
  EXPECT_EQ(newest_snapshot("a.md"), std::make_pair(std::string("a\nagent's b\nc\n"), true));
}

TEST_F(NoteSave, KeptTextSurvivesTheNextEditorSaves) {
  // The outside text equals the newest, unkept snapshot (someone reverted
  // the file); keeping it must still protect it from coalescing.
  v.note("a.md", "first\n");
  ASSERT_TRUE(save("a.md", "outside\n", std::nullopt));  // kept snapshot "first"
  ASSERT_TRUE(save("a.md", "second\n", std::nullopt));   // unkept snapshot "outside"
  v.note("a.md", "outside\n");                           // reverted behind our back

  // The disk text "outside" matches neither the base "second" nor the new text, and both sides
  // changed the same line, so the outcome is kept.
  auto r = save("a.md", "mine\n", "second\n");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->kind(), "kept");
  // These two saves follow within the coalescing window. The first stores "mine" as an unkept
  // snapshot and the second overwrites it with "mine again"; without its marker, "outside" would
  // have been overwritten by the first.
  ASSERT_TRUE(save("a.md", "mine again\n", "mine\n"));
  ASSERT_TRUE(save("a.md", "and again\n", "mine again\n"));

  // The newest snapshot now holds the editor's own text, so the whole history is searched.
  bool found = false;
  for (const auto& s : history::list_snapshots(v.root(), "a.md"))
    found = found || history::read_snapshot(v.root(), "a.md", s.timestamp) == "outside\n";
  EXPECT_TRUE(found);
}

TEST_F(NoteSave, BytesThatAreNotTextAreKeptNotMerged) {
  const std::string bad = "a\n\xFF\xFE\n";
  v.note("a.md", bad);
  auto r = save("a.md", "a\nmine\n", "a\nb\n");
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(*r, (SaveOutcome{Kept{std::nullopt}}));
  EXPECT_EQ(v.note_text("a.md"), "a\nmine\n");
  // The snapshot must hold the exact bytes, including those that are not valid UTF-8.
  EXPECT_EQ(newest_snapshot("a.md"), std::make_pair(bad, true));
}

TEST_F(NoteSave, WritePathErrorsComeBack) {
  // A base shows the editor once had the note, yet saving must not bring a missing file back.
  auto gone = save("gone.md", "text", "base");
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), AppError::not_found("gone.md"));
  EXPECT_FALSE(fs::exists(v.notes() / "gone.md"));

  auto bad = save("../escape.md", "text", "base");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind(), ErrorKind::invalid_path);
  EXPECT_FALSE(fs::exists(v.root() / "escape.md"));
}
