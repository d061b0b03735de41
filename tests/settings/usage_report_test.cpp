/*
 * Follows the daily usage counts from tally files on disk to the server. settings sums up the
 * config, send_due adds up the tallies of each past day and hands the report to a sender, post is
 * the sender that uses HTTP, and start runs all of it on a thread. send_due is tested with a
 * lambda as the sender, post against the local Endpoint server, and start against real files and
 * that server together. A day's files go once its report is accepted, and stay for a later pass
 * when it is refused.
 */
#include "settings/usage_report.hpp"

#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "settings/config.hpp"
#include "settings/usage.hpp"
#include "support/scoped_env.hpp"

namespace vaskel::usage_report {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::ScopedHome;

void put(const fs::path& dir, const std::string& name, const std::string& text) {
  fs::create_directories(dir / "usage");
  // The stream is a temporary, so it is flushed and closed at the end of the statement and the
  // code under test finds the whole text.
  std::ofstream(dir / "usage" / name) << text;
}

bool has(const fs::path& dir, const std::string& name) { return fs::exists(dir / "usage" / name); }

TEST(UsageReport, SettingsSummaryWordsAndSwitches) {
  config::AppConfig c;
  auto s = settings(c);
  // A setting added to the summary or dropped from it has to be changed here too, so what gets
  // reported can't grow unnoticed.
  EXPECT_EQ(s.size(), 16u);
  EXPECT_EQ(s["agentAccess"], "none");
  EXPECT_EQ(s["backup"], "off");
  EXPECT_EQ(s["typewriter"], "on");
  EXPECT_EQ(s["paragraphFocus"], "off");
  EXPECT_EQ(s["lightPalette"], "default");
  c.vault_path = "/v";
  // A vault with no entry in cli_access counts as read-only, and with no vault path at all the
  // word is "none". The entry is found by path, so the key set below has to equal vault_path.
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
  // Three tallies of one day become one report, added up key by key: a is 1 + 4 = 5 and b stays 2.
  // The bad third file takes nothing away from a.
  put(dir, "2026-03-09.aaaaaaaaaaaa.json", R"({"b":2,"a":1})");
  put(dir, "2026-03-09.bbbbbbbbbbbb.json", R"({"a":4})");
  put(dir, "2026-03-09.cccccccccccc.json", R"({"a":-1})");  // unparsable: no counts, still deleted
  put(dir, "2026-03-08.aaaaaaaaaaaa.json", R"({"x":1})");
  put(dir, "2026-03-10.aaaaaaaaaaaa.json", R"({"today":1})");
  // February 2026 has 28 days, so the 23rd is 15 days before 10 March and the 24th is 14. The
  // first has a count but is too old to be offered; the second has nothing to send. Both are
  // deleted without a post.
  put(dir, "2026-02-23.aaaaaaaaaaaa.json", R"({"old":1})");  // 15 days before
  put(dir, "2026-02-24.aaaaaaaaaaaa.json", R"({})");         // no counts
  put(dir, "2026-02-30.aaaaaaaaaaaa.json", R"({"bad":1})");  // no such date: ignored
  put(dir, "notes.txt", "x");
  std::vector<std::string> posted;
  // Accepts 9 March only. 8 March is offered first and refused, and the pass still goes on to the
  // next day, which is why two reports arrive.
  send_due(dir, {{"theme", "dark"}}, "2026-03-10", [&](const nlohmann::ordered_json& r) {
    posted.push_back(r.dump());
    return r["day"] == "2026-03-09";
  });
  ASSERT_EQ(posted.size(), 2u);
  // The first 60 characters end inside "dark", ahead of t and v, whose values this test does not
  // fix.
  EXPECT_EQ(posted[0].substr(0, 60), R"({"counts":{"x":1},"day":"2026-03-08","settings":{"theme":"da)");
  auto second = nlohmann::ordered_json::parse(posted[1]);
  EXPECT_EQ(second["counts"].dump(), R"({"a":5,"b":2})");
  EXPECT_EQ(second["t"].get<std::string>().find('-') != std::string::npos, true);
  std::vector<std::string> keys;
  for (const auto& [k, _] : second.items()) keys.push_back(k);
  // ordered_json keeps the keys as they stood in the text, so this checks the order that was sent.
  // A plain json object would sort them and pass whatever the order had been.
  EXPECT_EQ(keys, (std::vector<std::string>{"counts", "day", "settings", "t", "v"}));

  EXPECT_FALSE(has(dir, "2026-03-09.aaaaaaaaaaaa.json"));
  EXPECT_FALSE(has(dir, "2026-03-09.cccccccccccc.json"));
  EXPECT_TRUE(has(dir, "2026-03-08.aaaaaaaaaaaa.json"));  // refused: offered again later
  // Today is still being counted, so its tally is neither sent nor deleted.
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
  put(dir, "2026-03-10.aaaaaaaaaaaa.json", R"({"a":1})");
  int posts = 0;
  // The sender would accept, so the files are not gone because of a post: the counter stays at 0.
  // Unlike in a normal pass, today's tally goes too.
  send_due(dir, {}, "2026-03-10", [&](const nlohmann::ordered_json&) { return ++posts, true; });
  EXPECT_EQ(posts, 0);
  EXPECT_FALSE(has(dir, "2026-03-09.aaaaaaaaaaaa.json"));
  EXPECT_FALSE(has(dir, "2026-03-10.aaaaaaaaaaaa.json"));
}

// A usage endpoint on the loopback address that answers every report with
// the status the test sets and keeps what it received.
class Endpoint {
 public:
  struct Received {
    std::string method, path, content_type, body;
  };

