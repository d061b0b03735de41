/*
 * Checks moving a task within its note and stripping the notes under it. Both work on a block,
 * which is the task line with the deeper-indented lines below it, up to a blank line or the next
 * task at its level. Tasks are named by line number and expected text, for the moved task and the
 * target alike. A request that would leave the note as it is succeeds without writing.
 */
#include "projects/issue_move.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/tempdir.hpp"
#include "vault/history.hpp"

namespace vaskel::issue_move {
namespace {

using testing::TempVault;

constexpr std::string_view kNote =
    "- [ ] A\n"
    "  - note a\n"
    "  - [ ] A1\n"
    "    - note a1\n"
    "- [ ] B\n"
    "- [ ] C\n";

std::string msg(const Status& r) { return r ? "ok" : r.error().message(); }

class IssueMove : public ::testing::Test {
 protected:
  TempVault vault;
  void SetUp() override { vault.note("t.md", kNote); }
  std::string text() const { return vault.note_text("t.md"); }
};

TEST_F(IssueMove, MovesTheWholeBlock) {
  struct Case {
    std::size_t line;
    std::string text;
    std::size_t target;
    std::string target_text;
    bool after;
    std::string want;
  };
  const std::vector<Case> cases = {
      {0, "A", 4, "B", true, "- [ ] B\n- [ ] A\n  - note a\n  - [ ] A1\n    - note a1\n- [ ] C\n"},
      {5, "C", 0, "A", false, "- [ ] C\n- [ ] A\n  - note a\n  - [ ] A1\n    - note a1\n- [ ] B\n"},
      {4, "B", 5, "C", true, "- [ ] A\n  - note a\n  - [ ] A1\n    - note a1\n- [ ] C\n- [ ] B\n"},
      {0, "A", 4, "B", false, std::string(kNote)},
      {4, "B", 0, "A", true, std::string(kNote)},
  };
  for (const auto& c : cases) {
    vault.note("t.md", kNote);
    const auto r = move_issue(vault.root(), "t.md", c.line, c.text, c.target, c.target_text, c.after, false);
    ASSERT_TRUE(r) << msg(r);
    EXPECT_EQ(text(), c.want) << c.text << " to " << c.target_text;
  }
  // The moves that change nothing wrote nothing.
  EXPECT_EQ(history::list_snapshots(vault.root(), "t.md").size(), 1u);
}

TEST_F(IssueMove, RefusedMovesChangeNothing) {
  // A1 lies inside A's own block, yet the difference in nesting is what gets reported.
  EXPECT_EQ(msg(move_issue(vault.root(), "t.md", 0, "A", 2, "A1", false, false)),
            "invalid input: tasks are nested differently");
  EXPECT_EQ(msg(move_issue(vault.root(), "t.md", 0, "A", 0, "A", false, false)),
            "invalid input: cannot move a task into itself");
  EXPECT_EQ(msg(move_issue(vault.root(), "t.md", 0, "A", 4, "Bee", false, false)),
            "invalid input: task no longer exists");
  EXPECT_EQ(msg(move_issue(vault.root(), "t.md", 1, "A", 4, "B", false, false)),
            "invalid input: task no longer exists");
  EXPECT_EQ(text(), kNote);
}

TEST_F(IssueMove, RemoveNotesKeepsNestedTasks) {
  vault.note("t.md", "- [ ] A\n  - note a\n  continued\n  - [ ] A1\n    - note a1\n  - tail\n- [ ] B\n");
  const auto removed = remove_issue_notes(vault.root(), "t.md", 0, "A");
  ASSERT_TRUE(removed) << removed.error().message();
  // Counts lines, not notes: "note a", its continuation and "tail". The note under A1 belongs to
  // A1 and stays.
  EXPECT_EQ(*removed, 3u);
  EXPECT_EQ(text(), "- [ ] A\n  - [ ] A1\n    - note a1\n- [ ] B\n");
}

TEST_F(IssueMove, BlankLineEndsTheBlock) {
  vault.note("t.md", "- [ ] A\n\n  - note a\n- [ ] B\n");
  const auto removed = remove_issue_notes(vault.root(), "t.md", 0, "A");
  ASSERT_TRUE(removed);
  // The note below the blank line is outside the block, so there is nothing to remove and no
  // write.
  EXPECT_EQ(*removed, 0u);
  EXPECT_TRUE(history::list_snapshots(vault.root(), "t.md").empty());
  ASSERT_TRUE(move_issue(vault.root(), "t.md", 0, "A", 3, "B", true, false));
  EXPECT_EQ(text(), "\n  - note a\n- [ ] B\n- [ ] A\n");
  EXPECT_EQ(remove_issue_notes(vault.root(), "t.md", 0, "A").error().message(), "invalid input: task no longer exists");
}

}  // namespace
}  // namespace vaskel::issue_move
