/*
 * Checks finding open tasks and ticking them off. open_task_text decides whether a single line is
 * an open task and returns its cleaned text, and open_tasks reports such lines across the vault
 * with their position. complete_task takes that same position and text back and changes the file
 * only if both still match. The tests therefore fix the line numbering from 0, the sort order and
 * the refusal of stale tasks.
 */
#include "search/tasks.hpp"

#include <gtest/gtest.h>

#include "support/tempdir.hpp"

namespace vaskel::tasks {
namespace {

// The bullet may be "-", "*" or "+", followed by exactly one space and the box. Quote marks may
// stand in front if they are written together: ">>" is accepted and "> >" is not. A box with no
// text after trimming is no task, and neither is a numbered item.
TEST(TasksOpenTaskText, LineForms) {
  struct Case {
    const char* line;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"- [ ] Buy milk", "Buy milk"},    {"  * [ ] Buy milk ", "Buy milk"}, {"> - [ ] Buy milk", "Buy milk"},
      {">> - [ ] Buy milk", "Buy milk"}, {"+ [ ] Buy milk\r", "Buy milk"},  {"\t- [ ] tabbed", "tabbed"},
      {"> > - [ ] x", std::nullopt},     {"- [x] Buy milk", std::nullopt},  {"- [ ]", std::nullopt},
      {"- [ ]   ", std::nullopt},        {"- [ ] \r\r", std::nullopt},      {"-  [ ] x", std::nullopt},
      {"1. [ ] x", std::nullopt},        {"-[ ] x", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(open_task_text(c.line), c.want) << c.line;
}

class TasksVault : public ::testing::Test {
 protected:
  testing::TempVault v;
};

TEST_F(TasksVault, OpenTasksSkipFencesAndSortByLowerRel) {
  v.note("c.md", "- [ ] c one\n");
  v.note("B/x.md", "intro\n```\n- [ ] fenced\n```\n- [ ] after fence\n- [ ] second\n");
  v.note("a.md", "---\n- [ ] in front matter\n---\n- [x] done\n");
  v.note("upper.MD", "- [ ] not a note\n");
  auto tasks = open_tasks(v.root());
  ASSERT_TRUE(tasks);
  const std::vector<OpenTask> want = {
      {"a.md", "a", 1, "in front matter"},
      {"B/x.md", "x", 4, "after fence"},
      {"B/x.md", "x", 5, "second"},
      {"c.md", "c", 0, "c one"},
  };
  EXPECT_EQ(*tasks, want);
  nlohmann::json j = want[0];
  // nlohmann::json sorts its keys by name, so this string does not show the order in which the
  // fields were set.
  EXPECT_EQ(j.dump(), R"({"line":1,"rel":"a.md","text":"in front matter","title":"a"})");
}

// Rels that lower-case alike sort as one: their tasks interleave by line.
TEST_F(TasksVault, RelsEqualWhenLowered) {
  // These must be two separate files, so the test needs a file system that tells upper from lower
  // case.
  v.note("N.md", "- [ ] upper 0\nx\n- [ ] upper 2\n");
  v.note("n.md", "x\n- [ ] lower 1\n");
  auto tasks = open_tasks(v.root());
  ASSERT_TRUE(tasks);
  ASSERT_EQ(tasks->size(), 3u);
  EXPECT_EQ((*tasks)[0].text, "upper 0");
  EXPECT_EQ((*tasks)[1].text, "lower 1");
  EXPECT_EQ((*tasks)[2].text, "upper 2");
}

// The task text contains a box of its own, so replacing each "[ ]" would damage it. The "\r\n"
// endings and the missing final newline must also survive the rewrite.
TEST_F(TasksVault, CompleteTicksOnlyTheFirstBoxAndKeepsLineEnds) {
  v.note("n.md", "x\r\n- [ ] compare [ ] boxes\r\nend");
  ASSERT_TRUE(complete_task(v.root(), "n.md", 1, "compare [ ] boxes"));
  EXPECT_EQ(v.note_text("n.md"), "x\r\n- [x] compare [ ] boxes\r\nend");
}

TEST_F(TasksVault, CompleteRefusesAChangedOrMissingTask) {
  const std::string text = "a\nb\nc\n- [ ] Buy oat milk\n";
  v.note("n.md", text);
  // In turn: the right line with other text, the right text on another line, the position after
  // the last newline, and a line far past the end. They share one error, and the file must stay
  // untouched.
  for (auto [line, t] : std::vector<std::pair<std::size_t, std::string>>{
           {3, "Buy milk"}, {2, "Buy oat milk"}, {4, "Buy oat milk"}, {99, "Buy oat milk"}}) {
    auto r = complete_task(v.root(), "n.md", line, t);
    ASSERT_FALSE(r) << line;
    EXPECT_EQ(r.error(), AppError::invalid_input("task no longer exists")) << line;
  }
  EXPECT_EQ(v.note_text("n.md"), text);
  // Already ticked: refused the second time.
  ASSERT_TRUE(complete_task(v.root(), "n.md", 3, "Buy oat milk"));
  // Ticking turned the line into a done task, so it no longer matches as an open one.
  EXPECT_FALSE(complete_task(v.root(), "n.md", 3, "Buy oat milk"));
}

TEST_F(TasksVault, CompleteKeepsAHistorySnapshot) {
  v.note("n.md", "- [ ] t\n");
  ASSERT_TRUE(complete_task(v.root(), "n.md", 0, "t"));
  EXPECT_TRUE(std::filesystem::exists(v.root() / ".vaskel" / "history"));
}

// Errors from reaching the note keep their own kinds and are not turned into "task no longer
// exists".
TEST_F(TasksVault, CompletePassesOnNoteErrors) {
  EXPECT_EQ(complete_task(v.root(), "missing.md", 0, "t").error().kind(), ErrorKind::not_found);
  EXPECT_EQ(complete_task(v.root(), "../x.md", 0, "t").error().kind(), ErrorKind::invalid_path);
}

}  // namespace
}  // namespace vaskel::tasks
