#include <gtest/gtest.h>

#include <filesystem>

#include "support/tempdir.hpp"
#include "vault/app_data.hpp"

namespace fs = std::filesystem;
using vaskel::ErrorKind;
using vaskel::testing::TempDir;
namespace app_data = vaskel::app_data;

TEST(AppData, NamesAreLettersDigitsDashAndUnderscoreOnly) {
  TempDir vault;
  for (const char* good : {"pinned", "recent-notes", "a_1", "X"}) {
    auto p = app_data::data_path(vault.path(), good);
    ASSERT_TRUE(p) << good;
    EXPECT_EQ(*p, vault.path() / ".vaskel" / (std::string(good) + ".json"));
  }
  for (const char* bad : {"", ".hidden", "../x", "a b", "a.json", "ä", "a/b", "a\\b"}) {
    auto p = app_data::data_path(vault.path(), bad);
    ASSERT_FALSE(p) << bad;
    EXPECT_EQ(p.error().kind(), ErrorKind::invalid_input);
    EXPECT_EQ(p.error().message(), std::string("invalid input: bad data file: ") + bad);
    // The same refusal guards reads and writes, before any file is touched.
    EXPECT_EQ(app_data::read_data_file(vault.path(), bad).error(), p.error());
    EXPECT_EQ(app_data::write_data_file(vault.path(), bad, "x").error(), p.error());
  }
  EXPECT_FALSE(fs::exists(vault.path() / ".vaskel"));
}

TEST(AppData, NeverWrittenIsAbsentAndWritingCreatesTheDataFolder) {
  TempDir vault;
  auto none = app_data::read_data_file(vault.path(), "pinned");
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());

  ASSERT_TRUE(app_data::write_data_file(vault.path(), "pinned", "[\"a.md\"]"));
  EXPECT_EQ(vault.read(".vaskel/pinned.json"), "[\"a.md\"]");
  // The content is the front end's: not JSON is fine, and a write replaces.
  ASSERT_TRUE(app_data::write_data_file(vault.path(), "pinned", "not json"));
  EXPECT_EQ(app_data::read_data_file(vault.path(), "pinned")->value(), "not json");
}

TEST(AppData, FailuresAreReported) {
  TempDir vault;
  // A file where the data folder should be: the folder cannot be made.
  vault.write(".vaskel", "");
  auto w = app_data::write_data_file(vault.path(), "pinned", "[]");
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error().kind(), ErrorKind::other);
  EXPECT_TRUE(w.error().message().starts_with("data: ")) << w.error().message();

  TempDir other;
  other.write(".vaskel/bad.json", "\xff\xfe");
  auto r = app_data::read_data_file(other.path(), "bad");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), ErrorKind::io);
  // A folder of that name is no data file.
  fs::create_directories(other.path() / ".vaskel" / "dir.json");
  EXPECT_FALSE(app_data::read_data_file(other.path(), "dir")->has_value());
}
