/*
 * Checks the note templates kept as Markdown files in a vault's .vaskel/templates folder: which
 * files are listed, how a name becomes a file name, what errors come back and how the starter set
 * is seeded. Each test works on real files in a TempDir that plays the vault. Writing and reading
 * clean names alike, so a template saved under one spelling can be read under another. Seeding
 * leaves a .project-seeded marker beside the templates, and a later run that finds it adds
 * nothing.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "settings/templates.hpp"
#include "support/tempdir.hpp"

namespace fs = std::filesystem;
using vaskel::ErrorKind;
using vaskel::testing::TempDir;
namespace templates = vaskel::templates;

TEST(Templates, ListKeepsVisibleMarkdownFilesSortedByBytes) {
  TempDir vault;
  EXPECT_TRUE(templates::list_templates(vault.path()).empty());  // no folder at all
  // Of these seven only A, b and daily qualify. The extension has to be .md in lower case, and a
  // leading dot hides a file, which rules out ".md" as well as ".x.md".
  for (const char* f : {"b.md", "A.md", "daily.md", ".x.md", "notes.MD", "x.txt", ".md"})
    vault.write(std::string(".vaskel/templates/") + f, "t");
  // The type counts as well as the name: a folder is left out even when it ends in .md, and a link
  // is listed when it leads to a file but not when its target is gone.
  fs::create_directories(vault.path() / ".vaskel/templates/f.md");
  fs::create_symlink(vault.path() / ".vaskel/templates/b.md", vault.path() / ".vaskel/templates/linked.md");
  fs::create_symlink(vault.path() / "missing", vault.path() / ".vaskel/templates/dangling.md");
  EXPECT_EQ(templates::list_templates(vault.path()), (std::vector<std::string>{"A", "b", "daily", "linked"}));
}

TEST(Templates, NamesAreCleanedAndBlankNamesRefused) {
  TempDir vault;
  ASSERT_TRUE(templates::write_template(vault.path(), "  My/Plan? ", "plan"));
  EXPECT_EQ(vault.read(".vaskel/templates/My Plan.md"), "plan");
  // A name of nothing but dots does not count as blank. It is stored as Untitled, while the blank
  // names further down are refused.
  ASSERT_TRUE(templates::write_template(vault.path(), "...", "u"));
  EXPECT_EQ(vault.read(".vaskel/templates/Untitled.md"), "u");
  ASSERT_TRUE(templates::write_template(vault.path(), "../../escape", "e"));
  // From .vaskel/templates the two steps up lead to the vault folder, so the first check looks
  // exactly where the raw name would land and the second looks one folder higher.
  EXPECT_FALSE(fs::exists(vault.path() / "escape.md"));
  EXPECT_FALSE(fs::exists(vault.path().parent_path() / "escape.md"));

  EXPECT_EQ(templates::read_template(vault.path(), "My/Plan?").value(), "plan");
  // Both spellings come down to "My Plan.md", so this replaces the earlier text instead of adding
  // a second template.
  ASSERT_TRUE(templates::write_template(vault.path(), "My Plan", "again"));
  EXPECT_EQ(templates::read_template(vault.path(), "My/Plan?").value(), "again");

  auto missing = templates::read_template(vault.path(), "Nope");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), vaskel::AppError::not_found("Nope"));
  // The name as given, not the cleaned one.
  EXPECT_EQ(templates::read_template(vault.path(), "No/pe?").error(), vaskel::AppError::not_found("No/pe?"));

  for (const char* blank : {"", "   ", "\t\n"}) {
    // Blank means empty or only white space, tabs and newlines included. Reading gives the same
    // invalid_input error as writing, not the not_found that a merely absent template gives.
    EXPECT_EQ(templates::write_template(vault.path(), blank, "x").error(),
              vaskel::AppError::invalid_input("empty template name"));
    EXPECT_EQ(templates::read_template(vault.path(), blank).error(),
              vaskel::AppError::invalid_input("empty template name"));
  }
}

TEST(Templates, WriteAndReadFailures) {
  TempDir vault;
  // A plain file named .vaskel makes it impossible to create the templates folder beneath it,
  // whatever rights the user running the test has.
  vault.write(".vaskel", "");
  auto w = templates::write_template(vault.path(), "daily", "x");
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error().kind(), ErrorKind::other);
  EXPECT_TRUE(w.error().message().starts_with("templates: ")) << w.error().message();

  TempDir other;
  // 0xC3 opens a two-byte UTF-8 sequence and nothing follows it, so the file is not valid UTF-8.
  // That is an io error, which keeps it apart from a template that does not exist.
  other.write(".vaskel/templates/bad.md", "\xc3");
  EXPECT_EQ(templates::read_template(other.path(), "bad").error().kind(), ErrorKind::io);
  // A folder in the template's place reads as not found, in line with list_templates, which leaves
  // folders out.
  fs::create_directories(other.path() / ".vaskel/templates/dir.md");
  EXPECT_EQ(templates::read_template(other.path(), "dir").error(), vaskel::AppError::not_found("dir"));
}

TEST(Templates, ProjectTemplatesInBothLanguages) {
  struct Case {
    bool chinese;
    const char* prd;
    const char* bug_file;
    const char* bug;
    // Sizes are in bytes, not characters. The Chinese characters take three bytes each, so "## 目标"
    // with its two newlines is 3 + 6 + 2 = 11.
    std::size_t prd_size, bug_size;
  };
  const Case cases[] = {
      {false, "# PRD: \n\n## Problem\n\n## Goals\n\n## Non-goals\n\n## Solution\n\n## Tasks\n\n- [ ] \n",
       "Bug report.md",
       "# Bug: \n\n## What happens\n\n## Steps to reproduce\n\n1. \n\n## Expected\n\n## Environment\n\n## Cause\n\n"
       "## Fix\n\n- [ ] Fix it #bug !high\n",
       75, 125},
      {true, "# PRD：\n\n## 背景与问题\n\n## 目标\n\n## 不做什么\n\n## 方案\n\n## 任务\n\n- [ ] \n", "Bug 报告.md",
       "# Bug：\n\n## 现象\n\n## 复现步骤\n\n1. \n\n## 期望\n\n## 环境\n\n## 原因\n\n## 修复\n\n- [ ] 修复 #bug !high\n",
       87, 111},
  };
  for (const auto& c : cases) {
    TempDir vault;
    ASSERT_TRUE(templates::seed_project_templates(vault.path(), c.chinese));
    // PRD.md has the same name in both languages; only the bug template's file name follows the
    // flag.
    const auto prd = vault.read(".vaskel/templates/PRD.md");
    const auto bug = vault.read(std::string(".vaskel/templates/") + c.bug_file);
    EXPECT_EQ(prd, c.prd);
    EXPECT_EQ(bug, c.bug);
    EXPECT_EQ(prd.size(), c.prd_size);
    EXPECT_EQ(bug.size(), c.bug_size);
    // The marker has a leading dot and no .md ending, so it is not part of the count of two below.
    EXPECT_EQ(vault.read(".vaskel/templates/.project-seeded"), "");
    EXPECT_EQ(templates::list_templates(vault.path()).size(), 2u);
  }
}

TEST(Templates, SeededOnceAndNeverOverTheUsersOwn) {
  TempDir vault;
  vault.write(".vaskel/templates/PRD.md", "mine");
  ASSERT_TRUE(templates::seed_project_templates(vault.path(), false));
  EXPECT_EQ(vault.read(".vaskel/templates/PRD.md"), "mine");
  EXPECT_TRUE(fs::exists(vault.path() / ".vaskel/templates/Bug report.md"));

  // With both templates deleted only the marker remains, and that is enough: templates the user
  // threw away don't come back, not even when seeding in the other language.
  fs::remove(vault.path() / ".vaskel/templates/PRD.md");
  fs::remove(vault.path() / ".vaskel/templates/Bug report.md");
  ASSERT_TRUE(templates::seed_project_templates(vault.path(), false));
  ASSERT_TRUE(templates::seed_project_templates(vault.path(), true));
  EXPECT_TRUE(templates::list_templates(vault.path()).empty());

  // A link where a template would go is never written through.
  TempDir linked;
  TempDir elsewhere;
  fs::create_directories(linked.path() / ".vaskel/templates");
  // The link's target does not exist. A check that follows links would find nothing at PRD.md, and
  // an ordinary open for writing would then create target.md in the other folder.
  fs::create_symlink(elsewhere.path() / "target.md", linked.path() / ".vaskel/templates/PRD.md");
  ASSERT_TRUE(templates::seed_project_templates(linked.path(), false));
  EXPECT_FALSE(fs::exists(elsewhere.path() / "target.md"));
}

// The same obstacle as in WriteAndReadFailures, but seeding reports it as io where write_template
// reports other.
TEST(Templates, SeedFailsAsIo) {
  TempDir vault;
  vault.write(".vaskel", "");
  auto s = templates::seed_project_templates(vault.path(), false);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().kind(), ErrorKind::io);
}
