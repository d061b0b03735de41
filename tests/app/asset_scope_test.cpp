/*
 * Checks which files an asset request may reach. AssetScope keeps a list of allowed folders;
 * resolve() decodes a requested path, follows links and returns the real file if it lies in one of
 * them. resolve_inside applies similar rules to a single folder and relative requests. The last
 * test checks that a shell able to serve assets is recognised and passes allowed folders on to its
 * scope.
 */
#include "app/asset_scope.hpp"

#include <gtest/gtest.h>

#include "platform/scripted.hpp"
#include "support/tempdir.hpp"

namespace vaskel::app {
namespace {

namespace fs = std::filesystem;
using vaskel::testing::TempDir;

// One vault with an allowed assets folder, a note beside it and a file outside the vault, so a
// refused request is aimed at a file that really exists.
class Scope : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_.write("vault/.vaskel/assets/pasted image.png", "PNG");
    tmp_.write("vault/.vaskel/assets/sub/b.gif", "GIF");
    tmp_.write("vault/notes/secret.md", "secret");
    tmp_.write("outside.txt", "outside");
    assets_ = tmp_ / "vault/.vaskel/assets";
    scope_.allow(assets_);
  }
  // Does no percent-encoding; tests that need an encoded path write it out by hand.
  std::string url(const fs::path& p) const { return p.string(); }

  TempDir tmp_;
  fs::path assets_;
  AssetScope scope_;
};

TEST_F(Scope, ServesFilesInsideAnAllowedFolder) {
  auto a = scope_.resolve(url(assets_ / "sub/b.gif"));
  ASSERT_TRUE(a) << a.error().message();
  // The answer is the canonical path, so callers open the resolved file and not the link or
  // spelling that was requested.
  EXPECT_EQ(*a, fs::canonical(assets_ / "sub/b.gif"));
  auto encoded = scope_.resolve(assets_.string() + "/pasted%20image.png");
  ASSERT_TRUE(encoded) << encoded.error().message();
  EXPECT_EQ(encoded->filename(), "pasted image.png");
}

// Dots are refused as such, plain or encoded as %2e: "/sub/../b.gif" would stay inside the folder,
// yet it gives invalid_path and not not_found. Relative paths, an encoded null byte and a
// malformed escape such as %zz are refused the same way.
TEST_F(Scope, RefusesEverythingElse) {
  for (const std::string& path : {
           url(tmp_ / "vault/notes/secret.md"),
           url(tmp_ / "outside.txt"),
           assets_.string() + "/../../notes/secret.md",
           assets_.string() + "/%2e%2e/%2e%2e/notes/secret.md",
           assets_.string() + "/sub/../b.gif",
           std::string("relative/a.png"),
           assets_.string() + "/a%00.png",
           assets_.string() + "/a%zz.png",
           std::string("/etc/passwd"),
       }) {
    auto r = scope_.resolve(path);
    ASSERT_FALSE(r) << path;
    EXPECT_EQ(r.error().kind(), ErrorKind::invalid_path) << path;
  }
}

// What counts is where a link ends, not where it sits. That holds for a link to a file and for a
// linked folder in the middle of a path.
TEST_F(Scope, ALinkThatLeadsOutIsRefusedAndOneThatStaysInIsServed) {
  fs::create_symlink(tmp_ / "vault/notes/secret.md", assets_ / "escape.png");
  fs::create_symlink(tmp_ / "vault/notes", assets_ / "notes-dir");
  fs::create_symlink(assets_ / "sub/b.gif", assets_ / "alias.gif");
  for (const char* name : {"escape.png", "notes-dir/secret.md"}) {
    auto r = scope_.resolve(url(assets_ / name));
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error().kind(), ErrorKind::invalid_path) << name;
  }
  auto alias = scope_.resolve(url(assets_ / "alias.gif"));
  ASSERT_TRUE(alias);
  EXPECT_EQ(alias->filename(), "b.gif");
}

// Inside the allowed folder the error is not_found, which keeps a missing file apart from a
// forbidden one. A folder counts as missing too, since it can't be served as a file.
TEST_F(Scope, MissingFilesAndFoldersAreNotFound) {
  for (const char* name : {"nothing.png", "sub"}) {
    auto r = scope_.resolve(url(assets_ / name));
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error().kind(), ErrorKind::not_found) << name;
  }
}

TEST_F(Scope, AnAllowedFolderReachedThroughALinkServesItsFiles) {
  fs::create_directory_symlink(tmp_ / "vault", tmp_ / "vault-link");
  AssetScope linked;
  linked.allow(tmp_ / "vault-link/.vaskel/assets");
  // Both spellings work because the allowed folder and the request are compared by where they
  // really lead.
  EXPECT_TRUE(linked.resolve(url(tmp_ / "vault-link/.vaskel/assets/sub/b.gif")));
  EXPECT_TRUE(linked.resolve(url(tmp_ / "vault/.vaskel/assets/sub/b.gif")));
  EXPECT_FALSE(linked.resolve(url(tmp_ / "vault-link/notes/secret.md")));
}

