/*
 * Checks the guide text and how ensure() puts AGENTS.md and CLAUDE.md into a vault's root. The two
 * files are judged one by one: a file is written when nothing has its name, and left alone
 * otherwise. The guide comes first, and a failure there ends the call before the pointer is tried.
 */
#include "agents/agent_docs.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "support/tempdir.hpp"

namespace vaskel::agent_docs {
namespace {

namespace fs = std::filesystem;
using testing::TempVault;

TEST(AgentDocs, GuideText) {
  const std::string_view g = guide_text();
  // The size is in bytes, so a sign such as "—" counts as three. An edit to the guide that changes
  // its length has to change this number.
  EXPECT_EQ(g.size(), 2403u);
  EXPECT_TRUE(g.starts_with("# Notes vault — agent guide\n\nThis folder is an **Vaskel** vault"));
  EXPECT_TRUE(g.ends_with("over editing those lines by hand.\n\n"));
  for (const char* c : {"—", "…", "◷", "✓", "✗"}) EXPECT_NE(g.find(c), std::string_view::npos) << c;
}

TEST(AgentDocs, WrittenOnceAndNeverOverwritten) {
  TempVault v;
  ASSERT_TRUE(ensure(v.root()));
  EXPECT_EQ(v.read("AGENTS.md"), guide_text());
  EXPECT_EQ(v.read("CLAUDE.md"), "@AGENTS.md\n");
  EXPECT_FALSE(fs::exists(v.notes() / "AGENTS.md"));
  v.write("AGENTS.md", "my own guide");
  ASSERT_TRUE(ensure(v.root()));
  EXPECT_EQ(v.read("AGENTS.md"), "my own guide");
  // A deleted file counts as missing and comes back, while the edited guide beside it stays.
  fs::remove(v / "CLAUDE.md");
  ASSERT_TRUE(ensure(v.root()));
  EXPECT_EQ(v.read("CLAUDE.md"), "@AGENTS.md\n");
  EXPECT_EQ(v.read("AGENTS.md"), "my own guide");
}

TEST(AgentDocs, OnlyTheMissingOneIsWritten) {
  TempVault a;
  a.write("CLAUDE.md", "mine");
  ASSERT_TRUE(ensure(a.root()));
  EXPECT_EQ(a.read("CLAUDE.md"), "mine");
  EXPECT_EQ(a.read("AGENTS.md"), guide_text());
}

TEST(AgentDocs, AnyEntryCountsAsPresent) {
  TempVault v;
  fs::create_directory(v / "AGENTS.md");
  // A dangling link is left alone too: writing through it would create its
  // target wherever it points.
  fs::create_symlink(v / "elsewhere.md", v / "CLAUDE.md");
  ASSERT_TRUE(ensure(v.root()));
  EXPECT_TRUE(fs::is_directory(v / "AGENTS.md"));
  EXPECT_TRUE(fs::is_symlink(v / "CLAUDE.md"));
  EXPECT_FALSE(fs::exists(v / "elsewhere.md"));
}

TEST(AgentDocs, FailedGuideStopsBeforeThePointer) {
  // Root ignores the permission bits, so the write would succeed and there would be no failure to
  // check.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  TempVault v;
  ::chmod(v.root().c_str(), 0500);
  const auto r = ensure(v.root());
  ::chmod(v.root().c_str(), 0700);
  // The result is looked at after the folder is writable again, since a failed assertion returns
  // at once and would leave a folder that cannot be emptied.
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), ErrorKind::io);
  EXPECT_FALSE(fs::exists(v / "AGENTS.md"));
  EXPECT_FALSE(fs::exists(v / "CLAUDE.md"));
}

}  // namespace
}  // namespace vaskel::agent_docs
