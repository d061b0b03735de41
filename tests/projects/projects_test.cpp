/*
 * Checks folders that become projects through a marker file, and the tasks gathered from the notes
 * inside them. A folder path is first checked for being the notes root, and a folder without the
 * marker is reported as not found. Listing walks the tree for markers and counts tasks per
 * project, leaving nested projects to count their own. New tasks are appended to a note in the
 * project or get a note of their own, and the next task is picked by status, priority, due date
 * and then list order.
 */
#include "projects/projects.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/tempdir.hpp"

namespace vaskel::projects {
namespace {

using issues::Issue;
using issues::IssueStatus;
using testing::TempVault;
namespace fs = std::filesystem;

std::vector<std::string> rels_lines(const std::vector<Issue>& list) {
  std::vector<std::string> out;
  // Line numbers are zero-based, so a task on the first line of a note ends in ":0".
  for (const auto& i : list) out.push_back(i.rel + ":" + std::to_string(i.line));
  return out;
}

class Projects : public ::testing::Test {
 protected:
  TempVault vault;
  // The marker's presence is what counts, so an empty file will do.
  void mark(const std::string& rel) { vault.note(rel + "/.vaskel-project", ""); }
};

TEST_F(Projects, RootAndMissingFoldersAreRefused) {
  // Different spellings of the same folder: slashes and dots are resolved before the root check,
  // so none of them gets past it.
  for (const char* rel : {"", "/", "//", ".", "./."}) {
    EXPECT_EQ(set_project(vault.root(), rel, true).error().message(),
              "invalid input: the notes root cannot be a project")
        << rel;
    EXPECT_EQ(project_issues(vault.root(), rel).error().message(), "invalid input: the notes root cannot be a project");
    EXPECT_EQ(add_issue(vault.root(), rel, "x", IssueStatus::Todo).error().message(),
              "invalid input: the notes root cannot be a project");
    EXPECT_EQ(create_issue_note(vault.root(), rel, "x", "").error().message(),
              "invalid input: the notes root cannot be a project");
  }
  vault.note("file.md", "");
  fs::create_directories(vault.notes() / "plain");
  // A file, a missing folder and a missing folder with a slash. The error repeats the path just as
  // it was given, slash included.
  for (const char* rel : {"file.md", "nope", "nope/"}) {
    const auto r = set_project(vault.root(), rel, true);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), AppError::not_found(rel));
  }
  // The folder exists here but has no marker, which gives the same error as a missing one.
  EXPECT_EQ(project_issues(vault.root(), "plain/").error(), AppError::not_found("plain/"));
  EXPECT_EQ(add_issue(vault.root(), "plain", "x", IssueStatus::Todo).error(), AppError::not_found("plain"));
}

TEST_F(Projects, MarkerOnAndOff) {
  fs::create_directories(vault.notes() / "P");
  vault.note("P/a.md", "- [ ] a\n");
  ASSERT_TRUE(set_project(vault.root(), "P/", true));
  EXPECT_TRUE(fs::is_regular_file(vault.notes() / "P/.vaskel-project"));
  // Setting or clearing the marker twice is not an error, so callers need not look at the current
  // state first.
  ASSERT_TRUE(set_project(vault.root(), "P", true));
  ASSERT_TRUE(set_project(vault.root(), "P", false));
  EXPECT_FALSE(fs::exists(vault.notes() / "P/.vaskel-project"));
  ASSERT_TRUE(set_project(vault.root(), "P", false));
  EXPECT_EQ(vault.note_text("P/a.md"), "- [ ] a\n");
  // A folder in the marker's place cannot serve as the marker, and turning the project on reports
  // that as an I/O error.
  fs::create_directories(vault.notes() / "P/.vaskel-project");
  EXPECT_EQ(set_project(vault.root(), "P", true).error().kind(), ErrorKind::io);
}