// allow() accepts a folder that doesn't exist yet, and the same scope serves it later without
// being told again.
TEST_F(Scope, AFolderAllowedBeforeItExistsWorksOnceItDoes) {
  AssetScope later;
  later.allow(tmp_ / "later/assets");
  EXPECT_FALSE(later.resolve(url(tmp_ / "later/assets/x.png")));
  tmp_.write("later/assets/x.png", "x");
  EXPECT_TRUE(later.resolve(url(tmp_ / "later/assets/x.png")));
}

TEST_F(Scope, AFolderBoundToItsVaultIsNotServedOnceItLinksOut) {
  tmp_.write("elsewhere/far.png", "far");
  AssetScope bound;
  // The second argument is the bound: the folder is served as long as it really lies within the
  // vault.
  bound.allow(assets_, tmp_ / "vault");
  EXPECT_TRUE(bound.resolve(url(assets_ / "sub/b.gif")));
  // Replaced by a link after it was allowed, as a synced folder can do.
  fs::remove_all(assets_);
  fs::create_directory_symlink(tmp_ / "elsewhere", assets_);
  // Allowing the link's target directly, with the same bound, must not open it either. The loop
  // then asks by the link and by the real path.
  bound.allow(fs::canonical(assets_), tmp_ / "vault");
  for (const fs::path& p : {assets_ / "far.png", tmp_ / "elsewhere/far.png"}) {
    auto r = bound.resolve(url(p));
    ASSERT_FALSE(r) << p;
    EXPECT_EQ(r.error().kind(), ErrorKind::invalid_path) << p;
  }
  // A folder with no bound (beside an external note) is served wherever it is.
  bound.allow(tmp_ / "elsewhere");
  EXPECT_TRUE(bound.resolve(url(tmp_ / "elsewhere/far.png")));
}

TEST_F(Scope, StartsEmptyAndOnlyGrows) {
  AssetScope empty;
  EXPECT_FALSE(empty.resolve(url(assets_ / "sub/b.gif")));
  empty.allow(assets_);
  // The same folder with a trailing slash adds no second entry.
  empty.allow(assets_.string() + "/");
  EXPECT_EQ(empty.folders().size(), 1u);
  EXPECT_TRUE(empty.resolve(url(assets_ / "sub/b.gif")));
}

// Requests are relative to the folder, so a leading slash doesn't mean the root of the disk, and a
// doubled slash is harmless. Dots, encoded dots and a link that leads out are refused.
TEST(ResolveInside, KeepsRequestsInTheFolder) {
  TempDir tmp;
  tmp.write("web/index.html", "<p>");
  tmp.write("web/assets/a.js", "1");
  tmp.write("secret.txt", "s");
  fs::create_symlink(tmp / "secret.txt", tmp / "web/assets/link.js");
  const fs::path web = tmp / "web";
  EXPECT_TRUE(resolve_inside(web, "index.html"));
  EXPECT_TRUE(resolve_inside(web, "/assets/a.js"));
  EXPECT_TRUE(resolve_inside(web, "assets//a.js"));
  for (const char* bad : {"../secret.txt", "assets/../../secret.txt", "%2e%2e/secret.txt", "assets/link.js"}) {
    auto r = resolve_inside(web, bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().kind(), ErrorKind::invalid_path) << bad;
  }
  auto missing = resolve_inside(web, "assets/none.js");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), ErrorKind::not_found);
  EXPECT_FALSE(resolve_inside(web, "assets"));  // a folder is no file
}

}  // namespace
}  // namespace vaskel::app

namespace vaskel::app {
namespace {

// A shell that also implements AssetAccess and forwards to a real AssetScope, left public so the
// test can look at the folders that arrived.
class WithAssets : public platform::ScriptedShell, public platform::AssetAccess {
 public:
  void allow_assets(const fs::path& folder, const fs::path& within) override { scope.allow(folder, within); }
  AssetScope scope;
};

TEST(AssetAccess, IsFoundOnShellsThatServeAssets) {
  platform::ScriptedShell plain;
  // A shell without the interface gives null, so callers must check before allowing folders.
  EXPECT_EQ(platform::asset_access_of(plain), nullptr);
  WithAssets shell;
  platform::AssetAccess* access = platform::asset_access_of(shell);
  ASSERT_NE(access, nullptr);
  // These folders needn't exist; the path is listed just as it was given.
  access->allow_assets("/v/.vaskel/assets", "/v");
  EXPECT_EQ(shell.scope.folders(), std::vector<fs::path>{"/v/.vaskel/assets"});
}

}  // namespace
}  // namespace vaskel::app
