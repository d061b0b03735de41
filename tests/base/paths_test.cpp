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

unsigned mode_of(const fs::path& p) {
  struct stat st{};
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
  auto dir = paths::config_dir();
  ::umask(old_mask);
  ASSERT_TRUE(dir) << dir.error().message();
  EXPECT_EQ(*dir, home.path() / kRel);
  EXPECT_EQ(mode_of(home.path() / "Library"), 0700u);
  EXPECT_EQ(mode_of(home.path() / "Library" / "Application Support"), 0700u);
  EXPECT_EQ(mode_of(*dir), 0700u);
}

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

TEST(Paths, EmptyHomeCountsAsSetAndIsRelative) {
  TempDir cwd;
  const fs::path old = fs::current_path();
  fs::current_path(cwd.path());
  ScopedEnv h("HOME", "");
  auto dir = paths::config_dir();
  fs::current_path(old);
  ASSERT_TRUE(dir) << dir.error().message();
  EXPECT_EQ(*dir, kRel);
  EXPECT_TRUE(fs::is_directory(cwd.path() / kRel));
}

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
