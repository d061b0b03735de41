/*
 * Tests path mapping, folder setup, the note walk and the tree scan against real temporary
 * folders. Relative paths go in through resolve_rel and come back through rel_of, and the walk and
 * the scan report entries by those same relative paths. The walk passes over what it can't enter,
 * while the scan fails as a whole, and both must end when folder links form a cycle. The JSON text
 * written straight from disk is held to the same bytes as the scanned tree turned into JSON.
 * Permission tests run their check as an unprivileged user and are skipped if that user can't
 * reach the folder.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/fileio.hpp"
#include "support/permissions.hpp"
#include "support/tempdir.hpp"
#include "vault/vault.hpp"

using namespace vaskel;
using vaskel::testing::as_nobody;
using vaskel::testing::kUnreachable;
using vaskel::testing::TempDir;
using vaskel::testing::TempVault;
namespace fs = std::filesystem;

namespace {

// Collects the relative paths in the order they are visited, so callers can check order as well as
// content. A mismatch with rel_of is recorded as a failure but doesn't stop the walk.
std::vector<std::string> walk_rels(const fs::path& vault, vault::WalkOptions opts = {}) {
  std::vector<std::string> out;
  vault::walk_notes(
      vault,
      [&](const fs::path& p, const std::string& rel) {
        // The path handed out must be the note's own path, and its rel must be
        // what rel_of gives for it.
        EXPECT_EQ(vault::rel_of(vault, p).value_or("<error>"), rel);
        out.push_back(rel);
      },
      opts);
  return out;
}

// Gives every user full access to a folder. An unprivileged user needs this on each parent, or the
// test would fail there instead of at the locked folder.
void open_up(const fs::path& p) { fs::permissions(p, fs::perms::all, fs::perm_options::replace); }

}  // namespace

TEST(VaultResolveRel, AcceptsPlainNamesAndDots) {
  TempVault v;
  struct Case {
    const char* rel;
    fs::path want;
  };
  // Paths compare element by element, so "./a.md" must keep its dot and "dir/" its trailing
  // separator, while a doubled slash makes no difference. The empty path must give the notes
  // folder without a trailing separator.
  const Case cases[] = {
      {"", v.notes()},
      {"a.md", v.notes() / "a.md"},
      {"dir/sub/a.md", v.notes() / "dir/sub/a.md"},
      {"./a.md", v.notes() / "./a.md"},
      {"a//b.md", v.notes() / "a//b.md"},
      {"dir/", v.notes() / "dir/"},
      {".hidden/x.md", v.notes() / ".hidden/x.md"},
      {"...md", v.notes() / "...md"},
      {"a\\b.md", v.notes() / "a\\b.md"},
  };
  for (const auto& c : cases) {
    auto r = vault::resolve_rel(v.root(), c.rel);
    ASSERT_TRUE(r) << c.rel;
    EXPECT_EQ(*r, c.want) << c.rel;
  }
}

TEST(VaultResolveRel, RefusesRootsAndParents) {
  TempVault v;
  // "a/.." is refused even though it never leaves the notes folder: a parent step is enough. The
  // explicit length 7 keeps the NUL and the two characters after it, which a plain C string would
  // cut off.
  const std::string cases[] = {"..",          "../x.md", "a/../b.md",    "a/..",
                               "/etc/passwd", "//x",     "a/b/../../..", std::string("a.md\0/x", 7)};
  for (const auto& rel : cases) {
    auto r = vault::resolve_rel(v.root(), rel);
    ASSERT_FALSE(r) << rel;
    EXPECT_EQ(r.error(), AppError::invalid_path(rel));
  }
}

TEST(VaultRelOf, MapsPathsBackToRels) {
  TempVault v;
  struct Case {
    fs::path path;
    const char* rel;
  };
  // Unlike resolve_rel, this direction tidies the path: "./dir//b.md" comes back as "dir/b.md".
  // The invalid byte FF becomes the three bytes of U+FFFD, so that rel no longer spells the name
  // on disk.
  const Case cases[] = {
      {v.notes(), ""},
      {v.notes() / "", ""},
      {v.notes() / "a.md", "a.md"},
      {v.notes() / "dir" / "b.md", "dir/b.md"},
      {v.notes() / "./dir//b.md", "dir/b.md"},
      {v.notes() / "a\\b.md", "a\\b.md"},  // a backslash belongs to a name here
      {v.notes() / "bad\xff.md", "bad\xef\xbf\xbd.md"},
  };
  for (const auto& c : cases) EXPECT_EQ(vault::rel_of(v.root(), c.path).value_or("<error>"), c.rel) << c.path;
}

TEST(VaultRelOf, RefusesPathsOutsideNotes) {
  TempVault v;
  // notesX begins with the same letters as notes, so a plain string prefix test would wrongly
  // accept it. The path with ".." starts below notes but ends in the vault root.
  const fs::path cases[] = {v.root() / ".vaskel" / "x.md", v.root(), v.root() / "notesX" / "a.md",
                            v.notes() / ".." / "x.md", "/elsewhere/notes/a.md"};
  for (const auto& p : cases) {
    auto r = vault::rel_of(v.root(), p);
    ASSERT_FALSE(r) << p;
    EXPECT_EQ(r.error(), AppError::invalid_path(p.string()));
  }
}

TEST(VaultRelOf, RoundTripsResolveRel) {
  TempVault v;
  // These have no dot parts or doubled slashes, which rel_of would remove, so the text must come
  // back unchanged. The last one is made of non-ASCII UTF-8 names.
  for (const char* rel : {"a.md", "dir/b c.md", "x\\y.md", "\xe7\xac\x94/\xe8\xae\xb0.md"})
    EXPECT_EQ(vault::rel_of(v.root(), *vault::resolve_rel(v.root(), rel)).value_or("<error>"), rel);
}

TEST(VaultModifiedMs, MillisecondsOrZero) {
  TempVault v;
  v.note("a.md", "x");
  const fs::path p = v.notes() / "a.md";
  // The first entry is the access time and the second the modification time. Their fractions
  // differ, so reading the wrong one would give 123 instead of 987. The rest of 987654321 ns is
  // cut off, not rounded.
  struct timespec ts[2] = {{1700000000, 123456789}, {1700000000, 987654321}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), ts, 0), 0);
  EXPECT_EQ(vault::modified_ms(p), 1700000000987);
  EXPECT_EQ(vault::modified_ms(v.notes() / "missing.md"), 0);

  // Five seconds before 1970 would be -5000 ms, but times before the epoch are reported as 0, the
  // same value as for a missing file.
  struct timespec before[2] = {{-5, 0}, {-5, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), before, 0), 0);
  EXPECT_EQ(vault::modified_ms(p), 0);

  // The time is read through the link, so a link to nothing counts as missing even though the link
  // has a time of its own.
  fs::create_symlink("nowhere", v.notes() / "dead.md");
  EXPECT_EQ(vault::modified_ms(v.notes() / "dead.md"), 0);
}

TEST(VaultHasDataDir, DataFolderOrLegacy) {
  TempDir d;
  EXPECT_FALSE(vault::has_data_dir(d.path()));
  d.write(".vaskel", "a file is not a data folder");
  EXPECT_FALSE(vault::has_data_dir(d.path()));
  // The legacy folder is enough by itself, even while a plain file occupies the current name.
  fs::create_directory(d / ".tolvo");
  EXPECT_TRUE(vault::has_data_dir(d.path()));

  TempDir e;
  fs::create_directory(e / "real");
  // A link to a folder counts as a data folder, so the check has to follow links.
  fs::create_directory_symlink(e / "real", e / ".vaskel");
  EXPECT_TRUE(vault::has_data_dir(e.path()));
}

TEST(VaultEnsureLayout, CreatesFoldersAndIsIdempotent) {
  TempDir d;
  ASSERT_TRUE(vault::ensure_layout(d.path()));
  for (const char* sub : {"notes", ".vaskel/assets", ".vaskel/templates"})
    EXPECT_TRUE(fs::is_directory(d / sub)) << sub;
  // The second call must accept folders that already exist and leave their contents alone.
  d.write("notes/keep.md", "kept");
  ASSERT_TRUE(vault::ensure_layout(d.path()));
  EXPECT_EQ(d.read("notes/keep.md"), "kept");
}

// Setup fills in folders below an existing vault but never makes the vault itself, so a mistyped
// or unmounted path doesn't turn into a new empty vault.
TEST(VaultEnsureLayout, MissingVaultCreatesNothing) {
  TempDir d;
  const fs::path vault = d / "gone";
  auto r = vault::ensure_layout(vault);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), AppError::vault_missing(vault.string()));
  EXPECT_FALSE(fs::exists(vault));

  // A plain file in place of the vault gives the same error kind as a missing one.
  d.write("file", "x");
  EXPECT_EQ(vault::ensure_layout(d / "file").error().kind(), ErrorKind::vault_missing);
}

TEST(VaultEnsureLayout, RenamesLegacyDataFolder) {
  TempDir d;
  // The old folder has history but no assets or templates. The rename has to come before those are
  // created, since an existing .vaskel stops the legacy folder from being moved.
  d.write(".tolvo/history/a.md/1", "old");
  ASSERT_TRUE(vault::ensure_layout(d.path()));
  EXPECT_FALSE(fs::exists(d / ".tolvo"));
  EXPECT_EQ(d.read(".vaskel/history/a.md/1"), "old");
  EXPECT_TRUE(fs::is_directory(d / ".vaskel/assets"));
  EXPECT_TRUE(fs::is_directory(d / ".vaskel/templates"));
}

// With both folders present nothing is merged or overwritten, and each keeps its own file.
TEST(VaultEnsureLayout, LeavesLegacyWhenDataFolderExists) {
  TempDir d;
  d.write(".tolvo/x", "legacy");
  d.write(".vaskel/y", "current");
  ASSERT_TRUE(vault::ensure_layout(d.path()));
  EXPECT_EQ(d.read(".tolvo/x"), "legacy");
  EXPECT_EQ(d.read(".vaskel/y"), "current");
}

TEST(VaultEnsureLayout, NeverReplacesADanglingDataLink) {
  TempDir d;
  d.write(".tolvo/x", "legacy");
  // A check that follows links would report .vaskel as absent here. The call must end in an io
  // error with both the link and the legacy folder left as they were.
  fs::create_symlink(d / "nowhere", d / ".vaskel");
  EXPECT_EQ(vault::ensure_layout(d.path()).error().kind(), ErrorKind::io);
  EXPECT_EQ(d.read(".tolvo/x"), "legacy");
  EXPECT_TRUE(fs::is_symlink(d / ".vaskel"));
}

TEST(VaultEnsureLayout, FailsWithIoWhenAFolderCannotBeMade) {
  TempDir d;
  // The file blocks the first folder to be made, and the missing assets folder afterwards shows
  // that notes comes before it.
  d.write("notes", "a file where the folder goes");
  auto r = vault::ensure_layout(d.path());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), ErrorKind::io);
  EXPECT_FALSE(fs::exists(d / ".vaskel/assets"));  // stops at the first failure
}

// ---- The walk ----------------------------------------------------------

TEST(VaultWalk, TakesNotesInNameByteOrder) {
  TempVault v;
  TempDir outside;
  outside.write("w.md", "");
  for (const char* rel : {"b.md", "a.md", "B.md", "sub/c.md", "sub/deep/d.md", "x.MD", "y.markdown", "z.mdx", "md",
                          ".e.md", ".hidden/f.md", "sub/.g.md", "plain.txt", "dot.md/inner.md"})
    v.note(rel, "");
  // The walk follows this link and reports its note under the link's name, as linked/w.md.
  fs::create_directory_symlink(outside.path(), v.notes() / "linked");
  // Capitals sort before small letters in byte order, so B.md precedes a.md. Only the exact ending
  // .md counts by default, hidden names are left out at every level, and a folder called dot.md is
  // entered like any other.
  EXPECT_EQ(walk_rels(v.root()), (std::vector<std::string>{"B.md", "a.md", "b.md", "dot.md/inner.md", "linked/w.md",
                                                           "sub/c.md", "sub/deep/d.md"}));
  auto files = vault::note_files(v.root());
  ASSERT_EQ(files.size(), 7u);
  EXPECT_EQ(files[0], v.notes() / "B.md");
  EXPECT_EQ(files[4], v.notes() / "linked" / "w.md");  // through the link, not its target
}

TEST(VaultWalk, OptionsAnyCaseAndSubfolder) {
  TempVault v;
  for (const char* rel : {"a.md", "B.MD", "c.Md", "sub/d.mD", "sub/e.md", "sub/x/f.md", "other/g.md"}) v.note(rel, "");
  EXPECT_EQ(walk_rels(v.root(), {.any_case_md = true}),
            (std::vector<std::string>{"B.MD", "a.md", "c.Md", "other/g.md", "sub/d.mD", "sub/e.md", "sub/x/f.md"}));
  // The relative paths still start at the notes folder, not at the chosen subfolder. sub/d.mD is
  // missing because this call leaves the any-case option off.
  EXPECT_EQ(walk_rels(v.root(), {.under = "sub"}), (std::vector<std::string>{"sub/e.md", "sub/x/f.md"}));
  EXPECT_EQ(walk_rels(v.root(), {.under = "./sub/"}), (std::vector<std::string>{"sub/e.md", "sub/x/f.md"}));
  // A start that is refused, missing or not a folder gives an empty walk, since the walk has no
  // error to return.
  EXPECT_TRUE(walk_rels(v.root(), {.under = "../"}).empty());
  EXPECT_TRUE(walk_rels(v.root(), {.under = "missing"}).empty());
  EXPECT_TRUE(walk_rels(v.root(), {.under = "a.md"}).empty());
}

TEST(VaultWalk, VisitorCanStop) {
  TempVault v;
  for (const char* rel : {"a.md", "b/c.md", "b/d.md", "e.md"}) v.note(rel, "");
  std::vector<std::string> seen;
  // Returning true goes on and false stops. The second visit makes the size 2, so the walk ends
  // inside b, and neither b/d.md nor the later e.md is visited. The false result tells the caller
  // that it was cut short.
  const bool finished = vault::walk_notes_until(v.root(), [&](const fs::path&, const std::string& rel) {
    seen.push_back(rel);
    return seen.size() < 2;
  });
  EXPECT_FALSE(finished);
  EXPECT_EQ(seen, (std::vector<std::string>{"a.md", "b/c.md"}));
}

TEST(VaultWalk, MissingNotesFolderWalksNothing) {
  TempDir d;
  EXPECT_TRUE(vault::note_files(d.path()).empty());
}

TEST(VaultWalk, FolderLinkCyclesEnd) {
  TempVault v;
  v.note("top.md", "");
  v.note("a/one.md", "");
  v.note("b/two.md", "");
  fs::create_directory_symlink("..", v.notes() / "a" / "up");     // back to the notes root
  fs::create_directory_symlink(".", v.notes() / "a" / "self");    // onto itself
  fs::create_directory_symlink("../b", v.notes() / "a" / "tob");  // a -> b -> a
  fs::create_directory_symlink("../a", v.notes() / "b" / "toa");
  // A link is skipped when it leads to a folder already on the current path. From a, tob enters b,
  // but toa there would return to a, so that branch ends. Each note therefore shows up twice, once
  // by its own path and once through a link.
  EXPECT_EQ(walk_rels(v.root()),
            (std::vector<std::string>{"a/one.md", "a/tob/two.md", "b/toa/one.md", "b/two.md", "top.md"}));
}

TEST(VaultWalk, SpecialFilesAreListedNotOpened) {
  TempVault v;
  v.note("a.md", "");
  // Opening a FIFO for reading normally waits for a writer, so a walk that opened its entries
  // could hang here.
  ASSERT_EQ(::mkfifo((v.notes() / "pipe.md").c_str(), 0644), 0);
  fs::create_symlink("nowhere", v.notes() / "dead.md");
  fs::create_symlink("/dev/null", v.notes() / "null.md");
  EXPECT_EQ(walk_rels(v.root()), (std::vector<std::string>{"a.md", "dead.md", "null.md", "pipe.md"}));
  // A reader of the walk sees the FIFO as unreadable instead of hanging on it.
  EXPECT_FALSE(fileio::read_file(v.notes() / "pipe.md"));
}

TEST(VaultWalk, UnlistableFolderContributesNothing) {
  TempVault v;
  v.note("a.md", "");
  v.note("locked/b.md", "");
  v.note("z.md", "");
  for (auto p : {v.root(), v.notes()}) open_up(p);
  // With no permission bits the folder can be seen but not listed.
  fs::permissions(v.notes() / "locked", fs::perms::none, fs::perm_options::replace);
  // Root ignores permission bits, so the walk has to run as an unprivileged user. The comparison
  // is turned into a result code: 0 for the expected list and 1 for anything else.
  const int rc = as_nobody(v.root(), [&] {
    return walk_rels(v.root()) == std::vector<std::string>{"a.md", "z.md"} ? 0 : 1;
  });
  if (rc == kUnreachable) GTEST_SKIP() << "the test folder is not reachable by an unprivileged user";
  EXPECT_EQ(rc, 0);
}

// ---- The tree ----------------------------------------------------------

namespace {

// Takes the display names of one level only, in tree order. Notes appear without their .md ending.
std::vector<std::string> names(const std::vector<vault::TreeNode>& nodes) {
  std::vector<std::string> out;
  for (const auto& n : nodes) out.push_back(n.name);
  return out;
}

}  // namespace

TEST(VaultScanTree, EmptyNotesFolder) {
  TempVault v;
  auto t = vault::scan_tree(v.root());
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->empty());
  EXPECT_EQ(vault::to_json(*t).dump(), "[]");
}

// Plain byte order would put Beta before alpha and Zed before apple. Folders come first whatever
// their names.
TEST(VaultScanTree, FoldersFirstThenCaseInsensitiveOrder) {
  TempVault v;
  fs::create_directories(v.notes() / "Beta");
  fs::create_directories(v.notes() / "alpha");
  v.note("Zed.md", "");
  v.note("apple.md", "");
  auto t = vault::scan_tree(v.root());
  ASSERT_TRUE(t);
  EXPECT_EQ(names(*t), (std::vector<std::string>{"alpha", "Beta", "apple", "Zed"}));
}

TEST(VaultScanTree, SortsByFullUnicodeLowerCase) {
  TempVault v;
  // Raw bytes put "Ärmel" (C3 84) before "ärger" (C3 A4); lower-cased, ärger comes first.
  v.note("\xc3\x84rmel.md", "");
  v.note("\xc3\xa4rger.md", "");
  // zebra sorts before both umlaut names because the lower-cased text is compared by code, not by
  // the rules of a language: z is 7A and the first byte of a lower-case a-umlaut is C3.
  v.note("zebra.md", "");
  v.note("A.md", "");
  v.note("a.md", "");
  auto t = vault::scan_tree(v.root());
  ASSERT_TRUE(t);
  // Names equal but for case keep their byte order, whatever the file system lists.
  EXPECT_EQ(names(*t), (std::vector<std::string>{"A", "a", "zebra", "\xc3\xa4rger", "\xc3\x84rmel"}));
}

TEST(VaultScanTree, JsonFormKeysAndKinds) {
  TempVault v;
  fs::create_directories(v.notes() / "empty");
  v.note("dir/Welcome.md", "hi");
  // 5000000 ns is 5 ms, hence the ending 005 in the expected text. The times are set after
  // everything is created, because adding a note to a folder changes the folder's own time.
  struct timespec ts[2] = {{1700000000, 5000000}, {1700000000, 5000000}};
  for (auto rel : {"empty", "dir/Welcome.md", "dir"}) ::utimensat(AT_FDCWD, (v.notes() / rel).c_str(), ts, 0);
  auto t = vault::scan_tree(v.root());
  ASSERT_TRUE(t);
  // The keys must keep this order. A note has no children key, while an empty folder has an empty
  // list, so a reader can tell the two apart.
  EXPECT_EQ(vault::to_json(*t).dump(),
            R"([{"name":"dir","rel":"dir","kind":"folder","children":[)"
            R"({"name":"Welcome","rel":"dir/Welcome.md","kind":"note","modifiedMs":1700000000005}],)"
            R"("modifiedMs":1700000000005},)"
            R"({"name":"empty","rel":"empty","kind":"folder","children":[],"modifiedMs":1700000000005}])");
  // The ordered type keeps keys in the order they were added, where the plain json type would sort
  // them by name.
  nlohmann::ordered_json j = t->at(0);
  EXPECT_EQ(j.dump(), vault::to_json(t->at(0)).dump());
}

TEST(VaultTreeJson, SameBytesAsTheTreeDocument) {
  TempVault v;
  // Names that need escaping or lower-casing, links, a cycle, a dangling
  // link, files that are no notes and an empty folder.
  for (const char* rel : {"Zed.md", "apple.md", "A.md", "a.md", "\xc3\x84rmel.md", "\xc3\xa4rger.md",
                          "quote\" back\\slash.md", "tab\there.md", "ctl\x01.md", "bad\xff name.md", "x.txt",
                          "deep/er/est/n.md", "deep/Er.md", "Deep2/\xe4\xb8\xad\xe6\x96\x87.md", ".hidden.md"})
    v.note(rel, "text");
  fs::create_directories(v.notes() / "empty");
  fs::create_directories(v.notes() / "bad\xfe folder");
  v.note("bad\xfe folder/in.md", "");
  // This link leads back to a folder above it, so both ways of producing the text must cut the
  // cycle at the same place.
  fs::create_directory_symlink(v.notes() / "deep", v.notes() / "deep/er/loop");
  fs::create_directory_symlink(v.notes() / "Deep2", v.notes() / "linked");
  fs::create_symlink(v.notes() / "gone.md", v.notes() / "dangling.md");
  const auto tree = vault::scan_tree(v.root());
  ASSERT_TRUE(tree);
  const auto text = vault::tree_json(v.root());
  ASSERT_TRUE(text) << text.error().message();
  // By default dump throws on invalid UTF-8. The replace handler writes U+FFFD instead, and
  // tree_json has to match that for the names with bad bytes. The -1 asks for compact text without
  // line breaks.
  EXPECT_EQ(*text, vault::to_json(*tree).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));

  TempVault empty;
  EXPECT_EQ(vault::tree_json(empty.root()).value(), "[]");
  // An empty notes folder gives an empty list, but a missing one is an error.
  fs::remove_all(empty.notes());
  EXPECT_EQ(vault::tree_json(empty.root()).error().kind(), ErrorKind::vault_missing);
}

TEST(VaultTreeJson, SameBytesInFoldersWithOddNamesAndManyNotes) {
  TempVault v;
  // Folders whose names need escaping or are not ASCII, so every note's rel
  // does; names equal but for case (the Kelvin sign lower-cases to "k"),
  // dots, spaces, a hidden folder, an empty one and a link to a folder.
  const std::vector<std::string> folders = {"q\"uo\\te", "tab\tdir", "\xc3\x84pfel", "sp ace", "v1.2", "bad\xff"};
  const std::vector<std::string> files = {"K.md",        "k.md",       "\xe2\x84\xaa.md", "a b.md",
                                          "a.b.md",      "a.md",       "Ab.md",           "x.MD",
                                          "y.txt",       "\"q\".md",   "bad\xfe.md",      ".dot.md",
                                          "\xc3\xa4.md", "\xc3\x84.md"};
  // Every file goes into every folder, so each odd folder name is joined with each odd note name
  // in a rel.
  for (const auto& f : folders)
    for (const auto& n : files) v.note(f + "/" + n, "");
  v.note(".hidden/in.md", "");
  v.note("v1.2/deeper/\xe4\xb8\xad.md", "");
  fs::create_directories(v.notes() / "sp ace" / "empty");
  fs::create_directory_symlink(v.notes() / "v1.2", v.notes() / "tab\tdir" / "to v1.2");
  // One folder large enough that its entries are read in parts, with names
  // whose lower-cased order differs from their byte order.
  for (int i = 0; i < 3000; ++i) {
    // 7919 and 3000 share no factor, so each number from 0 to 2999 turns up once, in scattered
    // order. For example, i = 1 gives n1919.md and i = 15 gives "N1785 x.md". The mixed N and n
    // make byte order and lower-cased order disagree.
    const std::string n = std::to_string(i * 7919 % 3000);
    v.note("big/" + std::string(i % 3 == 0 ? "N" : "n") + n + (i % 5 == 0 ? " x" : "") + ".md", "");
  }
  // These subfolders share the folder with the 3000 notes and must still be sorted ahead of them.
  for (int i = 0; i < 40; ++i) fs::create_directories(v.notes() / "big" / ("Sub" + std::to_string(i)));
  const auto tree = vault::scan_tree(v.root());
  ASSERT_TRUE(tree);
  const auto text = vault::tree_json(v.root());
  ASSERT_TRUE(text) << text.error().message();
  EXPECT_EQ(*text, vault::to_json(*tree).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

TEST(VaultScanTree, SkipsOtherExtensionsAndDotEntries) {
  TempVault v;
  for (const char* rel : {"keep.md", "up.MD", "long.markdown", "x.mdx", "notes.txt", ".dot.md", ".vaskel/inner.md",
                          "sub/.hidden.md", "sub/in.md"})
    v.note(rel, "");
  auto t = vault::scan_tree(v.root());
  ASSERT_TRUE(t);
  // up.MD is left out, as in the default walk, and so is a .vaskel folder inside the notes. The
  // name drops the .md ending, while the rel keeps it.
  ASSERT_EQ(names(*t), (std::vector<std::string>{"sub", "keep"}));
  EXPECT_EQ(names(*t->at(0).children), (std::vector<std::string>{"in"}));
  EXPECT_EQ(t->at(1).rel, "keep.md");
  EXPECT_EQ(t->at(0).children->at(0).rel, "sub/in.md");
}

TEST(VaultScanTree, FollowsFolderLinksUnderTheLinkName) {
  TempVault v;
  TempDir outside;
  outside.write("w.md", "");
  // The target's real path lies outside the vault, so rels have to be built from the link's name.
  // The scan itself accepts such a link.
  fs::create_directory_symlink(outside.path(), v.notes() / "Shared");
  auto t = vault::scan_tree(v.root());
  ASSERT_TRUE(t);
  ASSERT_EQ(t->size(), 1u);
  EXPECT_EQ(t->at(0).kind, vault::NodeKind::folder);
  EXPECT_EQ(t->at(0).rel, "Shared");
  ASSERT_EQ(t->at(0).children->size(), 1u);
  EXPECT_EQ(t->at(0).children->at(0).rel, "Shared/w.md");
}

TEST(VaultScanTree, SpecialAndDanglingNotes) {
  TempVault v;
  ASSERT_EQ(::mkfifo((v.notes() / "pipe.md").c_str(), 0644), 0);
  fs::create_symlink("nowhere", v.notes() / "dead.md");
  // Without an .md ending this dangling link is neither a note nor a folder, so it disappears from
  // the tree, while dead.md stays with time 0.
  fs::create_symlink("nowhere", v.notes() / "deadfolder");
  auto t = vault::scan_tree(v.root());
  ASSERT_TRUE(t);
  ASSERT_EQ(names(*t), (std::vector<std::string>{"dead", "pipe"}));
  EXPECT_EQ(t->at(0).modified_ms, 0);
  EXPECT_GT(t->at(1).modified_ms, 0);
  // A note has no child list at all, which differs from the empty list of an empty folder.
  EXPECT_FALSE(t->at(1).children.has_value());
}

TEST(VaultScanTree, FolderLinkCyclesEnd) {
  TempVault v;
  v.note("a/one.md", "");
  v.note("b/two.md", "");
  fs::create_directory_symlink("..", v.notes() / "a" / "up");
  fs::create_directory_symlink("../b", v.notes() / "a" / "tob");
  fs::create_directory_symlink("../a", v.notes() / "b" / "toa");
  auto t = vault::scan_tree(v.root());
  ASSERT_TRUE(t);
  // Each link is followed until it would re-enter a folder on its own path.
  ASSERT_EQ(names(*t), (std::vector<std::string>{"a", "b"}));
  const auto& a = *t->at(0).children;
  ASSERT_EQ(names(a), (std::vector<std::string>{"tob", "one"}));
  // Inside a/tob the link toa would re-enter a, so only the note is left. The same happens the
  // other way round in b/toa.
  EXPECT_EQ(names(*a.at(0).children), (std::vector<std::string>{"two"}));
  EXPECT_EQ(a.at(0).children->at(0).rel, "a/tob/two.md");
  const auto& b = *t->at(1).children;
  ASSERT_EQ(names(b), (std::vector<std::string>{"toa", "two"}));
  EXPECT_EQ(names(*b.at(0).children), (std::vector<std::string>{"one"}));
}

TEST(VaultScanTree, MissingNotesFolder) {
  TempDir d;
  auto r = vault::scan_tree(d.path());
  ASSERT_FALSE(r);
  // The error carries the path of the vault, not that of the notes folder that is missing.
  EXPECT_EQ(r.error(), AppError::vault_missing(d.path().string()));
  d.write("notes", "a file");
  EXPECT_EQ(vault::scan_tree(d.path()).error().kind(), ErrorKind::vault_missing);
}

TEST(VaultScanTree, UnreadableFolderFailsTheWholeScan) {
  TempVault v;
  v.note("a.md", "");
  v.note("deep/locked/b.md", "");
  // Readable folders on both sides, read beside the locked one.
  for (const char* rel : {"deep/first/c.md", "deep/last/d/e.md", "other/f.md"}) v.note(rel, "");
  for (auto p : {v.root(), v.notes(), v.notes() / "deep"}) open_up(p);
  // The walk would pass over this folder, but a tree with a silent gap would look complete, so the
  // scan must fail.
  fs::permissions(v.notes() / "deep" / "locked", fs::perms::none, fs::perm_options::replace);
  const int rc = as_nobody(v.root(), [&] {
    // Both ways of reading the tree have to report io. The result is 0 only if each of them fails
    // with that kind.
    auto r = vault::scan_tree(v.root());
    auto text = vault::tree_json(v.root());
    return !r && r.error().kind() == ErrorKind::io && !text && text.error().kind() == ErrorKind::io ? 0 : 1;
  });
  if (rc == kUnreachable) GTEST_SKIP() << "the test folder is not reachable by an unprivileged user";
  EXPECT_EQ(rc, 0);
}

TEST(VaultScanDir, OneFolderWithRelsFromTheNotesRoot) {
  TempVault v;
  v.note("a/b/c.md", "");
  // The scan starts at a, yet the rels still begin with "a/", so they can be used like those from
  // a full scan.
  auto t = vault::scan_dir(v.root(), v.notes() / "a");
  ASSERT_TRUE(t);
  ASSERT_EQ(t->size(), 1u);
  EXPECT_EQ(t->at(0).rel, "a/b");
  EXPECT_EQ(t->at(0).children->at(0).rel, "a/b/c.md");
  // A folder outside notes has no rel, so it is refused as an invalid path.
  EXPECT_EQ(vault::scan_dir(v.root(), v.root() / ".vaskel").error().kind(), ErrorKind::invalid_path);
}
