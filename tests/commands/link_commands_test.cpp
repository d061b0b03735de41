/*
 * Checks the functions behind the link commands: listing the note graph, backlinks and unlinked
 * mentions, turning a mention into a link, and renaming, moving or deleting entries. Each test
 * builds a temporary vault and passes its root straight in, without a command table. Listings are
 * compared as dumped JSON, so field names and their order are part of what is checked.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

#include "commands/link_commands.hpp"
#include "support/tempdir.hpp"

using namespace vaskel;
using vaskel::testing::TempVault;
namespace fs = std::filesystem;

TEST(LinkCommands, ListingsAnswerAsTheFrontEndReadsThem) {
  TempVault v;
  v.note("ideas/Road map.md", "");
  // The first line is a real link and the second only names the note in plain words, so backlinks
  // and mentions each find one of them.
  v.note("a.md", "[[Road map]]\nthe road map again\n");

  auto graph = commands::link_graph(v.root());
  ASSERT_TRUE(graph);
  EXPECT_EQ(nlohmann::ordered_json(*graph).dump(),
            R"({"nodes":[{"rel":"a.md","title":"a"},{"rel":"ideas/Road map.md","title":"Road map"}],)"
            R"("edges":[{"from":"a.md","to":"ideas/Road map.md"}]})");

  auto links = commands::note_backlinks(v.root(), "ideas/Road map.md");
  ASSERT_TRUE(links);
  EXPECT_EQ(nlohmann::ordered_json(*links).dump(),
            R"([{"rel":"a.md","title":"a","snippets":["[[Road map]]"],"count":1}])");

  // A rel that names no note still answers with the notes linking to its key.
  auto ghost = commands::note_backlinks(v.root(), "Ghost.md");
  ASSERT_TRUE(ghost);
  EXPECT_EQ(nlohmann::ordered_json(*ghost).dump(), "[]");

  auto mentions = commands::unlinked_mentions(v.root(), "ideas/Road map.md");
  ASSERT_TRUE(mentions);
  // Lines count from 0, so 1 is the second line; the linked line is not reported as a mention.
  EXPECT_EQ(nlohmann::ordered_json(*mentions).dump(),
            R"([{"rel":"a.md","title":"a","lines":[{"line":1,"text":"the road map again"}],"count":1}])");
}

TEST(LinkCommands, EmptyNotesFolderGivesAnEmptyGraph) {
  TempVault v;
  auto graph = commands::link_graph(v.root());
  ASSERT_TRUE(graph);
  EXPECT_EQ(nlohmann::ordered_json(*graph).dump(), R"({"nodes":[],"edges":[]})");
}

TEST(LinkCommands, LinkMentionPassesItsArgumentsThrough) {
  TempVault v;
  v.note("ideas/Road map.md", "");
  v.note("a.md", "the road map\n");
  // The note does not exist either, yet the error is about the target: the line break in it is
  // refused first.
  auto bad = commands::link_mention(v.root(), "missing.md", 0, "x", "ideas/Road map.md", "a\nb");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), AppError::invalid_input("invalid link target"));

  ASSERT_TRUE(commands::link_mention(v.root(), "a.md", 0, "the road map", "ideas/Road map.md", "ideas/Road%20map.md"));
  // The stored link covers just the words of the title; "the" stays outside it.
  EXPECT_EQ(v.note_text("a.md"), "the [road map](ideas/Road%20map.md)\n");
}

TEST(LinkCommands, RenameMoveAndDeleteEntries) {
  TempVault v;
  v.note("Plan.md", "p");
  // A note linking to the renamed one, so each step also has a link to rewrite. The rename lists
  // this file under "files", and after the move the link includes the folder.
  v.note("index.md", "[[Plan]]\n");
  fs::create_directories(v.notes() / "archive");

  auto renamed = commands::rename_entry(v.root(), "Plan.md", "Road map");
  ASSERT_TRUE(renamed);
  EXPECT_EQ(nlohmann::ordered_json(*renamed).dump(),
            R"({"next":"Road map.md","rewrites":[{"from":"Plan.md","to":"Road map.md"}],"files":["index.md"]})");

  auto moved = commands::move_entry(v.root(), "Road map.md", "archive");
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->next, "archive/Road map.md");
  EXPECT_EQ(v.note_text("index.md"), "[[archive/Road map]]\n");

  // The folder still holds the moved note and is deleted together with it. A second delete reports
  // that the entry is not found.
  ASSERT_TRUE(commands::delete_entry(v.root(), "archive"));
  EXPECT_FALSE(fs::exists(v.notes() / "archive"));
  EXPECT_EQ(commands::delete_entry(v.root(), "archive").error(), AppError::not_found("archive"));
}
