#include "vault/note_scan.hpp"

#include <gtest/gtest.h>

#include "support/tempdir.hpp"

namespace vaskel::note_scan {
namespace {

using testing::TempDir;

TEST(NoteScanReusedText, ReadsLikeTextOrEmpty) {
  TempDir d;
  d.write("a.md", "alpha\n");
  d.write("long.md", std::string(3u << 20, 'x'));  // past what a thread keeps
  d.write("bad.md", "a\xff");
  d.write("empty.md", "");
  d.write("dir/x.md", "x");
  for (const char* rel : {"a.md", "long.md", "a.md", "bad.md", "empty.md", "dir", "missing.md"}) {
    const ReusedText t(d / rel);
    EXPECT_EQ(t.text(), text_or_empty(d / rel)) << rel;
  }
}

TEST(NoteScanReusedText, UncheckedKeepsBytesThatAreNotUtf8) {
  TempDir d;
  d.write("bad.md", "a\xff");
  const ReusedText t((d / "bad.md").native(), false);
  EXPECT_TRUE(t.read());
  EXPECT_EQ(t.text(), "a\xff");
}

TEST(NoteScanReusedText, ASecondOneMeanwhileHasItsOwnText) {
  TempDir d;
  d.write("a.md", "first");
  d.write("b.md", "second");
  const ReusedText a(d / "a.md");
  {
    const ReusedText b(d / "b.md");
    EXPECT_EQ(b.text(), "second");
    EXPECT_EQ(a.text(), "first");
  }
  EXPECT_EQ(a.text(), "first");
  const ReusedText c(d / "b.md");
  EXPECT_EQ(c.text(), "second");
  EXPECT_EQ(a.text(), "first");
}

}  // namespace
}  // namespace vaskel::note_scan