TEST_F(Projects, ListingOrderNestingAndCounts) {
  mark("beta");
  mark("Alpha");
  mark("Alpha/Inner");
  mark("alpha2");
  // A hidden folder is skipped along with what is below it, even when both carry markers.
  mark(".hidden");
  mark(".hidden/deep");
  // The parent has no marker, so the walk must go on below plain folders to find this one.
  mark("plain/Sub");
  vault.note("Alpha/a.md", "- [ ] a\n- [/] b\n- [x] c\n- [-] d\n");
  vault.note("Alpha/Inner/i.md", "- [ ] inner\n");
  vault.note("Alpha/upper.MD", "- [ ] not a note\n");
  vault.note("Alpha/bad.md", "- [ ] \xff\xfe\n");
  vault.note("beta/.dot.md", "- [ ] hidden\n");
  const auto list = list_projects(vault.root());
  ASSERT_TRUE(list);
  std::vector<std::string> rels;
  for (const auto& p : *list) rels.push_back(p.rel);
  EXPECT_EQ(rels, (std::vector<std::string>{"Alpha", "Alpha/Inner", "alpha2", "beta", "plain/Sub"}));
  // Each count stays at 1: the nested project's task, the note with an upper-case extension and
  // the one that is not valid UTF-8 add nothing.
  EXPECT_EQ(to_json((*list)[0]).dump(), R"({"rel":"Alpha","name":"Alpha","todo":1,"doing":1,"done":1,"canceled":1})");
  EXPECT_EQ((*list)[1].todo, 1u);
  EXPECT_EQ((*list)[4].name, "Sub");
}

TEST_F(Projects, IssuesInFilesBeforeSubFolders) {
  mark("P");
  vault.note("P/b.md", "- [ ] b\n");
  vault.note("P/a/x.md", "- [ ] x\n");
  vault.note("P/Nested/n.md", "- [ ] n\n");
  mark("P/Nested");
  vault.note("top.md", "- [ ] top\n");
  // Files in a folder come before its sub-folders, so b.md precedes a/x.md. The nested project's
  // tasks are left out.
  EXPECT_EQ(rels_lines(*project_issues(vault.root(), "P")), (std::vector<std::string>{"P/b.md:0", "P/a/x.md:0"}));
  // Called this way from the notes root, the nested project is included. Sub-folders are not in
  // byte order, which would put "Nested" before "a".
  EXPECT_EQ(rels_lines(*issues_in(vault.root(), vault.notes(), false)),
            (std::vector<std::string>{"top.md:0", "P/b.md:0", "P/a/x.md:0", "P/Nested/n.md:0"}));
}

TEST_F(Projects, MissingNotesFolderHasNothing) {
  fs::remove_all(vault.notes());
  // A missing notes folder gives an empty list and not an error.
  EXPECT_TRUE(list_projects(vault.root())->empty());
  EXPECT_TRUE(issues_in(vault.root(), vault.notes(), false)->empty());
}

TEST_F(Projects, FolderLinkCycleEnds) {
  mark("P");
  vault.note("P/a.md", "- [ ] a\n");
  // The link leads back to its own parent. The walk must notice this, or it would not end, and the
  // one task must not be listed twice.
  fs::create_directory_symlink(vault.notes() / "P", vault.notes() / "P/loop");
  EXPECT_EQ(rels_lines(*project_issues(vault.root(), "P")), (std::vector<std::string>{"P/a.md:0"}));
  EXPECT_EQ(list_projects(vault.root())->size(), 1u);
}

TEST_F(Projects, AddIssueCreatesTasksNote) {
  mark("P");
  const auto rel = add_issue(vault.root(), "P", "  Write it #x  ", IssueStatus::Todo);
  ASSERT_TRUE(rel) << rel.error().message();
  EXPECT_EQ(*rel, "P/Tasks.md");
  const std::string text = vault.note_text("P/Tasks.md");
  EXPECT_TRUE(text.starts_with("# Tasks\n\n- [ ] Write it #x \u25F7")) << text;
  // The 17 bytes are a stamp such as 2025-03-05T14:30, which has 16 characters, and the final
  // newline.
  EXPECT_EQ(text.size(), std::string("# Tasks\n\n- [ ] Write it #x \u25F7").size() + 17);
  EXPECT_TRUE(text.ends_with("\n"));
}

