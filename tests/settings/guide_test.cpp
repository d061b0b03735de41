/*
 * Checks the starter notes that guide::seed writes into a vault and the link rewriting done by
 * guide::resolve_links. The seeding tests each make a TempVault, call seed with false for the
 * English set or true for the Chinese one, and read the notes back from disk. The two path lists
 * run in parallel, so an index means the same guide in both languages and a single table of
 * expected links serves both. The last two tests begin with a vault that already holds something,
 * to pin down what seeding leaves alone and how far it gets before an error.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <vector>

#include "settings/guide.hpp"
#include "support/tempdir.hpp"

namespace fs = std::filesystem;
using vaskel::testing::TempVault;
namespace guide = vaskel::guide;

namespace {

// The order carries meaning: LinksBetweenTheGuidesResolve refers to these notes by index, and
// KeepsTheUsersOwnNotes skips index 0 because it wrote that note itself. Moving an entry means
// renumbering the link table.
const std::vector<std::string> english_rels = {
    "Welcome.md",
    "Playground.md",
    "Getting started/Writing and formatting.md",
    "Getting started/Links, backlinks and the graph.md",
    "Getting started/Find your way around.md",
    "Getting started/Projects and tasks.md",
    "Getting started/Working with AI agents.md",
    "Getting started/Make it yours.md",
    "Getting started/Example project/Tasks.md",
};

// Has to match english_rels entry for entry, although it is laid out two to a line: index 5 is the
// note on projects and tasks in both.
const std::vector<std::string> chinese_rels = {
    "欢迎使用 Vaskel.md",           "练习场.md",
    "上手指南/写作与格式.md",       "上手指南/链接、反链与图谱.md",
    "上手指南/查找与浏览.md",       "上手指南/项目与任务.md",
    "上手指南/与 AI agent 协作.md", "上手指南/个性化.md",
    "上手指南/示例项目/任务.md",
};

// Turns each %XX into the byte it names, so "Getting%20started" becomes "Getting started" and a
// multi-byte UTF-8 character comes back one byte at a time. A '%' with fewer than two characters
// after it is copied as it stands. Something like "%zz" makes std::stoi throw, which fails the
// calling test.
std::string percent_decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      out.push_back(static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16)));
      // Skips only the two digits, since the loop's own ++i passes the '%'.
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// The targets of a written note's Markdown links, decoded, in order. The
// guides link by rel from the notes folder, as the link grammar resolves them.
std::vector<std::string> linked_rels(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t at = text.find("]("); at != std::string::npos; at = text.find("](", at + 2)) {
    const auto close = text.find(')', at);
    // The length leaves out the two characters of "](". In "[a](b.md)" at is 2 and close is 8, so
    // four characters from position 4 are taken: "b.md". The first ')' ends the target, so a note
    // name with a parenthesis in it would be cut short here.
    out.push_back(percent_decode(text.substr(at + 2, close - at - 2)));
  }
  return out;
}

}  // namespace

// Only note: targets change: the scheme goes and spaces become %20. Other links and an unclosed
// one pass through byte for byte, and an unclosed link does not undo a rewrite made earlier in the
// same text.
TEST(Guide, ResolveLinks) {
  const std::pair<const char*, const char*> cases[] = {
      {"[Playground](note:Playground.md)", "[Playground](Playground.md)"},
      {"see [p](note:Getting started/Projects and tasks.md).", "see [p](Getting%20started/Projects%20and%20tasks.md)."},
      {"[a](note:a.md) and [b](note:b c.md)!", "[a](a.md) and [b](b%20c.md)!"},
      {"[x](https://example.com) stays", "[x](https://example.com) stays"},
      {"[open](note:no close", "[open](note:no close"},
      {"[a](note:a.md) then [open](note:no close", "[a](a.md) then [open](note:no close"},
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(guide::resolve_links(in), want) << in;
}

TEST(Guide, EnglishNotesTitlesAndExampleProject) {
  TempVault vault;
  ASSERT_TRUE(guide::seed(vault.root(), false));
  const std::map<std::string, std::string> titles = {
      {"Welcome.md", "# Welcome to Vaskel\n"},
      {"Playground.md", "# Playground\n"},
      {"Getting started/Writing and formatting.md", "# Writing and formatting\n"},
      {"Getting started/Links, backlinks and the graph.md", "# Links, backlinks and the graph\n"},
      {"Getting started/Find your way around.md", "# Find your way around\n"},
      {"Getting started/Projects and tasks.md", "# Projects and tasks\n"},
      {"Getting started/Working with AI agents.md", "# Working with AI agents\n"},
      {"Getting started/Make it yours.md", "# Make it yours\n"},
      {"Getting started/Example project/Tasks.md", "# Tasks\n"},
  };
  // The newline is part of each expected title, so a longer heading that merely starts with the
  // same words fails.
  for (const auto& [rel, title] : titles) EXPECT_TRUE(vault.note_text(rel).starts_with(title)) << rel;

  const auto welcome = vault.note_text("Welcome.md");
  const auto five = welcome.find("\n## Your first five minutes\n");
  const auto guides = welcome.find("\n## The guides\n");
  // These have to stop the test: substr throws when the first heading is missing, and with the
  // headings in the wrong order guides - five wraps round, so the section would run to the end of
  // the note and the count would mean nothing.
  ASSERT_NE(five, std::string::npos);
  ASSERT_NE(guides, std::string::npos);
  ASSERT_LT(five, guides);
  const auto section = welcome.substr(five, guides - five);
  std::size_t todos = 0;
  // The newline that ends one item is also the one that opens the next, and it lies beyond at + 1,
  // so items on neighbouring lines are each counted.
  for (auto at = section.find("\n- [ ] "); at != std::string::npos; at = section.find("\n- [ ] ", at + 1)) ++todos;
  EXPECT_EQ(todos, 6u);
  EXPECT_NE(welcome.find("> [!tip]"), std::string::npos);
  EXPECT_NE(welcome.find("[Playground](Playground.md)"), std::string::npos);
  EXPECT_NE(welcome.find("(Getting%20started/Projects%20and%20tasks.md)"), std::string::npos);
  EXPECT_TRUE(vault.note_text("Playground.md").ends_with("\n---\n\n"));

  // Compared byte for byte. The five tasks use four status marks, and the Chinese test expects the
  // same marks, priorities and date in the same order, so a change to one example belongs in the
  // other too.
  EXPECT_EQ(vault.note_text("Getting started/Example project/Tasks.md"),
            "# Tasks\n"
            "\n"
            "An example project. Change a status on the board and watch this file change with it.\n"
            "\n"
            "- [x] Pick a name #planning\n"
            "- [/] Write the first draft !high\n"
            "  - Start with the problem, not the features\n"
            "- [ ] Ask two friends to read it !medium @2026-12-15\n"
            "- [ ] Make a cover image #design !low\n"
            "- [-] Print it on paper\n");
  // The project marker is an empty file. If it is missing this check lets the test go on, and
  // file_size then throws, which fails the test as well.
  EXPECT_TRUE(fs::is_regular_file(vault.notes() / "Getting started/Example project/.vaskel-project"));
  EXPECT_EQ(fs::file_size(vault.notes() / "Getting started/Example project/.vaskel-project"), 0u);
  // The Chinese set is never written beside the English one.
  EXPECT_FALSE(fs::exists(vault.notes() / "上手指南"));
}

// Mirrors the English test for the true flag; the last two checks show that neither the English
// notes nor their folder are written alongside.
TEST(Guide, ChineseNotesTitlesAndExampleProject) {
  TempVault vault;
  ASSERT_TRUE(guide::seed(vault.root(), true));
  const auto welcome = vault.note_text("欢迎使用 Vaskel.md");
  EXPECT_TRUE(welcome.starts_with("# 欢迎使用 Vaskel\n"));
  EXPECT_NE(welcome.find("\n## 最初五分钟\n"), std::string::npos);
  EXPECT_NE(welcome.find("\n## 指南\n"), std::string::npos);
  EXPECT_TRUE(vault.note_text("练习场.md").starts_with("# 练习场\n"));
  EXPECT_TRUE(vault.note_text("练习场.md").ends_with("\n---\n\n"));
  EXPECT_EQ(vault.note_text("上手指南/示例项目/任务.md"),
            "# 任务\n"
            "\n"
            "一个示例项目。在看板上改一下状态，看看这个文件怎么跟着变。\n"
            "\n"
            "- [x] 起个名字 #规划\n"
            "- [/] 写出初稿 !high\n"
            "  - 先讲问题，再讲功能\n"
            "- [ ] 请两个朋友读一读 !medium @2026-12-15\n"
            "- [ ] 做一张封面图 #设计 !low\n"
            "- [-] 打印出来\n");
  EXPECT_TRUE(fs::is_regular_file(vault.notes() / "上手指南/示例项目/.vaskel-project"));
  EXPECT_FALSE(fs::exists(vault.notes() / "Welcome.md"));
  EXPECT_FALSE(fs::exists(vault.notes() / "Getting started"));
}

// Which guide links to which, by position in the list of nine (0-based):
// the same in both languages, and every link lands on a note that exists.
TEST(Guide, LinksBetweenTheGuidesResolve) {
  // The key is the note that links and the values are its targets, repeated once per link: note 3
  // links to note 0 twice. Notes 1 and 8 have no entry and so must contain no links at all.
  const std::map<std::size_t, std::vector<std::size_t>> links = {
      {0, {1, 2, 3, 4, 5, 6, 7, 8}}, {2, {5, 3}}, {3, {0, 0, 2, 4}}, {4, {5}}, {5, {8, 6}}, {6, {7}}, {7, {0}},
  };
  for (bool chinese : {false, true}) {
    const auto& rels = chinese ? chinese_rels : english_rels;
    TempVault vault;
    ASSERT_TRUE(guide::seed(vault.root(), chinese));
    for (std::size_t i = 0; i < rels.size(); ++i) {
      const auto text = vault.note_text(rels[i]);
      EXPECT_EQ(text.find("](note:"), std::string::npos) << rels[i];
      std::vector<std::size_t> got;
      for (const auto& target : linked_rels(text)) {
        auto it = std::find(rels.begin(), rels.end(), target);
        // A target outside the list fails here, a web address included. It stops the test because
        // the index is taken from the iterator, and end() would give 9, a position no guide has.
        ASSERT_NE(it, rels.end()) << rels[i] << " links to " << target;
        got.push_back(static_cast<std::size_t>(it - rels.begin()));
      }
      auto want = links.contains(i) ? links.at(i) : std::vector<std::size_t>{};
      // Sorting leaves the guides free to place their links in any order while still counting
      // repeats: {5, 3} in the table also fits a note that links to 3 first.
      std::sort(got.begin(), got.end());
      std::sort(want.begin(), want.end());
      EXPECT_EQ(got, want) << rels[i];
    }
  }
}

// Files already in place win: seed fills the gaps around them and still reports success. The
// marker is given some text so that replacing it with the usual empty one would show.
TEST(Guide, KeepsTheUsersOwnNotes) {
  TempVault vault;
  vault.note("Welcome.md", "my own welcome");
  vault.note("Getting started/Example project/.vaskel-project", "kept");
  ASSERT_TRUE(guide::seed(vault.root(), false));
  EXPECT_EQ(vault.note_text("Welcome.md"), "my own welcome");
  for (std::size_t i = 1; i < english_rels.size(); ++i)
    EXPECT_TRUE(fs::is_regular_file(vault.notes() / english_rels[i])) << english_rels[i];
  EXPECT_EQ(vault.note_text("Getting started/Example project/.vaskel-project"), "kept");
}

// A plain file holds the name of the guides' folder, so the folder can't be created. The two notes
// outside it exist afterwards, which shows that they are written first and that a failure does not
// roll them back.
TEST(Guide, AFailureStopsWhereItHappened) {
  TempVault vault;
  vault.note("Getting started", "a file where the guides' folder goes");
  auto s = guide::seed(vault.root(), false);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().kind(), vaskel::ErrorKind::io);
  EXPECT_TRUE(fs::exists(vault.notes() / "Welcome.md"));
  EXPECT_TRUE(fs::exists(vault.notes() / "Playground.md"));
  EXPECT_EQ(vault.note_text("Getting started"), "a file where the guides' folder goes");
}
