// The migration of the old in-app todo and bookmark lists into notes.
#include <gtest/gtest.h>

#include <filesystem>

#include "import/legacy.hpp"
#include "support/tempdir.hpp"

namespace fs = std::filesystem;
namespace lg = vaskel::legacy;
using vaskel::testing::TempVault;

// Pins how the old JSON lists become Markdown list lines and how they move into notes. The first
// two tests call the line writers and the parsers directly. The others put files under `.vaskel`
// in a temporary vault, run archive_collections on its root, then look at both the notes and
// `.vaskel`. A migrated list leaves a note behind and its source under the same name plus
// `.archived`, so a second run has nothing to do. Within a test the runs share one vault, so later
// steps depend on what earlier ones left there.
TEST(LegacyLists, Lines) {
  EXPECT_EQ(lg::todo_line({"  Buy milk ", false, {"errand", "home"}}), "- [ ] Buy milk #errand #home");
  EXPECT_EQ(lg::todo_line({"Call Ann", true, {}}), "- [x] Call Ann");
  // An empty text is not special: the space after the box and the one before the tag both stay,
  // hence two spaces, and a tag that already starts with # gets another.
  EXPECT_EQ(lg::todo_line({"", false, {"#x"}}), "- [ ]  ##x");
  EXPECT_EQ(lg::bookmark_line({"https://d.org/a", "Docs", {}}), "- [Docs](https://d.org/a)");
  EXPECT_EQ(lg::bookmark_line({"U", "  ", {"read"}}), "- [U](U) #read");
  EXPECT_EQ(lg::bookmark_line({"u)", "[a]", {" t "}}), "- [[a]](u)) # t ");
  EXPECT_EQ(lg::tag_suffix({}), "");
}

TEST(LegacyLists, Readers) {
  // The three accepted shapes: an object, where the unknown key is ignored, an array with the text
  // alone, where done becomes false, and an array with all its parts.
  auto todos = lg::parse_todos(R"([{"text":"a","done":true,"tags":["t"],"extra":1},["b"],["c",true,["u"]]])");
  ASSERT_TRUE(todos);
  ASSERT_EQ(todos->size(), 3u);
  EXPECT_EQ(lg::todo_line((*todos)[0]), "- [x] a #t");
  EXPECT_EQ(lg::todo_line((*todos)[1]), "- [ ] b");
  EXPECT_EQ(lg::todo_line((*todos)[2]), "- [x] c #u");
  // One fault spoils the whole list. The strings hold, in order, a missing text, a repeated key, a
  // number as text, a null done, an object instead of a list, bytes after the list, a fourth array
  // part and a number as tag.
  for (auto bad :
       {R"([{"done":true}])", R"([{"text":"a","text":"b"}])", R"([{"text":1}])", R"([{"text":"a","done":null}])",
        R"({"text":"a"})", R"([{"text":"a"}] x)", R"([["a",false,[],1]])", R"([{"text":"a","tags":[1]}])"})
    EXPECT_FALSE(lg::parse_todos(bad)) << bad;
  EXPECT_FALSE(lg::parse_bookmarks(R"([{"title":"no url"}])"));
  auto marks = lg::parse_bookmarks(R"([{"url":"U"}])");
  ASSERT_TRUE(marks);
  EXPECT_EQ(lg::bookmark_line(marks->at(0)), "- [U](U)");
}