TEST_F(Projects, AddIssueAppendsToBacklogFirst) {
  mark("P");
  // The last line has no newline, so one must be added before the new task, or both would end up
  // on one line.
  vault.note("P/Backlog.md", "# B\n- [ ] old");
  vault.note("P/Tasks.md", "");
  ASSERT_EQ(*add_issue(vault.root(), "P", "done one", IssueStatus::Done), "P/Backlog.md");
  const auto issues = issues::parse_issues("", vault.note_text("P/Backlog.md"));
  ASSERT_EQ(issues.size(), 2u);
  EXPECT_EQ(issues[1].status, IssueStatus::Done);
  // A task added as done gets both stamps from the same minute.
  EXPECT_TRUE(issues[1].created && issues[1].closed && *issues[1].created == *issues[1].closed);
  fs::remove(vault.notes() / "P/Backlog.md");
  // With the backlog gone the task goes to the existing empty Tasks.md, which gets no heading;
  // that is written when the note is created.
  ASSERT_EQ(*add_issue(vault.root(), "P", "c", IssueStatus::Canceled), "P/Tasks.md");
  EXPECT_TRUE(vault.note_text("P/Tasks.md").starts_with("- [-] c \u25F7"));
  // The folder is not a project either, so this error shows that the text is checked before the
  // folder.
  for (const char* bad : {"   ", "two\nlines"})
    EXPECT_EQ(add_issue(vault.root(), "nowhere", bad, IssueStatus::Todo).error().message(),
              "invalid input: invalid task text");
}

TEST_F(Projects, AddIssueNeverWritesThroughALinkOut) {
  testing::TempDir outside;
  outside.write("Tasks.md", "outside\n");
  mark("P");
  fs::create_symlink(outside / "Tasks.md", vault.notes() / "P/Tasks.md");
  const auto r = add_issue(vault.root(), "P", "x", IssueStatus::Todo);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), ErrorKind::invalid_path);
  EXPECT_EQ(outside.read("Tasks.md"), "outside\n");
}

TEST_F(Projects, CreateIssueNote) {
  mark("P");
  const auto first = create_issue_note(vault.root(), "P", "  Big idea ", "  ");
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(*first, "P/issues/Big idea.md");
  // The title is trimmed for both the file name and the heading, and a blank body adds nothing.
  EXPECT_EQ(vault.note_text(*first), "# Big idea\n\n");
  const auto second = create_issue_note(vault.root(), "P", "Big idea", " body \n");
  ASSERT_TRUE(second);
  // A title already in use gets a number, so the first note is not overwritten.
  EXPECT_EQ(*second, "P/issues/Big idea 2.md");
  EXPECT_EQ(vault.note_text(*second), "# Big idea\n\nbody\n\n");
}

TEST(ProjectsNext, Ordering) {
  auto issue = [](std::string title, IssueStatus s, std::optional<issues::Priority> p = {},
                  std::optional<std::string> due = {}) {
    Issue i;
    i.title = std::move(title);
    i.status = s;
    i.priority = p;
    i.due = std::move(due);
    return i;
  };
  using P = issues::Priority;
  // Status outranks priority: a task in progress wins over an urgent one not yet started.
  EXPECT_EQ(next_issue({issue("t", IssueStatus::Todo, P::Urgent), issue("d", IssueStatus::Doing)})->title, "d");
  // With equal priority the earlier due date wins, and a task without one comes after both,
  // although it is first in the list.
  EXPECT_EQ(next_issue({issue("none", IssueStatus::Todo, P::High),
                        issue("late", IssueStatus::Todo, P::High, "2026-02-01"),
                        issue("early", IssueStatus::Todo, P::High, "2026-01-01")})
                ->title,
            "early");
  // No due date still ranks ahead of a date in the year 9999, so an undated task is placed before
  // such far-off dates and not after all dated ones.
  EXPECT_EQ(next_issue({issue("y9999", IssueStatus::Todo, {}, "9999-01-01"), issue("none", IssueStatus::Todo)})->title,
            "none");
  EXPECT_EQ(next_issue({issue("first", IssueStatus::Todo), issue("second", IssueStatus::Todo)})->title, "first");
  // Finished and canceled tasks are not candidates, so a list of nothing else gives no result.
  EXPECT_FALSE(next_issue({issue("x", IssueStatus::Done), issue("y", IssueStatus::Canceled)}));
}

}  // namespace
}  // namespace vaskel::projects