  Endpoint() {
    // The pattern takes every path, so a report sent to the wrong one is still recorded and fails
    // on its path instead of on a 404. The handler runs on the server's own threads, hence the
    // lock around the status and the list.
    server_.Post(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mu_);
      got_.push_back({req.method, req.path, req.get_header_value("Content-Type"), req.body});
      res.status = status_;
    });
    // Binding before the thread starts means base() has its port once the constructor returns, and
    // letting the system choose keeps test runs from clashing. The wait that follows holds the
    // constructor until the server takes requests and gives the destructor a running server to
    // stop.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // stop() makes listen_after_bind return, so the join can finish. Without the join, destroying
  // the running std::thread would end the program, and a handler could still be using fields that
  // are being destroyed.
  ~Endpoint() {
    server_.stop();
    thread_.join();
  }

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  void answer(int status) {
    std::lock_guard lock(mu_);
    status_ = status;
  }
  // Copied under the lock, so a test can go through the list while further requests arrive.
  std::vector<Received> received() {
    std::lock_guard lock(mu_);
    return got_;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mu_;
  // A success by default, which the thread test relies on as it does not call answer().
  int status_ = 204;
  std::vector<Received> got_;
};

nlohmann::ordered_json sample_report() { return build_report("2026-03-09", {{"app_open", 3}}, {{"theme", "dark"}}); }

TEST(UsageReportPost, SendsTheReportAsCompactJsonToUsageAndTakesOnlyTwoHundreds) {
  Endpoint endpoint;
  const std::vector<std::pair<int, bool>> cases{{200, true},  {204, true},  {299, true},
                                                {302, false}, {404, false}, {500, false}};
  for (const auto& [status, accepted] : cases) {
    endpoint.answer(status);
    // A true from its sender makes send_due delete the day's files, so a status outside 200 to
    // 299, a redirect included, has to come back as false.
    EXPECT_EQ(post(platform::curl_client(), endpoint.base(), sample_report()), accepted) << "status " << status;
  }
  const auto got = endpoint.received();
  // Holds only if post sends once per call, with no second try after a failure such as 500.
  ASSERT_EQ(got.size(), cases.size());
  EXPECT_EQ(got[0].method, "POST");
  EXPECT_EQ(got[0].path, "/usage");
  EXPECT_EQ(got[0].content_type, "application/json");
  // t comes from a second sample_report(), so this needs build_report to give the same t both
  // times.
  EXPECT_EQ(got[0].body, R"({"counts":{"app_open":3},"day":"2026-03-09","settings":{"theme":"dark"},"t":")" +
                             sample_report()["t"].get<std::string>() + R"(","v":")" VASKEL_VERSION R"("})");
  // A base written with a closing slash still posts to /usage.
  endpoint.answer(200);
  EXPECT_TRUE(post(platform::curl_client(), endpoint.base() + "/", sample_report()));
  EXPECT_EQ(endpoint.received().back().path, "/usage");
}

TEST(UsageReportPost, NothingListeningIsNotAccepted) {
  std::string base;
  {
    // Leaving the block stops the server, so base keeps a well-formed address with nothing behind
    // it. A refused connection and an unusable address both give false, not an exception.
    Endpoint gone;
    base = gone.base();
  }
  EXPECT_FALSE(post(platform::curl_client(), base, sample_report()));
  EXPECT_FALSE(post(platform::curl_client(), "not a url at all", sample_report()));
}

TEST(UsageReportPost, TheBuiltInEndpointIsHttps) { EXPECT_TRUE(endpoint().starts_with("https://")); }

// Works in UTC, as the tally names do. UTC has no clock changes, so taking off 86400 seconds per
// day lands on the right date. The text needs ten characters and the closing zero, which fits in
// 16.
std::string days_ago(int days) {
  const std::time_t t = std::time(nullptr) - static_cast<std::time_t>(days) * 86400;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

// The thread's first pass sends yesterday's counts and deletes them, while
// the app_open of this start stays in today's tally for a later day.
TEST(UsageReportThread, CountsTheStartAndItsFirstPassSendsPastDays) {
  ScopedHome home;
  const auto dir = home.config_dir();
  const std::string yesterday = days_ago(1);
  put(dir, yesterday + ".0123456789ab.json", R"({"app_open":2,"cli:read":5})");
  Endpoint endpoint;
  start(platform::curl_client(), Schedule{std::chrono::milliseconds(200), std::chrono::hours(1)}, endpoint.base());

  // Polls for the deletion, which follows an accepted post, so the request has been received by
  // the time the loop ends. The 20 seconds are only a limit for a failing run, and steady_clock is
  // not moved by changes to the system time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (has(dir, yesterday + ".0123456789ab.json") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(has(dir, yesterday + ".0123456789ab.json"));
  const auto got = endpoint.received();
  ASSERT_EQ(got.size(), 1u);
  const auto report = nlohmann::json::parse(got[0].body);
  EXPECT_EQ(report["day"], yesterday);
  EXPECT_EQ(report["counts"], nlohmann::json::parse(R"({"app_open":2,"cli:read":5})"));
  EXPECT_EQ(report["settings"]["agentAccess"], "none");

  bool counted_today = false;
  for (const auto& e : fs::directory_iterator(dir / "usage")) {
    // The id after the date is not known here, so today's file is found by its prefix. Its text
    // must match exactly: one app_open, with nothing carried over from yesterday's two.
    if (!e.path().filename().string().starts_with(usage::today())) continue;
    std::ifstream in(e.path());
    counted_today = std::string(std::istreambuf_iterator<char>(in), {}) == R"({"app_open":1})";
  }
  EXPECT_TRUE(counted_today);
}

}  // namespace
}  // namespace vaskel::usage_report
