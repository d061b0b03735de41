/*
 * Tests the settings summary and the sending of daily tallies. The sending tests put files named
 * by day into the usage folder, call send_due with a fixed "today" and a callback that receives
 * each report, then look at which files are left. The callback's return value decides whether a
 * posted day's files are deleted.
 */
#include "usage_report.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "support/scoped_env.hpp"
#include "config.hpp"

namespace vaskel::usage_report {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::ScopedHome;

// The temporary stream is closed at the end of its statement, so the text is in the file before
// send_due looks for it.
void put(const fs::path& dir, const std::string& name, const std::string& text) {
  fs::create_directories(dir / "usage");
  std::ofstream(dir / "usage" / name) << text;
}

bool has(const fs::path& dir, const std::string& name) { return fs::exists(dir / "usage" / name); }

TEST(UsageReport, SettingsSummaryWordsAndSwitches) {
  config::AppConfig c;
  auto s = settings(c);
  // An exact count, so a setting added to the summary or dropped from it fails here.
  EXPECT_EQ(s.size(), 16u);
  EXPECT_EQ(s["agentAccess"], "none");
  EXPECT_EQ(s["backup"], "off");
  EXPECT_EQ(s["typewriter"], "on");
  EXPECT_EQ(s["paragraphFocus"], "off");
  EXPECT_EQ(s["lightPalette"], "default");
  // A vault without an entry in cli_access gives "readOnly"; the entry set below under the same
  // path raises it to "readWrite".
  c.vault_path = "/v";
  EXPECT_EQ(settings(c)["agentAccess"], "readOnly");
  c.cli_access["/v"] = config::CliAccess::read_write;
  c.backup.folder = "/b";
  c.mcp_server.enabled = true;
  c.light_palette = config::LightPalette::paper_textured;
  c.pdf.paper = config::PaperSize::a4;
  s = settings(c);
  EXPECT_EQ(s["agentAccess"], "readWrite");
  EXPECT_EQ(s["backup"], "on");
  EXPECT_EQ(s["mcpServer"], "on");
  EXPECT_EQ(s["lightPalette"], "paper-textured");
  EXPECT_EQ(s["pdfPaper"], "a4");
}

TEST(UsageReport, PastDaysAreSummedPostedAndDeletedOnlyWhenAccepted) {
  ScopedHome home;
  const auto dir = home.config_dir();
  // For this day a adds up across the files to 1 + 4 = 5, and b stays 2.
  put(dir, "2026-03-09.aaaaaaaaaaaa.json", R"({"b":2,"a":1})");
  put(dir, "2026-03-09.bbbbbbbbbbbb.json", R"({"a":4})");
  put(dir, "2026-03-09.cccccccccccc.json", R"({"a":-1})");  // unparsable: no counts, still deleted
  put(dir, "2026-03-08.aaaaaaaaaaaa.json", R"({"x":1})");
  put(dir, "2026-03-10.aaaaaaaaaaaa.json", R"({"today":1})");
  // February 2026 has 28 days, so this is 5 + 10 = 15 days back: deleted without being posted.
  put(dir, "2026-02-23.aaaaaaaaaaaa.json", R"({"old":1})");  // 15 days before
  put(dir, "2026-02-24.aaaaaaaaaaaa.json", R"({})");         // no counts
  put(dir, "2026-02-30.aaaaaaaaaaaa.json", R"({"bad":1})");  // no such date: ignored
  put(dir, "notes.txt", "x");
  std::vector<std::string> posted;
  send_due(dir, {{"theme", "dark"}}, "2026-03-10", [&](const nlohmann::ordered_json& r) {
    posted.push_back(r.dump());
    // Accepts only the 9th, so the 8th, which is posted first, counts as refused.
    return r["day"] == "2026-03-09";
  });
  ASSERT_EQ(posted.size(), 2u);
  // ordered_json keeps insertion order, so this prefix also fixes the order of the keys in the
  // posted text.
  EXPECT_EQ(posted[0].substr(0, 60), R"({"counts":{"x":1},"day":"2026-03-08","settings":{"theme":"da)");
  auto second = nlohmann::ordered_json::parse(posted[1]);
  EXPECT_EQ(second["counts"].dump(), R"({"a":5,"b":2})");
  EXPECT_EQ(second["t"].get<std::string>().find('-') != std::string::npos, true);
  std::vector<std::string> keys;
  for (const auto& [k, _] : second.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"counts", "day", "settings", "t", "v"}));

  EXPECT_FALSE(has(dir, "2026-03-09.aaaaaaaaaaaa.json"));
  EXPECT_FALSE(has(dir, "2026-03-09.cccccccccccc.json"));
  EXPECT_TRUE(has(dir, "2026-03-08.aaaaaaaaaaaa.json"));  // refused: offered again later
  EXPECT_TRUE(has(dir, "2026-03-10.aaaaaaaaaaaa.json"));
  EXPECT_FALSE(has(dir, "2026-02-23.aaaaaaaaaaaa.json"));
  EXPECT_FALSE(has(dir, "2026-02-24.aaaaaaaaaaaa.json"));
  EXPECT_TRUE(has(dir, "2026-02-30.aaaaaaaaaaaa.json"));
  EXPECT_TRUE(has(dir, "notes.txt"));
}

TEST(UsageReport, DoNotTrackDeletesEveryTallyAndSendsNothing) {
  ScopedHome home;
  ScopedEnv dnt("DO_NOT_TRACK", "1");
  const auto dir = home.config_dir();
  put(dir, "2026-03-09.aaaaaaaaaaaa.json", R"({"a":1})");
  // Today's tally, which an ordinary run leaves alone, must go as well.
  put(dir, "2026-03-10.aaaaaaaaaaaa.json", R"({"a":1})");
  int posts = 0;
  // Counts the call and still returns true.
  send_due(dir, {}, "2026-03-10", [&](const nlohmann::ordered_json&) { return ++posts, true; });
  EXPECT_EQ(posts, 0);
  EXPECT_FALSE(has(dir, "2026-03-09.aaaaaaaaaaaa.json"));
  EXPECT_FALSE(has(dir, "2026-03-10.aaaaaaaaaaaa.json"));
}

}  // namespace
}  // namespace vaskel::usage_report
