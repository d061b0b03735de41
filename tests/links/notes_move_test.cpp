/*
 * Exercises renaming, moving and deleting entries of a notes vault. Most tests build a temporary
 * vault on disk, change it through the notes calls and read it back. A successful rename or move
 * is followed through its effects: the entry itself, the links in other notes, the history kept
 * under .vaskel, and the returned outcome with its new path, rewrites and changed files. Refusals
 * are compared with the expected errors, and several tests also check that nothing moved. The
 * tests share one Trash folder, which a static initialiser sets up before GLib can read the
 * variable that places it.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "links/backlinks.hpp"
#include "links/notes_move.hpp"
#include "support/permissions.hpp"
#include "support/tempdir.hpp"
#include "vault/vault.hpp"

using namespace vaskel;
using vaskel::testing::Frozen;
using vaskel::testing::TempDir;
using vaskel::testing::TempVault;
namespace fs = std::filesystem;

namespace {

// GLib reads XDG_DATA_HOME once, at its first use, and keeps the Trash
// below it: point it at a folder of the tests' own before anything runs, so
// that deletions exercise the real Trash without touching the user's.
struct TrashHome {
  // A member is built before the constructor's body runs, so the folder's path is ready when
  // setenv copies it into the environment.
  TempDir dir;
  TrashHome() { ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1); }
};
// A function-local static is built at the first call, so the initialiser below and trashed() get
// the same folder, and it lasts until the process exits.
TrashHome& trash_home() {
  static TrashHome home;
  return home;
}
// The comma operator calls trash_home() for its side effect and then yields true. The variable
// exists to hang that call on static initialisation; its value carries no information.
[[maybe_unused]] const bool kTrashHomeSet = (trash_home(), true);

// Where the Trash keeps an entry trashed by its name. GIO uses the home
// Trash only for entries on the home folder's file system.
std::optional<fs::path> trashed(const fs::path& original) {
  struct stat a {
  }, b{};
  const char* home = std::getenv("HOME");
  // The entry has already left its place when this is asked, so its parent folder is examined
  // instead. Differing device numbers, an unset HOME or a failed stat give nullopt, and the
  // callers then skip looking into the Trash.
  if (!home || ::stat(home, &a) != 0 || ::stat(original.parent_path().c_str(), &b) != 0 || a.st_dev != b.st_dev)
    return std::nullopt;
  // The plain file name is right for the first entry of that name. A second one would be stored
  // under another name, so the tests that look here use distinct names, Gone.md and Box.
  return trash_home().dir.path() / "Trash" / "files" / original.filename();
}

fs::path history(const TempVault& v, std::string_view rel) { return v.root() / ".vaskel" / "history" / rel; }

// Plants one stored version, a file named 1000, directly on disk. Finding that file under the new
// path later shows that the history moved with its contents and was not merely recreated as an
// empty folder.
void add_history(const TempVault& v, std::string_view rel) {
  v.write(".vaskel/history/" + std::string(rel) + "/1000", "old");
}

}  // namespace

TEST(NotesRename, RenamesInPlaceRewritingLinksAndCarryingHistory) {
  TempVault v;
  v.note("ideas/Plan.md", "the plan\n");
  // One link names the note alone and the other gives its path, since the two are rewritten
  // differently: the first keeps its short form and its blank, the second gets the full new path
  // with the blank as %20.
  v.note("index.md", "[[Plan]] and [p](ideas/Plan.md)\n");
  add_history(v, "ideas/Plan.md");

  auto r = notes::rename_entry(v.root(), "ideas/Plan.md", "Road map");
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->next, "ideas/Road map.md");
  EXPECT_EQ(r->rewrites, (std::vector<link_rewrite::LinkRewrite>{{"ideas/Plan.md", "ideas/Road map.md"}}));
  EXPECT_EQ(r->files, std::vector<std::string>{"index.md"});
  EXPECT_EQ(v.note_text("ideas/Road map.md"), "the plan\n");
  EXPECT_FALSE(fs::exists(v.notes() / "ideas/Plan.md"));
  EXPECT_EQ(v.note_text("index.md"), "[[Road map]] and [p](ideas/Road%20map.md)\n");
  EXPECT_TRUE(fs::exists(history(v, "ideas/Road map.md") / "1000"));
  EXPECT_FALSE(fs::exists(history(v, "ideas/Plan.md")));
}

// Links are read through folder links, but only notes whose real path lies
// inside the notes folder are rewritten and listed: a linked folder outside
// the vault, or a note that is a link to a file outside, stays as it is.
TEST(NotesRename, RewritesOnlyNotesInsideTheNotesFolder) {
  TempVault v;
  TempDir outside;
  // Seen through the folder link, this note is linked/ext.md, so ../Plan.md does lead to the
  // renamed note. It would be rewritten if its real place were not taken into account.
  outside.write("shared/ext.md", "[[Plan]] [p](../Plan.md)\n");
  outside.write("file.md", "[[Plan]]\n");
  v.note("Plan.md", "the plan\n");
  v.note("index.md", "[[Plan]]\n");
  v.note("real/inner.md", "[[Plan]]\n");
  fs::create_directory_symlink(outside / "shared", v.notes() / "linked");
  fs::create_symlink(outside / "file.md", v.notes() / "file.md");
  fs::create_directory_symlink(v.notes() / "real", v.notes() / "alias");

  auto r = notes::rename_entry(v.root(), "Plan.md", "Ideas");
  ASSERT_TRUE(r) << r.error().message();
  // real/inner.md is reached by two paths. Its real place is inside the notes folder either way,
  // so it is listed under both, in sorted order.
  EXPECT_EQ(r->files, (std::vector<std::string>{"alias/inner.md", "index.md", "real/inner.md"}));
  EXPECT_EQ(v.note_text("index.md"), "[[Ideas]]\n");
  EXPECT_EQ(v.note_text("real/inner.md"), "[[Ideas]]\n");
  EXPECT_TRUE(fs::is_symlink(v.notes() / "alias"));
  EXPECT_EQ(outside.read("shared/ext.md"), "[[Plan]] [p](../Plan.md)\n");
  EXPECT_EQ(outside.read("file.md"), "[[Plan]]\n");
}

// A name whose cleaning used to leave a dot in front hid the note from the
// tree and every walk.
TEST(NotesRename, ANameNeverHidesTheNote) {
  TempVault v;
  v.note("Plan.md", "the plan\n");
  for (const char* name : {". .x", "../../x"}) {
    // The second round starts from whatever name the first one left, so the name is read from the
    // folder. Taking the first entry works because the vault holds a single one.
    auto r = notes::rename_entry(v.root(), fs::directory_iterator(v.notes())->path().filename().string(), name);
    ASSERT_TRUE(r) << name;
    EXPECT_FALSE(r->next.starts_with('.')) << r->next;
    // The walk over the notes must still find the file; a hidden name would give 0 here.
    EXPECT_EQ(vault::note_files(v.root()).size(), 1u) << name;
  }
}

TEST(NotesRename, PicksFreeNamesAndCleansThem) {
  struct Case {
    std::string name;
    std::string next;
  };
  // The given name is a stem to which .md is added, so "Note.md" becomes "Note.md.md". Slashes and
  // colons turn into blanks and outer blanks go, which makes "  a/b:c  " into "a b c.md"; "..."
  // leaves nothing usable and falls back to Untitled. A taken name gets a number, starting at 2.
  const Case cases[] = {
      {"Ideas", "Ideas.md"},     {"Taken", "Taken 2.md"}, {"Plan", "Plan 2.md"},  // its own name is taken by itself
      {"  a/b:c  ", "a b c.md"}, {"...", "Untitled.md"},  {"Note.md", "Note.md.md"},
  };
  for (const auto& c : cases) {
    // A fresh vault for each case, because a rename in one would change which names are free in
    // the next.
    TempVault v;
    v.note("Plan.md", "x");
    v.note("Taken.md", "y");
    auto r = notes::rename_entry(v.root(), "Plan.md", c.name);
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(r->next, c.next) << c.name;
    EXPECT_EQ(v.note_text(c.next), "x") << c.name;
    EXPECT_EQ(v.note_text("Taken.md"), "y");
  }
}

TEST(NotesRename, FolderKeepsNoExtensionAndMovesAllHistory) {
  TempVault v;
  v.note("Work/a.md", "");
  v.note("Work/Sub/b.md", "");
  // The second link spells the folder "work" in lower case: links match without regard to case,
  // and the rewritten link takes the real spelling of the new path.
  v.note("index.md", "[[Work/a]] [x](work/Sub/b.md)\n");
  add_history(v, "Work/a.md");
  add_history(v, "Work/Sub/b.md");

  auto r = notes::rename_entry(v.root(), "Work", "Jobs");
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->next, "Jobs");
  // A folder yields one rewrite for each note below it. They are sorted by bytes, so "Sub/b.md"
  // comes before "a.md", capitals preceding small letters.
  EXPECT_EQ(r->rewrites,
            (std::vector<link_rewrite::LinkRewrite>{{"Work/Sub/b.md", "Jobs/Sub/b.md"}, {"Work/a.md", "Jobs/a.md"}}));
  EXPECT_EQ(v.note_text("index.md"), "[[Jobs/a]] [x](Jobs/Sub/b.md)\n");
  EXPECT_TRUE(fs::exists(history(v, "Jobs/a.md") / "1000"));
  EXPECT_TRUE(fs::exists(history(v, "Jobs/Sub/b.md") / "1000"));
}

TEST(NotesRename, RefusesBadTargets) {
  TempVault v;
  v.note("a.md", "");
  // The error carries the path just as the caller spelled it, here and for "./" below, not a
  // normalised form.
  EXPECT_EQ(notes::rename_entry(v.root(), "", "x").error(), AppError::invalid_path(""));
  EXPECT_EQ(notes::rename_entry(v.root(), ".", "x").error(), AppError::invalid_path("."));
  EXPECT_EQ(notes::rename_entry(v.root(), "./", "x").error(), AppError::invalid_path("./"));
  EXPECT_EQ(notes::rename_entry(v.root(), "../a.md", "x").error(), AppError::invalid_path("../a.md"));
  EXPECT_EQ(notes::rename_entry(v.root(), "gone.md", "x").error(), AppError::not_found("gone.md"));
  // The link itself is in the folder but its target is not, and a rename counts that as not found.
  // Deleting accepts such a link.
  fs::create_symlink(v.notes() / "nowhere.md", v.notes() / "dangling.md");
  EXPECT_EQ(notes::rename_entry(v.root(), "dangling.md", "x").error(), AppError::not_found("dangling.md"));
  EXPECT_TRUE(fs::exists(v.notes()));
}

TEST(NotesRename, AFailedRenameChangesNothing) {
  TempVault v;
  v.note("box/Plan.md", "p");
  v.note("index.md", "[[box/Plan]]\n");
  add_history(v, "box/Plan.md");
  // Renaming an entry needs write permission on the folder that holds it, so freezing the folder
  // makes the rename itself fail. Declared after the vault, the guard is destroyed before it.
  Frozen frozen(v.notes() / "box");
  if (!frozen.ok()) GTEST_SKIP() << "cannot freeze a folder here";
  auto r = notes::rename_entry(v.root(), "box/Plan.md", "Other");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), ErrorKind::io);
  EXPECT_EQ(v.note_text("box/Plan.md"), "p");
  // Links and history must not run ahead of a rename that fails, or index.md would point to a note
  // that does not exist.
  EXPECT_EQ(v.note_text("index.md"), "[[box/Plan]]\n");
  EXPECT_TRUE(fs::exists(history(v, "box/Plan.md") / "1000"));
}

TEST(NotesMove, MovesIntoAFolderUnderAFreeName) {
  TempVault v;
  // The two contents tell the files apart, so a move that overwrote the note already in archive
  // would show.
  v.note("Plan.md", "mine");
  v.note("archive/Plan.md", "theirs");
  v.note("index.md", "[p](Plan.md) [p](archive/Plan.md)\n");
  add_history(v, "Plan.md");

  // The leading "./" is normalised away: the rewrite below records plain "Plan.md" as the source.
  auto r = notes::move_entry(v.root(), "./Plan.md", "archive");
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->next, "archive/Plan 2.md");
  EXPECT_EQ(r->rewrites, (std::vector<link_rewrite::LinkRewrite>{{"Plan.md", "archive/Plan 2.md"}}));
  EXPECT_EQ(v.note_text("archive/Plan 2.md"), "mine");
  EXPECT_EQ(v.note_text("archive/Plan.md"), "theirs");
  EXPECT_EQ(v.note_text("index.md"), "[p](archive/Plan%202.md) [p](archive/Plan.md)\n");
  EXPECT_TRUE(fs::exists(history(v, "archive/Plan 2.md") / "1000"));
}

TEST(NotesMove, MovesFoldersAndNormalisesTheExtension) {
  TempVault v;
  v.note("Work/a.md", "");
  // A note's extension comes out as lower-case .md after a move, so Upper.MD arrives as Upper.md.
  // The folder moved before it keeps its name unchanged.
  v.note("Upper.MD", "u");
  fs::create_directories(v.notes() / "Archive");

  auto folder = notes::move_entry(v.root(), "Work", "Archive");
  ASSERT_TRUE(folder) << folder.error().message();
  EXPECT_EQ(folder->next, "Archive/Work");
  EXPECT_TRUE(fs::exists(v.notes() / "Archive/Work/a.md"));

  auto note = notes::move_entry(v.root(), "Upper.MD", "Archive");
  ASSERT_TRUE(note);
  EXPECT_EQ(note->next, "Archive/Upper.md");

  // An empty destination means the top of the notes folder, whereas an empty source is refused.
  auto back = notes::move_entry(v.root(), "Archive/Upper.md", "");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->next, "Upper.md");
}

TEST(NotesMove, EveryBacklinkSurvivesAMoveAndARename) {
  TempVault v;
  v.note("ideas/Plan.md", "");
  v.note("other/Plan notes.md", "");
  // Each note spells its link to ideas/Plan.md in another way: by name, by path, with an alias, a
  // query, %2F or a title, after stray brackets, or next to front matter and a CRLF line end. The
  // names are in alphabetical order, so the expected list needs no sorting.
  const std::vector<std::pair<std::string, std::string>> linking = {
      {"a.md", "[[Plan]]\n"},
      {"b.md", "see [[ideas/Plan|the plan]] and ![[Plan]]\n"},
      {"c.md", "[x](ideas/Plan.md)\n"},
      {"d.md", "[x](./ideas/plan.md?v=1)\n"},
      {"e.md", "[x](ideas%2FPlan.md)\n"},
      {"f.md", "[x](<ideas/Plan.md> \"with a title\")\n"},
      {"g.md", "stray [a](x(y\n- [ ] task [x](/ideas/Plan)\n"},
      {"h.md", "---\ntitle: x\n---\n> quote [[ideas/plan.md]]\r\n"},
  };
  for (const auto& [rel, text] : linking) v.note(rel, text);
  // Sorted, so that the comparison does not depend on the order of the search. A failed search is
  // reported by the EXPECT and then read as an empty list. A note that links twice, like b.md, is
  // expected once.
  auto rels = [&](std::string_view target) {
    std::vector<std::string> out;
    const auto found = backlinks::backlinks(v.root(), target);
    EXPECT_TRUE(found);
    for (const auto& b : found.value_or(std::vector<backlinks::Backlink>{})) out.push_back(b.rel);
    std::sort(out.begin(), out.end());
    return out;
  };
  std::vector<std::string> want;
  for (const auto& [rel, _] : linking) want.push_back(rel);
  // Checked before anything moves: without this baseline, a spelling that was never recognised
  // would look like a link lost in the move.
  ASSERT_EQ(rels("ideas/Plan.md"), want);

  auto moved = notes::move_entry(v.root(), "ideas/Plan.md", "other");
  ASSERT_TRUE(moved) << moved.error().message();
  EXPECT_EQ(rels(moved->next), want);
  auto renamed = notes::rename_entry(v.root(), moved->next, "Road map (v2)");
  ASSERT_TRUE(renamed) << renamed.error().message();
  EXPECT_EQ(renamed->next, "other/Road map (v2).md");
  EXPECT_EQ(rels(renamed->next), want);
  // Inside angle brackets blanks and parentheses stand as they are, so nothing is encoded here.
  EXPECT_EQ(v.note_text("f.md"), "[x](<other/Road map (v2).md> \"with a title\")\n");
  // The wiki link loses its .md when rewritten, while the front matter and the CRLF are kept byte
  // for byte.
  EXPECT_EQ(v.note_text("h.md"), "---\ntitle: x\n---\n> quote [[other/Road map (v2)]]\r\n");
}

TEST(NotesMove, AlreadyThereChangesNothing) {
  TempVault v;
  v.note("a/b.md", "");
  v.note("index.md", "[[a/b]]\n");
  // Both paths are normalised before they are compared, giving a/b.md and the folder a. Since the
  // note already lies there, it does not count as a clash with itself and no "b 2.md" appears,
  // unlike a rename to its own name.
  auto r = notes::move_entry(v.root(), "./a//b.md", "a/");
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (notes::RenameOutcome{"a/b.md", {}, {}}));
  EXPECT_TRUE(fs::exists(v.notes() / "a/b.md"));
}

TEST(NotesMove, RefusesBadMoves) {
  TempVault v;
  v.note("Work/Sub/x.md", "");
  v.note("note.md", "");
  const auto itself = AppError::invalid_input("cannot move a folder into itself");
  EXPECT_EQ(notes::move_entry(v.root(), "Work", "Work/Sub").error(), itself);
  EXPECT_EQ(notes::move_entry(v.root(), "Work", "Work").error(), itself);
  EXPECT_EQ(notes::move_entry(v.root(), "Work/", "./Work/Sub/").error(), itself);
  // A destination that exists but is a note is reported as not found, just like one that is
  // missing.
  EXPECT_EQ(notes::move_entry(v.root(), "Work", "note.md").error(), AppError::not_found("note.md"));
  EXPECT_EQ(notes::move_entry(v.root(), "Work", "nowhere").error(), AppError::not_found("nowhere"));
  EXPECT_EQ(notes::move_entry(v.root(), "gone.md", "Work").error(), AppError::not_found("gone.md"));
  // The notes folder itself, wherever it is asked to go.
  for (const char* root : {"", ".", "./", ".//."})
    for (const char* dest : {"Work", "", ".", "Work/Sub"})
      EXPECT_EQ(notes::move_entry(v.root(), root, dest).error(), itself) << "'" << root << "' to '" << dest << "'";
  // Its destination is still checked first.
  EXPECT_EQ(notes::move_entry(v.root(), "", "nowhere").error(), AppError::not_found("nowhere"));
  EXPECT_EQ(notes::move_entry(v.root(), "note.md", "../x").error(), AppError::invalid_path("../x"));
  // A folder whose name merely starts like the moved one is no subfolder.
  fs::create_directories(v.notes() / "Workshop");
  // Comparing bare text would take "Work" for a parent of "Workshop"; whole path components have
  // to match. This comes last because it really moves Work away.
  EXPECT_TRUE(notes::move_entry(v.root(), "Work", "Workshop"));
}

TEST(NotesFinishMove, ReportsAPathOutsideTheNotesFolder) {
  TempVault v;
  // The new path is absolute while the old one is relative. Neither file exists, so the refusal
  // rests on the path alone.
  auto r = notes::finish_move(v.root(), "a.md", v.root() / ".vaskel" / "a.md");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), ErrorKind::invalid_path);
}

TEST(NotesDelete, MovesNotesAndFoldersToTheTrash) {
  TempVault v;
  v.note("Gone.md", "bye");
  v.note("Box/in.md", "inside");
  v.note("index.md", "[[Gone]]\n");
  add_history(v, "Gone.md");
  add_history(v, "Box/in.md");

  ASSERT_TRUE(notes::delete_entry(v.root(), "Gone.md"));
  EXPECT_FALSE(fs::exists(v.notes() / "Gone.md"));
  // Looked into just where the home Trash can be used; elsewhere the test settles for the entry
  // having left the notes folder.
  if (auto t = trashed(v.notes() / "Gone.md")) {
    ASSERT_TRUE(fs::exists(*t)) << *t;
    std::ifstream in(*t);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "bye");
  }

  ASSERT_TRUE(notes::delete_entry(v.root(), "Box"));
  EXPECT_FALSE(fs::exists(v.notes() / "Box"));
  if (auto t = trashed(v.notes() / "Box")) {
    EXPECT_TRUE(fs::exists(*t / "in.md"));
  }

  // History and links stay as they were.
  EXPECT_TRUE(fs::exists(history(v, "Gone.md") / "1000"));
  EXPECT_TRUE(fs::exists(history(v, "Box/in.md") / "1000"));
  EXPECT_EQ(v.note_text("index.md"), "[[Gone]]\n");
}

TEST(NotesDelete, RefusesTheNotesFolderAndMissingEntries) {
  TempVault v;
  v.note("a.md", "");
  EXPECT_EQ(notes::delete_entry(v.root(), "").error(), AppError::invalid_path(""));
  EXPECT_EQ(notes::delete_entry(v.root(), "./.").error(), AppError::invalid_path("./."));
  EXPECT_EQ(notes::delete_entry(v.root(), "gone.md").error(), AppError::not_found("gone.md"));
  EXPECT_EQ(notes::delete_entry(v.root(), "../a.md").error(), AppError::invalid_path("../a.md"));
  EXPECT_TRUE(fs::exists(v.notes() / "a.md"));

  // A dangling link is an entry too, and goes to the Trash as itself.
  fs::create_symlink(v.notes() / "nowhere.md", v.notes() / "dangling.md");
  ASSERT_TRUE(notes::delete_entry(v.root(), "dangling.md"));
  // is_symlink looks at the link itself. fs::exists would follow it to the missing target and say
  // false even if the link were still there.
  EXPECT_FALSE(fs::is_symlink(v.notes() / "dangling.md"));
}

TEST(NotesMoveJson, OutcomeKeysInOrder) {
  const notes::RenameOutcome o{"b/a.md", {{"a.md", "b/a.md"}}, {"index.md"}};
  nlohmann::ordered_json j = o;
  EXPECT_EQ(j.dump(), R"({"next":"b/a.md","rewrites":[{"from":"a.md","to":"b/a.md"}],"files":["index.md"]})");
  // Empty lists are written as [] and not left out, so a reader of the JSON finds the same three
  // keys each time.
  nlohmann::ordered_json empty = notes::RenameOutcome{"a.md", {}, {}};
  EXPECT_EQ(empty.dump(), R"({"next":"a.md","rewrites":[],"files":[]})");
  // The plain json type sorts its keys, so the order next, rewrites, files holds only with
  // ordered_json.
  nlohmann::json plain = o;
  EXPECT_EQ(plain.dump(), R"({"files":["index.md"],"next":"b/a.md","rewrites":[{"from":"a.md","to":"b/a.md"}]})");
}

TEST(NotesMove, AngleBracketDestinationsAreReadWholeAndKeepTheirBrackets) {
  TempVault v;
  v.note("Work/x y.md", "");
  v.note("my note.md", "");
  // The blank in the path would end a destination written without brackets. The second link adds a
  // leading "./", a fragment and a title, which must come through the rename of the folder
  // unchanged.
  v.note("a.md", "[c](<Work/x y.md>) and [d](<./Work/x y.md#part> \"t\")\n");
  v.note("b.md", "[a](<my note.md>)\n");
  auto rels = [&](std::string_view target) {
    std::vector<std::string> out;
    for (const auto& b : backlinks::backlinks(v.root(), target).value_or(std::vector<backlinks::Backlink>{}))
      out.push_back(b.rel);
    return out;
  };
  EXPECT_EQ(rels("my note.md"), std::vector<std::string>{"b.md"});
  EXPECT_EQ(rels("Work/x y.md"), std::vector<std::string>{"a.md"});

  auto renamed = notes::rename_entry(v.root(), "Work", "Jobs");
  ASSERT_TRUE(renamed) << renamed.error().message();
  EXPECT_EQ(renamed->files, std::vector<std::string>{"a.md"});
  // The brackets stay and so do the blanks, the fragment and the title.
  EXPECT_EQ(v.note_text("a.md"), "[c](<Jobs/x y.md>) and [d](<./Jobs/x y.md#part> \"t\")\n");
  EXPECT_EQ(rels("Jobs/x y.md"), std::vector<std::string>{"a.md"});

  // A "%" in the new name is encoded, so that the link reads back as it.
  auto odd = notes::rename_entry(v.root(), "my note.md", "100% done");
  ASSERT_TRUE(odd) << odd.error().message();
  EXPECT_EQ(odd->next, "100% done.md");
  // Just the "%" is encoded, as %25; the blank can stay since the brackets hold it. The file on
  // disk has the bare "%".
  EXPECT_EQ(v.note_text("b.md"), "[a](<100%25 done.md>)\n");
  EXPECT_EQ(rels("100% done.md"), std::vector<std::string>{"b.md"});
}
