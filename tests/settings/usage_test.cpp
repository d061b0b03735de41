/*
 * Covers the counting of usage events on the user's own machine. record checks the event name and
 * whether counting is switched on, then adds one to a JSON tally in the usage folder, where a file
 * name holds the UTC date and an id. The tests that count set up a ScopedHome first, so they work
 * in their own config folder, and read the result back through tallies. A bad name, a switched-off
 * setting or an unusable folder gives no count and no error, so those cases are checked by what is
 * absent on disk.
 */
#include "settings/usage.hpp"

#include <fstream>
#include <regex>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "settings/config.hpp"
#include "support/scoped_env.hpp"

namespace vaskel::usage {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::ScopedHome;

// file name -> content of every tally file.
std::map<std::string, std::string> tallies(const fs::path& config_dir) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  // With the error_code, a missing usage folder gives an empty map instead of an exception, so a
  // test can check that nothing was counted. The map sorts by file name, so begin() is the
  // earliest day.
  for (const auto& e : fs::directory_iterator(config_dir / "usage", ec)) {
    std::ifstream in(e.path());
    out[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return out;
}

TEST(Usage, RecordWritesTodaysTallyAndRewritesIt) {
  ScopedHome home;
  record("cli:read");
  auto files = tallies(home.config_dir());
  ASSERT_EQ(files.size(), 1u);
  const std::string name = files.begin()->first;
  EXPECT_TRUE(std::regex_match(name, std::regex(today() + R"(\.[0-9a-f]{12}\.json)"))) << name;
  EXPECT_EQ(files.begin()->second, R"({"cli:read":1})");

  record("cli:read");
  record("app_open");
  files = tallies(home.config_dir());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files.begin()->first, name) << "one process keeps one file per day";
  // The keys stand in alphabetical order, not in the order of recording: app_open was counted last
  // and comes first.
  EXPECT_EQ(files.begin()->second, R"({"app_open":1,"cli:read":2})");
}

TEST(Usage, ValidEventNames) {
  // The limit is 48 characters: n48 just fits and n49 is one too long.
  const std::string n48 = "a" + std::string(47, 'b');
  const std::string n49 = "a" + std::string(48, 'b');
  struct Case {
    std::string name;
    bool ok;
  };
  // A name starts with a lower-case ASCII letter and goes on with lower-case letters, digits, '_',
  // '.', ':' or '-'. Anything else makes the whole name invalid; it is not repaired.
  const Case cases[] = {
      {"a", true},
      {n48, true},
      {"cli:read", true},
      {"tool:set_issue_status", true},
      {"client:claude-code", true},
      {"x.y-z_0:9", true},
      {"Cli:read", false},
      {"1abc", false},
      {"tool:read note", false},
      {"", false},
      {n49, false},
      {":a", false},
      {"a/b", false},
      {"caf\xc3\xa9", false},
      {"aB", false},
  };
  for (const auto& c : cases) EXPECT_EQ(valid_event(c.name), c.ok) << c.name;

  ScopedHome home;
  // record applies the same rule, and a refused name leaves no file behind, not even an empty
  // tally. The first valid name creates it.
  record("Cli:read");
  record(n49);
  record("");
  EXPECT_TRUE(tallies(home.config_dir()).empty());
  record(n48);
  EXPECT_EQ(tallies(home.config_dir()).begin()->second, "{\"" + n48 + "\":1}");
}

TEST(Usage, DoNotTrackAndSettingSwitchCountingOff) {
  ScopedHome home;
  // config.json is written into this folder further down, and std::ofstream does not create
  // folders.
  fs::create_directories(home.config_dir());
  {
    ScopedEnv dnt("DO_NOT_TRACK", "1");
    EXPECT_FALSE(enabled(home.config_dir()));
    record("cli:list");
  }
  {
    ScopedEnv dnt("DO_NOT_TRACK", "true");
    EXPECT_FALSE(enabled(home.config_dir()));
  }
  {
    // The variable being present is not enough: with the value 0 counting stays on.
    ScopedEnv dnt("DO_NOT_TRACK", "0");
    EXPECT_TRUE(enabled(home.config_dir()));
  }
  {
    ScopedEnv dnt("DO_NOT_TRACK", "");
    EXPECT_TRUE(enabled(home.config_dir()));
  }
  EXPECT_TRUE(tallies(home.config_dir()).empty());

  const auto cfg = home.config_dir() / "config.json";
  struct Case {
    const char* text;
    bool on;
  };
  // Only a JSON false under usageStats in an object switches counting off. The string "false",
  // null, an array or text that does not parse all leave it on, so a damaged config does not count
  // as a refusal.
  const Case cases[] = {
      {R"({"usageStats": false})", false},
      {R"({"usageStats": true})", true},
      {R"({"usageStats": "false"})", true},
      {R"({"usageStats": null})", true},
      {"not json", true},
      {"[false]", true},
      {R"({"usageStats": false, "other": 1})", false},
  };
  for (const auto& c : cases) {
    // Opening the stream empties the file, so each case replaces the one before.
    std::ofstream(cfg) << c.text;
    EXPECT_EQ(enabled(home.config_dir()), c.on) << c.text;
  }
  {
    ScopedEnv dnt("DO_NOT_TRACK", "0");
    std::ofstream(cfg) << R"({"usageStats": false})";
    EXPECT_FALSE(enabled(home.config_dir())) << "DO_NOT_TRACK=0 lets the setting decide";
  }
}

TEST(Usage, NoHomeFolderCountsNothing) {
  ScopedHome home;
  // Declared after home and so destroyed before it, which undoes the two changes to the
  // environment in reverse order.
  ScopedEnv no_home("HOME", std::nullopt);
  record("cli:read");
  EXPECT_FALSE(fs::exists(home.config_dir()));
}

TEST(Usage, NewDayStartsANewFileFromOne) {
  ScopedHome home;
  // detail::count takes the day as text, so the change of day is tested without the clock.
  detail::count(home.config_dir(), "cli:read", "2026-10-17");
  detail::count(home.config_dir(), "cli:read", "2026-10-17");
  detail::count(home.config_dir(), "cli:read", "2026-10-18");
  const auto files = tallies(home.config_dir());
  ASSERT_EQ(files.size(), 2u);
  auto it = files.begin();
  // Eleven characters are the ten of the date and the dot; what follows is the id and ".json". The
  // id differs between the two days, although one process wrote both files.
  EXPECT_EQ(it->first.substr(0, 11), "2026-10-17.");
  EXPECT_EQ(it->second, R"({"cli:read":2})");
  ++it;
  EXPECT_EQ(it->first.substr(0, 11), "2026-10-18.");
  EXPECT_EQ(it->second, R"({"cli:read":1})");
  EXPECT_NE(files.begin()->first.substr(11), it->first.substr(11)) << "each tally draws its own id";
}

TEST(Usage, UnwritableFolderIsSilent) {
  ScopedHome home;
  fs::create_directories(home.config_dir());
  const std::string text = "a file where the folder should be";
  // A file under the folder's name blocks it for every user, whereas taking away write permission
  // would not stop root.
  std::ofstream(home.config_dir() / "usage") << text;
  record("cli:read");  // must neither throw nor crash

  // Nothing beside the file (no tally put elsewhere, no temporary file
  // left), and the file is still the one it was.
  std::vector<std::string> entries;
  for (const auto& e : fs::directory_iterator(home.config_dir())) entries.push_back(e.path().filename().string());
  EXPECT_EQ(entries, std::vector<std::string>{"usage"});
  ASSERT_TRUE(fs::is_regular_file(home.config_dir() / "usage"));
  std::ifstream in(home.config_dir() / "usage");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
}

TEST(Usage, Slug) {
  struct Case {
    std::string in, out;
  };
  // Letters are lower-cased, each run of characters other than a-z and 0-9 becomes one '-', and
  // dashes at the ends go; if nothing is left the result is "unknown". The cut comes before the
  // last trim: 31 a's and " b" make 33 characters, the first 32 end in '-', and removing it leaves
  // 31.
  const Case cases[] = {
      {"  Claude Code  ", "claude-code"},
      {"Cursor (1.2)", "cursor-1-2"},
      {"--", "unknown"},
      {"", "unknown"},
      {"\xc3\x89quipe", "quipe"},  // É lower-cases to a non-ASCII letter
      {std::string(40, 'x'), std::string(32, 'x')},
      {std::string(31, 'a') + " b", std::string(31, 'a')},  // cut at 32, trailing "-" removed
      {"a__b", "a-b"},
      {"ABC", "abc"},
      {"caf\xc3\xa9 bar", "caf-bar"},
  };
  for (const auto& c : cases) EXPECT_EQ(slug(c.in), c.out) << c.in;
}

TEST(Usage, TodayIsUtcDate) {
  EXPECT_TRUE(std::regex_match(today(), std::regex(R"(\d{4}-\d{2}-\d{2})")));
  // From 10:00 UTC on the local date there is already the next day, so for 14 hours out of 24 a
  // today() based on local time would fail here.
  ScopedEnv tz("TZ", "Pacific/Kiritimati");  // UTC+14: local date is often another day
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::gmtime_r(&now, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  EXPECT_EQ(today(), buf);
}

TEST(Usage, RecordUsageAcceptsOnlyFrontEndEvents) {
  ScopedHome home;
  record_usage("view_graph ");
  // A valid name for record, yet refused here: record_usage takes only names from the front end
  // and compares them exactly, so the trailing space above is enough to fail.
  record_usage("cli:read");
  record_usage("");
  EXPECT_TRUE(tallies(home.config_dir()).empty());
  record_usage("view_graph");
  record_usage("agent_activity");
  EXPECT_EQ(tallies(home.config_dir()).begin()->second, R"({"agent_activity":1,"view_graph":1})");
}

TEST(Usage, UsageStatsSettingRoundTrips) {
  ScopedHome home;
  // Counting is on in a fresh home where nothing has been saved. set_usage_stats changes what
  // enabled() reads, so the very next record follows it without a restart.
  EXPECT_TRUE(get_usage_stats());
  ASSERT_TRUE(set_usage_stats(false));
  EXPECT_FALSE(get_usage_stats());
  EXPECT_FALSE(enabled(home.config_dir()));
  record("cli:read");
  EXPECT_TRUE(tallies(home.config_dir()).empty());
  ASSERT_TRUE(set_usage_stats(true));
  EXPECT_TRUE(get_usage_stats());
}

}  // namespace
}  // namespace vaskel::usage
