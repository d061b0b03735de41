/*
 * Checks the edits made to one task line in a note: status, claim, priority, text and added notes.
 * Each edit names the line by number and by the text it is expected to hold, so a task that moved
 * or changed is refused instead of the wrong line being rewritten. The lower-level rewrite hands
 * split lines to a callback and runs it again on fresh lines when the file changed meanwhile. The
 * fixture writes a note, runs one edit and reads the note back, while snapshots and the agent log
 * show what was recorded beside it.
 */
#include "projects/issue_edits.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/tempdir.hpp"
#include "vault/agent_log.hpp"
#include "vault/history.hpp"

namespace vaskel::issues {
namespace {

using S = IssueStatus;
using testing::TempVault;

std::string msg(const Status& r) { return r ? "ok" : r.error().message(); }

// A stamp-bearing result, taken against the clock read before and after, so
// a minute turning over during the test cannot fail it.
void expect_stamped(const std::string& got, const std::string& before, const std::string& pattern,
                    const std::string& after) {
  auto fill = [&](const std::string& stamp) {
    std::string out = pattern;
    // Replaces one placeholder per round until none is left, so a pattern may hold several. The
    // stamp itself must not contain the placeholder, or the loop would not end.
    for (std::size_t p; (p = out.find("{now}")) != std::string::npos;) out.replace(p, 5, stamp);
    return out;
  };
  if (got != fill(before)) {
    EXPECT_EQ(got, fill(after));
  }
}

class IssueEdits : public ::testing::Test {
 protected:
  TempVault vault;
  // Writes the note, runs the edit, returns the note's text afterwards.
  template <typename F>
  std::string edit(const std::string& text, F&& f, std::string* error = nullptr) {
    // Overwrites t.md on each call, so one test can run several edits without the earlier ones
    // showing through.
    vault.note("t.md", text);
    const auto r = f(vault.root());
    // A caller that passes no error string expects success, so a failed edit fails the test here.
    if (error) *error = msg(r);
    else EXPECT_TRUE(r) << msg(r);
    return vault.note_text("t.md");
  }
};

TEST_F(IssueEdits, ReadLinesRoundTripsTheText) {
  vault.note("a.md", "x\r\ny\n");
  const auto lines = read_lines(vault.root(), "a.md");
  ASSERT_TRUE(lines);
  // Splitting is on the newline alone: the carriage return stays on its line and the final newline
  // yields a last empty piece. Joining the pieces with newlines gives back the same bytes.
  EXPECT_EQ(*lines, (std::vector<std::string>{"x\r", "y", ""}));
  EXPECT_EQ(read_lines(vault.root(), "none.md").error().kind(), ErrorKind::not_found);
}

TEST_F(IssueEdits, RestampedTable) {
  struct Case {
    std::string text;
    S status;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"Ship it #web +ada \u25F72025-03-01T10:00", S::Done,
       "Ship it #web \u25F72025-03-01T10:00 \u27132025-03-05T14:30 \u2713by:ada"},
      {"Ship it \u27132025-03-05T14:30 \u2713by:ada \u2713by:bob", S::Done,
       "Ship it \u27132025-03-05T14:30 \u2713by:ada"},
      {"Plain", S::Done, "Plain \u27132025-03-05T14:30"},
      {"Old \u27132025-01-01 \u2713by:ada", S::Canceled, "Old \u27172025-03-05T14:30"},
      {"Old \u27172024-01-01 \u27132025-01-01", S::Canceled, "Old \u27172024-01-01"},
      {"Fix +ada", S::Todo, "Fix"},
      {"Fix +ada \u27132025-01-01 \u2713by:ada", S::Doing, "Fix +ada"},
      {"\u25F72025-02-02 Keep !high @2025-01-01 #t", S::Todo, "\u25F72025-02-02 Keep !high @2025-01-01 #t"},
  };
  for (const auto& c : cases) {
    std::string got;
    for (const auto& w : restamped(words(c.text), c.status, "2025-03-05T14:30")) got += (got.empty() ? "" : " ") + w;
    EXPECT_EQ(got, c.want) << c.text;
  }
}

TEST_F(IssueEdits, StatusRewritesTheLineWithStamps) {
  // Taken before the edit; the second reading is an argument of the check below and so comes after
  // it.
  const std::string before = now_stamp();
  const auto text = edit("# T\n- [/] Ship it #web +ada \u25F72025-03-01T10:00\nafter\n", [](const auto& v) {
    return set_issue_status(v, "t.md", 1, "Ship it #web +ada \u25F72025-03-01T10:00", S::Done, false);
  });
  expect_stamped(text, before, "# T\n- [x] Ship it #web \u25F72025-03-01T10:00 \u2713{now} \u2713by:ada\nafter\n",
                 now_stamp());
}

TEST_F(IssueEdits, SameStatusAgainWritesNothing) {
  const std::string line = "- [x] Ship it \u27132025-03-05T14:30 \u2713by:ada";
  vault.note("t.md", line + "\n");
  ASSERT_TRUE(set_issue_status(vault.root(), "t.md", 0, "Ship it \u27132025-03-05T14:30 \u2713by:ada", S::Done, false));
  EXPECT_EQ(vault.note_text("t.md"), line + "\n");
  // No snapshot shows that the edit skipped the write, rather than writing the same text again.
  EXPECT_TRUE(history::list_snapshots(vault.root(), "t.md").empty());
}

TEST_F(IssueEdits, BoxOnlyChangeKeepsTheRestOfTheLine) {
  const auto text = edit("-  [ ] x\n- [ ]  Fix +ada  \r\n",
                         [](const auto& v) { return set_issue_status(v, "t.md", 1, "Fix +ada", S::Doing, false); });
  EXPECT_EQ(text, "-  [ ] x\n- [/]  Fix +ada  \r\n");
  EXPECT_EQ(edit("- [/] Fix +ada\r\n",
                 [](const auto& v) { return set_issue_status(v, "t.md", 0, "Fix +ada", S::Todo, false); }),
            "- [ ] Fix\r\n");
}

TEST_F(IssueEdits, TaskNoLongerExists) {
  std::string error;
  for (std::size_t line : {0u, 1u, 9u}) {
    const auto text = edit(
        "- [ ] Changed\nplain\n",
        [&](const auto& v) { return set_issue_status(v, "t.md", line, "Original", S::Done, false); }, &error);
    EXPECT_EQ(error, "invalid input: task no longer exists") << line;
    EXPECT_EQ(text, "- [ ] Changed\nplain\n");
  }
}

TEST_F(IssueEdits, ClaimReplacesAgentAndRecordsTheClaim) {
  // The name is trimmed and its inner space becomes a hyphen, since the agent mark has to be a
  // single word. The former agent and by mark go, the new agent is put last, and the indent and
  // bullet stay.
  const auto text = edit("  * [ ] Write docs +bob \u2713by:bob \u25F72025-02-02\n", [](const auto& v) {
    return claim_issue(v, "t.md", 0, "Write docs +bob \u2713by:bob \u25F72025-02-02", " Claude Code", false);
  });
  EXPECT_EQ(text, "  * [/] Write docs \u25F72025-02-02 +Claude-Code\n");
  const auto events = agent_log::read_events(vault.root());
  ASSERT_EQ(events.size(), 1u);
  const auto* claim = events[0].as<agent_log::Event::Claim>();
  ASSERT_NE(claim, nullptr);
  EXPECT_EQ(claim->agent, "Claude-Code");
  EXPECT_EQ(claim->rel, "t.md");
  // The logged title is the text without its marks.
  EXPECT_EQ(claim->title, "Write docs");
}

TEST_F(IssueEdits, ClaimRefusesBadNamesBeforeReading) {
  for (const char* name : {"4o", "  ", "!!"}) {
    // The note does not exist, so getting the name error instead of a not-found error proves that
    // the name is checked first.
    const auto r = claim_issue(vault.root(), "missing.md", 0, "x", name, false);
    EXPECT_EQ(msg(r), "invalid input: agent name must start with a letter") << name;
  }
  // Claiming a finished task reopens it: the box goes back to doing and the closing marks are
  // removed.
  EXPECT_EQ(edit("- [x] Done \u27132025-01-01 \u2713by:x\n",
                 [](const auto& v) {
                   return claim_issue(v, "t.md", 0, "Done \u27132025-01-01 \u2713by:x", "ada", false);
                 }),
            "- [/] Done +ada\n");
}

TEST_F(IssueEdits, Priority) {
  // Every priority word on the line goes, whatever its letter case, and the new one is put at the
  // end. Passing no priority just removes them.
  EXPECT_EQ(edit("- [ ] Task !low !MED due\n",
                 [](const auto& v) {
                   return set_issue_priority(v, "t.md", 0, "Task !low !MED due", Priority::High, false);
                 }),
            "- [ ] Task due !high\n");
  EXPECT_EQ(edit("- [/] Task !low !MED due\n",
                 [](const auto& v) {
                   return set_issue_priority(v, "t.md", 0, "Task !low !MED due", std::nullopt, false);
                 }),
            "- [/] Task due\n");
  // The priority is already the one asked for, so the line keeps even its trailing spaces.
  vault.note("t.md", "- [ ] Task !low  \n");
  ASSERT_TRUE(set_issue_priority(vault.root(), "t.md", 0, "Task !low", Priority::Low, false));
  EXPECT_EQ(vault.note_text("t.md"), "- [ ] Task !low  \n");
}

TEST_F(IssueEdits, ReplaceText) {
  // The new text is trimmed and takes the place of the marks as well, so the closing stamp is lost
  // while the box stays checked.
  EXPECT_EQ(edit("- [x] Old \u27132025-01-01\r\n",
                 [](const auto& v) { return replace_issue_text(v, "t.md", 0, "Old \u27132025-01-01", " New words "); }),
            "- [x] New words\r\n");
  EXPECT_EQ(msg(replace_issue_text(vault.root(), "missing.md", 0, "x", "two\nlines")),
            "invalid input: invalid task text");
  EXPECT_EQ(msg(replace_issue_text(vault.root(), "missing.md", 0, "x", "  ")), "invalid input: invalid task text");
}

TEST_F(IssueEdits, AddNoteAfterTheBlock) {
  // The new note goes after the last line of the task's block, here the continuation line, and is
  // indented two spaces more than the task.
  EXPECT_EQ(edit("  - [ ] T\n    - a\n      more\n  - [ ] U\n",
                 [](const auto& v) { return add_issue_note(v, "t.md", 0, "T", " Use a queue ", false); }),
            "  - [ ] T\n    - a\n      more\n    - Use a queue\n  - [ ] U\n");
  // A blank line ends the block, so the note lands right under the task and not after the later
  // item. It takes on the note's CRLF endings.
  EXPECT_EQ(edit("- [ ] T\r\n\r\n  - later\r\n",
                 [](const auto& v) { return add_issue_note(v, "t.md", 0, "T", "n", false); }),
            "- [ ] T\r\n  - n\r\n\r\n  - later\r\n");
  EXPECT_EQ(msg(add_issue_note(vault.root(), "missing.md", 0, "T", "a\nb", false)),
            "invalid input: a decision must be one line");
}

TEST_F(IssueEdits, CheckpointRecordsTheAgentsWrite) {
  vault.note("t.md", "- [ ] A\n");
  // The agent's name comes from the surrounding as_agent call, not from an argument of the edit.
  // The final true is what the other status edits here pass as false.
  ASSERT_TRUE(
      agent_log::as_agent("ada", [&] { return set_issue_status(vault.root(), "t.md", 0, "A", S::Canceled, true); }));
  const auto events = agent_log::read_events(vault.root());
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind(), "write");
  EXPECT_EQ(events[0].agent(), "ada");
}

