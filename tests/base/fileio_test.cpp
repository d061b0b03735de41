#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "base/fileio.hpp"
#include "support/tempdir.hpp"

using namespace vaskel;
using vaskel::testing::TempDir;
namespace fs = std::filesystem;

// Renames that must not replace: whatever already sits at the target stays,
// for files and folders alike, and the source stays where it was.
TEST(FileioRenameNoReplace, RefusesAnExistingTargetAndKeepsBoth) {
  TempDir d;
  d.write("a.md", "mine");
  d.write("b.md", "theirs");
  d.write("dir/x.md", "x");
  d.write("other/y.md", "y");
  struct Case {
    const char* from;
    const char* to;
  };
  for (const Case& c : {Case{"a.md", "b.md"}, Case{"dir", "other"}, Case{"a.md", "other"}, Case{"dir", "b.md"}}) {
    auto r = fileio::rename_noreplace(d / c.from, d / c.to);
    ASSERT_FALSE(r) << c.from << " -> " << c.to;
    EXPECT_EQ(r.error(), AppError::io_errno(EEXIST)) << c.from << " -> " << c.to;
  }
  EXPECT_EQ(d.read("a.md"), "mine");
  EXPECT_EQ(d.read("b.md"), "theirs");
  EXPECT_EQ(d.read("dir/x.md"), "x");
  EXPECT_EQ(d.read("other/y.md"), "y");

  ASSERT_TRUE(fileio::rename_noreplace(d / "dir", d / "free"));
  EXPECT_EQ(d.read("free/x.md"), "x");
  EXPECT_FALSE(fs::exists(d / "dir"));
}

// Rewriting in place leaves exactly the new bytes, shorter or longer than
// the old ones, and never creates a file.
TEST(FileioOverwrite, LeavesExactlyTheNewBytes) {
  TempDir d;
  d.write("n.md", "a long old text\n");
  EXPECT_EQ(fileio::overwrite_file(d / "n.md", "short\n"), true);
  EXPECT_EQ(d.read("n.md"), "short\n");
  EXPECT_EQ(fileio::overwrite_file(d / "n.md", "a text longer than the one before\n"), true);
  EXPECT_EQ(d.read("n.md"), "a text longer than the one before\n");
  // A file gone meanwhile is told apart from a failure, and not recreated.
  EXPECT_EQ(fileio::overwrite_file(d / "missing.md", "x"), false);
  EXPECT_FALSE(fs::exists(d / "missing.md"));
}

TEST(FileIo, LossyUtf8ReplacesEachBadRun) {
  EXPECT_EQ(fileio::lossy_utf8("a\xFF"
                               "b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(fileio::lossy_utf8("\xE2\x82"), "\xEF\xBF\xBD");
  EXPECT_TRUE(fileio::valid_utf8("h\xC3\xA9llo"));
  EXPECT_FALSE(fileio::valid_utf8("\xED\xA0\x80"));  // surrogate
  EXPECT_FALSE(fileio::valid_utf8("\xC0\xAF"));      // overlong
}