TEST(LegacyLists, ListsBecomeNotesOnce) {
  TempVault vault;
  vault.write(".vaskel/todos.json",
              R"([{"text":"  Buy milk  ","done":true,"tags":["home","errand"]},{"text":"Call Bo"}])");
  vault.write(".vaskel/todo_tags.json", "[]");
  // A plain file that already has the archive name must not stop the run, unlike the folder in
  // AFailedArchiveAddsNoNote.
  vault.write(".vaskel/todos.json.archived", "from an earlier run");
  vault.write(".vaskel/bookmarks.json", R"([{"url":"U","title":"  "}])");
  vault.note("Todos.md", "mine");
  ASSERT_TRUE(lg::archive_collections(vault.root()));
  EXPECT_EQ(vault.note_text("Todos.md"), "mine");
  EXPECT_EQ(vault.note_text("Todos 2.md"), "# Todos\n\n- [x] Buy milk #home #errand\n- [ ] Call Bo\n");
  EXPECT_EQ(vault.note_text("Bookmarks.md"), "# Bookmarks\n\n- [U](U)\n");
  for (auto f : {"todos.json", "todo_tags.json", "bookmarks.json"}) {
    EXPECT_FALSE(fs::exists(vault / (std::string(".vaskel/") + f))) << f;
    EXPECT_TRUE(fs::exists(vault / (std::string(".vaskel/") + f + ".archived"))) << f;
  }
  EXPECT_EQ(vault.read(".vaskel/todo_tags.json.archived"), "[]");
  // Both lists are gone by now. A run that made notes again would take the next free names, which
  // are the two checked below.
  ASSERT_TRUE(lg::archive_collections(vault.root()));
  EXPECT_FALSE(fs::exists(vault.notes() / "Todos 3.md"));
  EXPECT_FALSE(fs::exists(vault.notes() / "Bookmarks 2.md"));
}

TEST(LegacyLists, FaultyListsAndEmptyOnes) {
  TempVault vault;
  // An empty list gives no note, but it is archived all the same, together with its tag file.
  vault.write(".vaskel/todos.json", "[]");
  vault.write(".vaskel/todo_tags.json", "[]");
  vault.write(".vaskel/bookmark_tags.json", "[]");
  ASSERT_TRUE(lg::archive_collections(vault.root()));
  EXPECT_TRUE(fs::is_empty(vault.notes()));
  EXPECT_TRUE(fs::exists(vault / ".vaskel/todos.json.archived"));
  EXPECT_TRUE(fs::exists(vault / ".vaskel/todo_tags.json.archived"));
  EXPECT_TRUE(fs::exists(vault / ".vaskel/bookmark_tags.json")) << "no list, so its tag file stays";

  // A list that does not parse stays; the other is still migrated.
  vault.write(".vaskel/todos.json", R"([{"done":true}])");
  vault.write(".vaskel/bookmarks.json", R"([{"url":"U","title":"T","tags":["a"]}])");
  ASSERT_TRUE(lg::archive_collections(vault.root()));
  EXPECT_TRUE(fs::exists(vault / ".vaskel/todos.json"));
  EXPECT_EQ(vault.note_text("Bookmarks.md"), "# Bookmarks\n\n- [T](U) #a\n");

  // Bytes that are not UTF-8 stop the migration before the bookmarks.
  vault.write(".vaskel/todos.json", "[\"\xff\"]");
  vault.write(".vaskel/bookmarks.json", R"([{"url":"V"}])");
  auto r = lg::archive_collections(vault.root());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), vaskel::ErrorKind::io);
  EXPECT_TRUE(fs::exists(vault / ".vaskel/bookmarks.json"));
  // "Bookmarks.md" exists since the step before, so a note made from this list would have landed
  // under this name.
  EXPECT_FALSE(fs::exists(vault.notes() / "Bookmarks 2.md"));
}

TEST(LegacyLists, AFailedArchiveAddsNoNote) {
  // The list cannot be set aside: no note is made, now or at the next try,
  // instead of one more copy at every activation.
  TempVault vault;
  vault.write(".vaskel/todos.json", R"([{"text":"a"}])");
  // Writing a file below that name makes it a folder with content, and a file cannot be renamed
  // over a folder.
  vault.write(".vaskel/todos.json.archived/keep", "a folder in the way");
  for (int i = 0; i < 2; ++i) {
    auto r = lg::archive_collections(vault.root());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), vaskel::ErrorKind::io);
  }
  EXPECT_TRUE(fs::is_empty(vault.notes()));
  EXPECT_TRUE(fs::exists(vault / ".vaskel/todos.json"));
}