TEST_F(IssueEdits, RefusesANoteLinkedOutOfTheNotesFolder) {
  testing::TempDir outside;
  outside.write("x.md", "- [ ] A\n");
  std::filesystem::create_symlink(outside / "x.md", vault.notes() / "link.md");
  const auto r = set_issue_status(vault.root(), "link.md", 0, "A", S::Done, false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), ErrorKind::invalid_path);
  // The link's target must be untouched, not just the call refused.
  EXPECT_EQ(outside.read("x.md"), "- [ ] A\n");
}

TEST_F(IssueEdits, OutsideEditMadeDuringTheEditIsKept) {
  vault.note("t.md", "- [ ] A\nfirst\n");
  int runs = 0;
  // The callback can run more than once, so it must work from the lines it is handed and keep
  // nothing from an earlier run.
  const auto r = rewrite(vault.root(), "t.md", false, [&](std::vector<std::string>& lines) -> Result<bool> {
    // The first time round, another writer changes a different line.
    if (runs++ == 0) vault.note("t.md", "- [ ] A\nchanged elsewhere\n");
    // Checked inside the callback so that a second run tests the fresh lines, where the task might
    // have moved.
    VCHECK(check_line(lines, 0, "A"));
    lines[0] = "- [x] A";
    return true;
  });
  ASSERT_TRUE(r) << msg(r);
  // The first result was dropped because the file had changed under it; the second was built on
  // the other writer's text.
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(vault.note_text("t.md"), "- [x] A\nchanged elsewhere\n");
}

TEST_F(IssueEdits, AWriterThatNeverStopsIsRefusedNotOverwritten) {
  vault.note("t.md", "- [ ] A\n");
  int runs = 0;
  const auto r = rewrite(vault.root(), "t.md", false, [&](std::vector<std::string>& lines) -> Result<bool> {
    // The counter makes the file differ on each run, so no attempt can find the note as it was
    // read.
    vault.note("t.md", "- [ ] A\n" + std::to_string(++runs) + "\n");
    lines[0] = "- [x] A";
    return true;
  });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), ErrorKind::conflict);
  // The last outside write survives. The number of attempts is left open, but they must come to an
  // end.
  EXPECT_EQ(vault.note_text("t.md"), "- [ ] A\n" + std::to_string(runs) + "\n");
}

}  // namespace
}  // namespace vaskel::issues
