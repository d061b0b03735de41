/*
 * Checks the search, note head and tag commands on notes seeded in a temporary vault. The commands
 * take the vault's root directly, so no session state is set up. Besides the matches, the tests
 * fix the edges: absent or huge limits, an empty query, and paths that leave the vault.
 */
#include "commands/search_commands.hpp"

#include <gtest/gtest.h>

#include "support/tempdir.hpp"

namespace vaskel::commands {
namespace {

class SearchCommands : public ::testing::Test {
 protected:
  testing::TempVault v;
};

TEST_F(SearchCommands, SearchNotesLimitDefaultsTo30) {
  for (int i = 0; i < 40; ++i) v.note("n" + std::to_string(i) + ".md", "shared word");
  EXPECT_EQ(search_notes(v.root(), "shared", std::nullopt)->size(), 30u);
  // Zero is a real limit and differs from an absent one, which gives 30 of the 40 matches. The
  // largest 64-bit value must not wrap into a small or negative count.
  EXPECT_EQ(search_notes(v.root(), "shared", 0)->size(), 0u);
  EXPECT_EQ(search_notes(v.root(), "shared", 1000)->size(), 40u);
  EXPECT_EQ(search_notes(v.root(), "shared", std::numeric_limits<std::uint64_t>::max())->size(), 40u);
}

TEST_F(SearchCommands, SearchVaultPassesFolderAndTag) {
  v.note("work/a.md", "#job word");
  v.note("work/b.md", "word");
  v.note("c.md", "#job word");
  // Either filter alone leaves two notes: the folder a.md and b.md, the tag a.md and c.md. Only
  // both together give one.
  auto r = search_vault(v.root(), "word", std::string("work"), std::string("#job"));
  ASSERT_TRUE(r);
  ASSERT_EQ(r->total_notes, 1u);
  EXPECT_EQ(r->notes[0].rel, "work/a.md");
  auto empty = search_vault(v.root(), "", std::nullopt, std::nullopt);
  ASSERT_TRUE(empty);
  nlohmann::ordered_json j = *empty;
  EXPECT_EQ(j.dump(), R"({"notes":[],"totalLines":0,"totalNotes":0})");
  // The first ".." cancels "a", the second climbs out of the start folder.
  EXPECT_EQ(search_vault(v.root(), "word", std::string("a/../.."), std::nullopt).error().kind(),
            ErrorKind::invalid_path);
}

TEST_F(SearchCommands, NoteHeadsNeverFail) {
  v.note("a.md", "A");
  EXPECT_TRUE(note_heads(v.root(), {})->empty());
  // Paths that are refused or missing are left out of the answer, and the call still succeeds.
  EXPECT_TRUE(note_heads(v.root(), {"../x.md", "/abs.md", "missing.md"})->empty());
  EXPECT_EQ(note_heads(v.root(), {"a.md"})->size(), 1u);
}

TEST_F(SearchCommands, TagCommands) {
  v.note("a.md", "#one #two");
  v.note("b.md", "#one");
  auto tags = list_tags(v.root());
  ASSERT_TRUE(tags);
  nlohmann::ordered_json j = *tags;
  EXPECT_EQ(j.dump(), R"([{"tag":"one","count":2},{"tag":"two","count":1}])");
  // The tag is matched without regard to case, and given without its "#".
  EXPECT_EQ(*notes_with_tag(v.root(), "One"), (std::vector<std::string>{"a.md", "b.md"}));
  EXPECT_TRUE(notes_with_tag(v.root(), "three")->empty());
}

}  // namespace
}  // namespace vaskel::commands
