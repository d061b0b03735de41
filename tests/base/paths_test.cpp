/*
 * Checks where the configuration folder is placed and with what permissions, then how paths are
 * compared and URLs are turned into paths. The config_dir tests point HOME and USERPROFILE at
 * temporary folders, so the real home is left alone. Environment, umask and current folder belong
 * to the whole process, so these tests must not run side by side in one process, and each change
 * has to be undone before a test ends. The later tests work on literal paths and URLs and set up
 * no files.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "base/paths.hpp"
#include "support/scoped_env.hpp"
#include "support/tempdir.hpp"

using namespace vaskel;
using vaskel::testing::ScopedEnv;
using vaskel::testing::TempDir;
namespace fs = std::filesystem;

namespace {

// Keeps the permission bits plus setuid, setgid and sticky, and drops the file type, so a
// comparison with 0700 also fails on a stray special bit. If stat fails, the zeroed struct makes
// the result 0.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

const fs::path kRel = fs::path("Library") / "Application Support" / "app.vaskel";

}  // namespace

TEST(Paths, ConfigDirUnderHomeIsCreatedPrivate) {
  TempDir home;
  ScopedEnv h("HOME", home.path().string());
  // A permissive umask must not widen the folders.
  const mode_t old_mask = ::umask(0);
  // No assertion may stand between the two umask calls: a failing ASSERT returns from the test and
  // would leave the mask at 0 for later tests.
  auto dir = paths::config_dir();
  ::umask(old_mask);
  ASSERT_TRUE(dir) << dir.error().message();
  EXPECT_EQ(*dir, home.path() / kRel);
  // The parents that had to be created are private too, not just the last folder.
  EXPECT_EQ(mode_of(home.path() / "Library"), 0700u);
  EXPECT_EQ(mode_of(home.path() / "Library" / "Application Support"), 0700u);
  EXPECT_EQ(mode_of(*dir), 0700u);
}

// A folder that already exists with mode 0755 is brought down to 0700, and the file inside keeps
// its content.
TEST(Paths, ExistingFolderIsNarrowedAndKept) {
  TempDir home;
  home.write("Library/Application Support/app.vaskel/config.json", "{}");
  const fs::path dir = home.path() / kRel;
  fs::permissions(dir, fs::perms(0755));
  ScopedEnv h("HOME", home.path().string());
  auto got = paths::config_dir();
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(mode_of(dir), 0700u);
  EXPECT_EQ(home.read("Library/Application Support/app.vaskel/config.json"), "{}");
}

// HOME wins when both variables are set; USERPROFILE is used only once HOME is unset.
TEST(Paths, HomeThenUserProfile) {
  TempDir a, b;
  {
    ScopedEnv h("HOME", a.path().string());
    ScopedEnv u("USERPROFILE", b.path().string());
    EXPECT_EQ(paths::config_dir().value(), a.path() / kRel);
  }
  {
    ScopedEnv h("HOME", std::nullopt);
    ScopedEnv u("USERPROFILE", b.path().string());
    EXPECT_EQ(paths::config_dir().value(), b.path() / kRel);
  }
}

TEST(Paths, NoHomeIsOther) {
  ScopedEnv h("HOME", std::nullopt);
  ScopedEnv u("USERPROFILE", std::nullopt);
  auto dir = paths::config_dir();
  ASSERT_FALSE(dir);
  EXPECT_EQ(dir.error().kind(), ErrorKind::other);
  EXPECT_EQ(dir.error().message(), "cannot find the home folder: neither HOME nor USERPROFILE is set");
}

// An empty HOME does not fall through to USERPROFILE or to the error. The result is relative, so
// the folders land under the current folder, which is why the test moves into a temporary one
// first.
TEST(Paths, EmptyHomeCountsAsSetAndIsRelative) {
  TempDir cwd;
  const fs::path old = fs::current_path();
  fs::current_path(cwd.path());
  ScopedEnv h("HOME", "");
  auto dir = paths::config_dir();
  // Going back comes before the assertions, since a failing ASSERT would otherwise leave the
  // process in the temporary folder.
  fs::current_path(old);
  ASSERT_TRUE(dir) << dir.error().message();
  EXPECT_EQ(*dir, kRel);
  EXPECT_TRUE(fs::is_directory(cwd.path() / kRel));
}

// A regular file blocks the path, first as the home itself and then as the final folder. Both give
// kind io, unlike a missing home, which is other.
TEST(Paths, FolderThatCannotBeMadeIsIo) {
  TempDir t;
  t.write("home-file", "x");
  {
    ScopedEnv h("HOME", (t.path() / "home-file").string());
    auto dir = paths::config_dir();
    ASSERT_FALSE(dir);
    EXPECT_EQ(dir.error().kind(), ErrorKind::io);
  }
  {
    // The configuration folder itself is a file.
    t.write("h2/Library/Application Support/app.vaskel", "x");
    ScopedEnv h("HOME", (t.path() / "h2").string());
    auto dir = paths::config_dir();
    ASSERT_FALSE(dir);
    EXPECT_EQ(dir.error().kind(), ErrorKind::io);
  }
}

namespace vaskel::paths {
namespace {

// The first argument is the folder, and a path equal to it counts as inside. "assets-old" begins
// with the same text as "assets" but is a different component, so a plain prefix test would be
// wrong.
TEST(IsWithin, ComparesWholeComponents) {
  EXPECT_TRUE(is_within("/v/.vaskel/assets", "/v/.vaskel/assets/a.png"));
  EXPECT_TRUE(is_within("/v/.vaskel/assets", "/v/.vaskel/assets"));
  EXPECT_TRUE(is_within("/v/.vaskel/assets/", "/v/.vaskel/assets/sub/a.png"));
  EXPECT_TRUE(is_within("/v/assets", "/v//assets/a.png"));
  EXPECT_FALSE(is_within("/v/.vaskel/assets", "/v/.vaskel/assets-old/a.png"));
  EXPECT_FALSE(is_within("/v/.vaskel/assets", "/v/.vaskel"));
  EXPECT_FALSE(is_within("/v/a", "/w/a"));
}

TEST(FileUrl, BecomesAnAbsolutePath) {
  struct Case {
    const char* url;
    std::optional<std::string> path;
  };
  // Escapes are decoded before dot segments are resolved, so "/a/%2E%2E/c.md" gives "/c.md", and
  // ".." at the root stays there. Query and fragment are dropped. A host other than localhost, a
  // missing path, a malformed escape or an encoded NUL gives nullopt.
  for (const Case& c : {
           Case{"file:///home/me/a.md", "/home/me/a.md"},
           Case{"file://localhost/home/me/My%20Note.md", "/home/me/My Note.md"},
           Case{"file://LOCALHOST/x.md", "/x.md"},
           Case{"file:/home/me/a.md", "/home/me/a.md"},
           Case{"file:///home/me/%E4%B8%AD.md", "/home/me/\xE4\xB8\xAD.md"},
           Case{"file:///a/b/../c.md", "/a/c.md"},
           Case{"file:///a/./c.md", "/a/c.md"},
           Case{"file:///../x.md", "/x.md"},
           Case{"file:///a/%2E%2E/c.md", "/c.md"},
           Case{"file:///a/.%2e/c.md", "/c.md"},
           Case{"file:///a/%2e/c.md", "/a/c.md"},
           Case{"file:///a/..x/c.md", "/a/..x/c.md"},
           Case{"file:///a.md?x=1#top", "/a.md"},
           Case{"other-scheme:///a.md", "/a.md"},  // the scheme is not checked
           Case{"file:///", "/"},
           Case{"file://otherhost/a.md", std::nullopt},
           Case{"vaskel://open?note=a.md", std::nullopt},  // host is the action word
           Case{"vaskel://search?q=x", std::nullopt},
           Case{"file://", std::nullopt},
           Case{"file://localhost", std::nullopt},
           Case{"mailto:me@example.com", std::nullopt},
           Case{"file:///a%00b.md", std::nullopt},
           Case{"file:///a%zz.md", std::nullopt},
           Case{"file:///a%2", std::nullopt},
           Case{"/plain/path.md", std::nullopt},
           Case{"", std::nullopt},
       })
    EXPECT_EQ(file_url_to_path(c.url), c.path) << c.url;
}

// An empty result stands for no scheme: the text lacks a colon, has nothing before it, or starts
// with a digit.
TEST(UrlScheme, LowerCasedOrEmpty) {
  EXPECT_EQ(url_scheme("HTTPS://x"), "https");
  EXPECT_EQ(url_scheme("vaskel://open"), "vaskel");
  EXPECT_EQ(url_scheme("x-y+z.1:rest"), "x-y+z.1");
  EXPECT_EQ(url_scheme("1abc:x"), "");
  EXPECT_EQ(url_scheme("no scheme"), "");
  EXPECT_EQ(url_scheme(":x"), "");
}

}  // namespace
}  // namespace vaskel::paths
