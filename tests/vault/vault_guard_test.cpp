/*
 * Checks that vault paths cannot leave the notes folder by way of symbolic links. Each test builds
 * a real folder tree on disk, passes relative paths to the guard functions and compares the answer
 * or the error text. Most share a fixture whose links cover the inside, outside, dangling and
 * looping cases. The tree tests first scan with the vault code and then hand the result to the
 * guard, which filters what the scan found through links.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/tempdir.hpp"
#include "vault/vault.hpp"
#include "vault/vault_guard.hpp"

using namespace vaskel;
using vaskel::testing::TempDir;
using vaskel::testing::TempVault;
namespace fs = std::filesystem;

namespace {

// A vault with links that stay inside, lead outside, dangle and loop.
struct Fixture {
  TempVault v;
  TempDir outside;
  Fixture() {
    v.note("sub/a.md", "a");
    outside.write("secret.md", "s");
    fs::create_directory_symlink(outside.path(), v.notes() / "out");
    // A relative link target is resolved from the folder that holds the link, so alias reaches
    // notes/sub whatever the working directory is.
    fs::create_directory_symlink("sub", v.notes() / "alias");
    fs::create_symlink(outside / "secret.md", v.notes() / "leak.md");
    fs::create_symlink("sub/a.md", v.notes() / "same.md");
    fs::create_symlink("nowhere.md", v.notes() / "dead.md");
    // loop1 and loop2 name each other, so following either one can't reach a real file.
    fs::create_symlink("loop2", v.notes() / "loop1");
    fs::create_symlink("loop1", v.notes() / "loop2");
  }
};

}  // namespace

TEST(VaultGuardContainedRel, AcceptsInsideAndNotYetExisting) {
  Fixture f;
  // Three of these name files that don't exist yet, such as alias/new.md behind a link that stays
  // inside. They must pass so that a new note can be given a path before it is created.
  for (const char* rel : {"", "sub/a.md", "sub/new.md", "new/deeper/still.md", "alias/a.md", "alias/new.md", "same.md",
                          "./sub/a.md", ".hidden/x.md"}) {
    auto r = vault_guard::contained_rel(f.v.root(), rel);
    ASSERT_TRUE(r) << rel << ": " << r.error().message();
    EXPECT_EQ(*r, *vault::resolve_rel(f.v.root(), rel)) << rel;  // the lexical path, not the canonical one
    EXPECT_TRUE(vault_guard::rel_inside(f.v.root(), rel)) << rel;
  }
}

TEST(VaultGuardContainedRel, RefusesWhatLeadsOutOrDoesNotResolve) {
  Fixture f;
  // dead.md is refused although its target, nowhere.md, would lie in the notes folder: a link that
  // doesn't resolve counts as leading out.
  for (const char* rel : {"out", "out/secret.md", "out/new.md", "out/new/deeper.md", "leak.md", "dead.md",
                          "dead.md/x.md", "loop1", "loop1/x.md"}) {
    auto r = vault_guard::contained_rel(f.v.root(), rel);
    ASSERT_FALSE(r) << rel;
    EXPECT_EQ(r.error().message(), std::string("invalid path: ") + rel + " points outside the vault");
    EXPECT_FALSE(vault_guard::rel_inside(f.v.root(), rel)) << rel;
  }
}

TEST(VaultGuardContainedRel, LexicalRefusalsComeFromResolve) {
  Fixture f;
  for (const char* rel : {"../x.md", "/etc/passwd", "sub/../../x.md"}) {
    auto r = vault_guard::contained_rel(f.v.root(), rel);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), AppError::invalid_path(rel));
  }
}

TEST(VaultGuardContainedRel, VaultReachedThroughALink) {
  Fixture f;
  TempDir d;
  // Here the vault root is itself a link. Both sides must be resolved before they are compared, or
  // sub/a.md would seem to lie outside.
  fs::create_directory_symlink(f.v.root(), d / "vault-link");
  EXPECT_TRUE(vault_guard::rel_inside(d / "vault-link", "sub/a.md"));
  EXPECT_FALSE(vault_guard::rel_inside(d / "vault-link", "out/secret.md"));
}

TEST(VaultGuardContainedRel, MissingNotesFolderRefusesEverything) {
  TempDir d;
  EXPECT_FALSE(vault_guard::rel_inside(d.path(), "a.md"));
  EXPECT_FALSE(vault_guard::rel_inside(d.path(), ""));
}

TEST(VaultGuardRetainTree, DropsWhatLeadsOutAndKeepsOrder) {
  Fixture f;
  // Gives the outside folder a subfolder, so dropping "out" has to drop a nested branch too.
  f.outside.write("nested/deep.md", "");
  auto tree = vault::scan_tree(f.v.root());
  ASSERT_TRUE(tree);
  std::vector<std::string> before;
  for (const auto& n : *tree) before.push_back(n.rel);
  // The loop links are absent already: they are neither folders nor names ending in .md, so the
  // scan leaves them out.
  ASSERT_EQ(before, (std::vector<std::string>{"alias", "out", "sub", "dead.md", "leak.md", "same.md"}));

  auto kept = vault_guard::retain_tree(f.v.root(), *tree);
  std::vector<std::string> after;
  for (const auto& n : kept) after.push_back(n.rel);
  EXPECT_EQ(after, (std::vector<std::string>{"alias", "sub", "same.md"}));
  ASSERT_EQ(kept[0].children->size(), 1u);
  EXPECT_EQ(kept[0].children->at(0).rel, "alias/a.md");
}

TEST(VaultGuardRetainTree, FiltersChildrenOfKeptFolders) {
  TempVault v;
  TempDir outside;
  outside.write("x.md", "");
  v.note("keep/a.md", "");
  v.note("keep/z.md", "");
  // m.md sorts between a.md and z.md, so removing it must close the gap without disturbing its
  // neighbours.
  fs::create_symlink(outside / "x.md", v.notes() / "keep" / "m.md");
  auto tree = vault::scan_tree(v.root());
  ASSERT_TRUE(tree);
  auto kept = vault_guard::retain_tree(v.root(), *tree);
  ASSERT_EQ(kept.size(), 1u);
  std::vector<std::string> rels;
  for (const auto& n : *kept[0].children) rels.push_back(n.rel);
  EXPECT_EQ(rels, (std::vector<std::string>{"keep/a.md", "keep/z.md"}));
}

// "out" passes because the notes folder holds it, while out/secret.md fails because its holder is
// the link target.
TEST(VaultGuardHolderInside, TheEntrysFolderDecidesNotTheEntry) {
  Fixture f;
  // Links that lead out, dangle or loop are entries of the notes folder.
  for (const char* rel : {"", "sub/a.md", "out", "leak.md", "dead.md", "loop1", "alias/a.md", "./out", "sub/new.md"})
    EXPECT_TRUE(vault_guard::holder_inside(f.v.root(), rel)) << rel;
  for (const char* rel : {"out/secret.md", "out/new/x.md", "./out/secret.md", "dead.md/x.md", "loop1/x.md"}) {
    auto r = vault_guard::holder_inside(f.v.root(), rel);
    ASSERT_FALSE(r) << rel;
    EXPECT_EQ(r.error(), AppError::invalid_path(std::string(rel) + " points outside the vault")) << rel;
  }
  EXPECT_EQ(vault_guard::holder_inside(f.v.root(), "../x.md").error(), AppError::invalid_path("../x.md"));
}
