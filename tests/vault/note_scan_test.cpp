#include "vault/note_scan.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/tempdir.hpp"

namespace vaskel::note_scan {
namespace {

using testing::TempDir;
using testing::TempVault;
namespace fs = std::filesystem;

// The scan reads the first level's subfolders at the same time; what it
// hands back must still be the walk's order, as list() walks in one pass:
// first-level notes between, before and after folders, nested folders,
// folder links (one back to the top, one to a sibling) and a folder alone.
TEST(NoteScanScan, ResultsInWalkOrderAsTheWalkListsThem) {
  TempVault v;
  for (const char* rel : {"a.md", "b/one.md", "b/deep/er/two.md", "c.md", "c2.md", "d/x.md", "d/y/z.md", "e.md",
                          "f/F.MD", "g/h.md", ".hid/no.md"})
    v.note(rel, rel);
  fs::create_directories(v.notes() / "empty");
  fs::create_directory_symlink(v.notes(), v.notes() / "d" / "up");
  fs::create_directory_symlink(v.notes() / "b", v.notes() / "link-b");
  for (std::string_view under : {"", "d", "d/", "b/deep", "missing"}) {
    std::vector<std::string> listed;
    for (const Note& n : list(v.root(), under)) listed.push_back(n.rel + "=" + std::string(ReusedText(n.path).text()));
    const auto scanned = scan<std::string>(v.root(), under, [&](const Note& n) {
      // Opened from the folder the scan started in, through the links too.
      return n.rel + "=" + std::string(ReusedText(n).text()) + "#" + std::to_string(n.index);
    });
    std::vector<std::string> rels;
    std::size_t last = 0;
    for (std::size_t i = 0; i < scanned.size(); ++i) {
      const std::string& s = scanned[i];
      const std::size_t hash = s.rfind('#');
      const std::size_t index = std::stoull(s.substr(hash + 1));
      if (i > 0) {
        EXPECT_LT(last, index) << s;  // the keys grow along the walk
      }
      last = index;
      rels.push_back(s.substr(0, hash));
    }
    EXPECT_EQ(rels, listed) << "under \"" << under << "\"";
    if (under.empty()) {
      EXPECT_EQ(listed.size(), 11u);  // link-b's two notes again, none through d/up
    }
  }
}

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
