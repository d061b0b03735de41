/*
 * Checks how a slice of a note is cut around a task line and how an edited slice is put back. The
 * cut gives zero-based line numbers with an exclusive end, plus the revision of the whole note.
 * The write takes such a range and revision and refuses a note that has changed since. Its result
 * is the new revision, which a following write can pass on.
 */
#include "projects/issue_context.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/tempdir.hpp"
#include "text/revision.hpp"

namespace vaskel::issue_context {
namespace {

using testing::TempVault;

std::string numbered(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += "line " + std::to_string(i) + "\n";
  return out;
}

TEST(IssueContextWindow, Bounds) {
  struct Case {
    std::string text;
    std::size_t line;
    std::size_t start, end;
    std::optional<std::string> heading;
  };
  const std::string plan = "a\nb\nc\nd\ne\n## Plan\nx\n- [ ] t\ny\nz\n1\n2\n3\n4\n# Next\n";
  const std::string detail = "a\nb\nc\nd\ne\n## Plan\n### Detail\n- [ ] t\ny\nz\n1\n2\n3\n4\n# Next\n";
  // With no heading near, the cut runs from 80 lines before the line to 160 after it, so 300 gives
  // 220 to 461. A line past the end is measured from the last one: 499 - 80 = 419. Headings narrow
  // the range, and closed front matter is left out, though a line inside it stays in the cut.
  const std::vector<Case> cases = {
      {numbered(500), 300, 220, 461, std::nullopt},
      {numbered(500), 10, 0, 171, std::nullopt},
      {numbered(500), 5000, 419, 500, std::nullopt},
      {plan, 7, 5, 14, "Plan"},
      {detail, 7, 6, 14, "Detail"},
      {plan, 2, 0, 5, std::nullopt},
      {"---\ntitle: x\n---\n- [ ] t\n", 3, 3, 4, std::nullopt},
      {"---\ntitle: x\n- [ ] t\n", 2, 0, 3, std::nullopt},
      {"---\ntitle: x\n...\n- [ ] t\n", 1, 1, 4, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto w = window(c.text, c.line);
    EXPECT_EQ(w.start, c.start) << c.line;
    EXPECT_EQ(w.end, c.end) << c.line;
    EXPECT_EQ(w.line, c.line);
    EXPECT_EQ(w.heading, c.heading) << c.line;
    EXPECT_EQ(w.rev, revision::of(c.text));
  }
}

TEST(IssueContextWindow, EmptyNote) {
  // An empty note counts as one empty line, hence an end of 1.
  const auto w = window("", 0);
  EXPECT_EQ(to_json(w).dump(), R"({"start":0,"end":1,"line":0,"heading":null,"text":"","rev":"cbf29ce48422"})");
}

TEST(IssueContextWindow, TextIsTheWindowsLines) {
  const auto w = window("# H\n- [ ] a\r\nb\n# I\n", 1);
  EXPECT_EQ(w.text, "# H\n- [ ] a\r\nb");
}

TEST(IssueContextWrite, ReplacesTheRangeUnderTheRevision) {
  TempVault vault;
  vault.note("n.md", "a\nb\n");
  auto rev = write(vault.root(), "n.md", 1, 2, revision::of("a\nb\n"), "B");
  ASSERT_TRUE(rev) << rev.error().message();
  EXPECT_EQ(vault.note_text("n.md"), "a\nB\n");
  EXPECT_EQ(*rev, revision::of("a\nB\n"));
  ASSERT_TRUE(write(vault.root(), "n.md", 2, 2, *rev, "c"));
  EXPECT_EQ(vault.note_text("n.md"), "a\nB\nc\n");
  // A blank revision skips the check. The new text ends in a newline, so it splits into x, y and
  // an empty line, which is the gap before B.
  ASSERT_TRUE(write(vault.root(), "n.md", 0, 1, "  ", "x\ny\n"));
  EXPECT_EQ(vault.note_text("n.md"), "x\ny\n\nB\nc\n");
  // The note splits into six pieces, the last one empty. Empty text replaces the first five with
  // one empty line, so a single newline is left.
  ASSERT_TRUE(write(vault.root(), "n.md", 0, 5, "", ""));
  EXPECT_EQ(vault.note_text("n.md"), "\n");
}

TEST(IssueContextWrite, RefusalsChangeNothing) {
  TempVault vault;
  vault.note("n.md", "a\nb");
  const auto stale = write(vault.root(), "n.md", 0, 1, revision::of("old"), "x");
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error().kind(), ErrorKind::conflict);
  EXPECT_EQ(write(vault.root(), "n.md", 2, 1, "", "x").error().message(),
            "invalid input: the range is outside the note");
  EXPECT_EQ(write(vault.root(), "n.md", 0, 3, "", "x").error().message(),
            "invalid input: the range is outside the note");
  EXPECT_EQ(vault.note_text("n.md"), "a\nb");
  EXPECT_EQ(write(vault.root(), "none.md", 0, 0, "", "x").error().kind(), ErrorKind::not_found);
}

}  // namespace
}  // namespace vaskel::issue_context
