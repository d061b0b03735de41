// Two processes writing one note at the same time, as the desktop, a second
// dev host, the command line and an agent server may: each read-change-write
// waits for the other's, so no acknowledged change is lost.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fmt/core.h>

#include "support/child.hpp"
#include "support/devhost_answers.hpp"
#include "support/devhost_client.hpp"
#include "support/tempdir.hpp"
#include "text/issues.hpp"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using vaskel::testing::DevHost;
using vaskel::testing::ok;
using vaskel::testing::run_child;
using vaskel::testing::TempDir;
using vaskel::testing::TempVault;

namespace {

constexpr int kEach = 60;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto nl = text.find('\n', pos);
    out.push_back(text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos));
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  return out;
}

// The titles of the issue lines of a note, in order.
std::vector<std::string> issue_titles(const std::string& text) {
  std::vector<std::string> out;
  for (const auto& line : lines_of(text))
    if (auto task = vaskel::issues::task_line(line)) out.push_back(vaskel::issues::tokens(task->text).title);
  return out;
}

}  // namespace

// Both processes start on a project without an issue file, so both race to
// make it too; every one of the 120 issues and the heading must survive.
TEST(TwoWriters, AddIssueKeepsEveryIssueAndTheHeading) {
  TempDir home;
  TempVault vault;
  const std::vector<std::string> env = {"HOME=" + home.path().string()};
  DevHost a(vault.root(), env), b(vault.root(), env);
  vault.note("Work/.vaskel-project", "");
  auto adder = [&](DevHost& host, char who) {
    for (int i = 0; i < kEach; ++i)
      EXPECT_EQ(ok(host.call("add_issue", {{"project", "Work"}, {"text", fmt::format("{} {:02}", who, i)}})),
                "Work/Tasks.md");
  };
  std::thread ta(adder, std::ref(a), 'a'), tb(adder, std::ref(b), 'b');
  ta.join();
  tb.join();

  const std::string text = vault.note_text("Work/Tasks.md");
  EXPECT_TRUE(text.starts_with("# Tasks\n\n"));
  const auto titles = issue_titles(text);
  EXPECT_EQ(titles.size(), 2u * kEach);
  std::set<std::string> want;
  for (int i = 0; i < kEach; ++i) {
    want.insert(fmt::format("a {:02}", i));
    want.insert(fmt::format("b {:02}", i));
  }
  EXPECT_EQ(std::set<std::string>(titles.begin(), titles.end()), want);
  EXPECT_FALSE(fs::exists(vault.notes() / "Work/Tasks 2.md"));
}

// An edit of one issue while another process adds issues below it: the edit
// and every added issue stay.
TEST(TwoWriters, AnIssueEditAndAddedIssuesBothStay) {
  TempDir home;
  TempVault vault;
  vault.note("Work/.vaskel-project", "");
  vault.note("Work/Tasks.md", "# Tasks\n\n- [ ] Seed\n");
  const std::vector<std::string> env = {"HOME=" + home.path().string()};
  DevHost a(vault.root(), env), b(vault.root(), env);
  std::thread adder([&] {
    for (int i = 0; i < kEach; ++i)
      ok(a.call("add_issue", {{"project", "Work"}, {"text", fmt::format("added {}", i)}}));
  });
  std::string text = "Seed";
  for (int i = 0; i < 30; ++i) {
    const char* priority = i % 2 == 0 ? "high" : "low";
    ok(b.call("set_issue_priority", {{"rel", "Work/Tasks.md"}, {"line", 2}, {"text", text}, {"priority", priority}}));
    text = fmt::format("Seed !{}", priority);
  }
  adder.join();
  const auto lines = lines_of(vault.note_text("Work/Tasks.md"));
  ASSERT_GT(lines.size(), 2u);
  EXPECT_EQ(lines[0], "# Tasks");
  EXPECT_EQ(lines[2], "- [ ] Seed !low");
  EXPECT_EQ(issue_titles(vault.note_text("Work/Tasks.md")).size(), 1u + kEach);
}

// `vaskel append` from two shells at once: every line of each is there, in
// the order its writer appended them.
TEST(TwoWriters, CommandLineAppendsKeepEveryLine) {
  TempDir home;
  TempVault vault;
  vault.note("log.md", "# Log\n");
  const fs::path config = home.path() / "Library/Application Support/app.vaskel/config.json";
  fs::create_directories(config.parent_path());
  std::ofstream(config) << json{{"cliAccess", {{vault.root().string(), "readWrite"}}}}.dump();
  constexpr int kAppends = 8;
  auto appender = [&](char who) {
    for (int i = 0; i < kAppends; ++i) {
      const auto ran =
          run_child({VASKEL_BIN, "append", "--vault", vault.root().string(), "log.md", fmt::format("{} {:02}", who, i)},
                    {"HOME=" + home.path().string()});
      EXPECT_EQ(ran.status, 0) << ran.err;
    }
  };
  std::thread ta(appender, 'a'), tb(appender, 'b');
  ta.join();
  tb.join();
  std::vector<std::string> from_a, from_b;
  for (const auto& line : lines_of(vault.note_text("log.md"))) {
    if (line.starts_with("a ")) from_a.push_back(line);
    if (line.starts_with("b ")) from_b.push_back(line);
  }
  std::vector<std::string> want_a, want_b;
  for (int i = 0; i < kAppends; ++i) {
    want_a.push_back(fmt::format("a {:02}", i));
    want_b.push_back(fmt::format("b {:02}", i));
  }
  EXPECT_EQ(from_a, want_a);
  EXPECT_EQ(from_b, want_b);
  EXPECT_TRUE(vault.note_text("log.md").starts_with("# Log\n"));
}
