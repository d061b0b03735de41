/*
 * Sends JSON-RPC messages straight to handle and compares the answers, often as exact text, which
 * works because the JSON objects dump with their keys in alphabetical order. A message is built by
 * req, passed on by send with an access level and a client name, and call wraps a tool call and
 * takes out its result. Side effects are read back from the usage tally under the home folder and
 * from the agent log in the vault, so a test makes its calls first and looks at the traces
 * afterwards.
 */
#include "agents/mcp.hpp"

#include <sys/inotify.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/scoped_env.hpp"
#include "vault/agent_log.hpp"

namespace vaskel::agents::mcp {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::ScopedHome;
using testing::TempVault;

// Null params are left out of the message altogether; the initialize test relies on this to ask
// without naming a version.
json req(json id, std::string_view method, json params = nullptr) {
  json m = {{"jsonrpc", "2.0"}, {"id", std::move(id)}, {"method", method}};
  if (!params.is_null()) m["params"] = std::move(params);
  return m;
}

// The single tally of the test's home folder, or an empty object.
json tally(const ScopedHome& home) {
  // With an error code, the iterator of a missing usage folder is simply at its end, so the loop
  // is skipped and nothing is thrown.
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(home.config_dir() / "usage", ec)) {
    std::ifstream in(e.path());
    return json::parse(in);
  }
  return json::object();
}

// gtest builds a new fixture object for each test, so home and vault objects are not shared
// between tests. home is declared first and so outlives vault.
class CliMcp : public ::testing::Test {
 protected:
  ScopedHome home;
  TempVault vault;

  std::optional<json> send(const json& message, Level level = Level::full, std::string_view client = "") {
    return handle(vault.root(), level, client, message);
  }
  json call(std::string_view name, json args, Level level = Level::full, std::string_view client = "") {
    json params = {{"name", name}};
    // A discarded value leaves arguments out. A nullptr is not discarded: it is sent as a null
    // arguments member, as in the vault_info call of the log test.
    if (!args.is_discarded()) params["arguments"] = std::move(args);
    auto r = send(req(1, "tools/call", params), level, client);
    EXPECT_TRUE(r.has_value());
    // EXPECT_TRUE does not stop the helper, so an unanswered call returns null here instead of
    // reading an empty optional.
    return r ? (*r)["result"] : json();
  }
};

TEST_F(CliMcp, NotificationsAndNonObjectsGetNoResponse) {
  // Without an id member even ping is a notification. An id that is present but null is still
  // answered, as the next test shows.
  EXPECT_EQ(send({{"jsonrpc", "2.0"}, {"method", "ping"}}), std::nullopt);
  EXPECT_EQ(send({{"method", "tools/call"}, {"params", {{"name", "vault_info"}}}}), std::nullopt);
  // An array gets silence even when it holds a valid request with an id, so a batch is not
  // unpacked.
  EXPECT_EQ(send(json::array({req(1, "ping")})), std::nullopt);
  EXPECT_EQ(send("ping"), std::nullopt);
  EXPECT_EQ(send(7), std::nullopt);
  EXPECT_EQ(tally(home), json::object()) << "a notification never runs a tool";
}

TEST_F(CliMcp, PingEchoesAnyIdIncludingNull) {
  EXPECT_EQ(dump(*send(req(nullptr, "ping"))), R"({"id":null,"jsonrpc":"2.0","result":{}})");
  EXPECT_EQ(dump(*send(req("abc", "ping"))), R"({"id":"abc","jsonrpc":"2.0","result":{}})");
  EXPECT_EQ(dump(*send(req({{"x", 1}}, "ping"))), R"({"id":{"x":1},"jsonrpc":"2.0","result":{}})");
}

// The id makes the difference again: notifications/initialized sent with id 5 gets an error, not
// silence. Names match exactly, so Ping is not ping.
TEST_F(CliMcp, UnservedMethodsAreMethodNotFound) {
  for (const char* m : {"notifications/initialized", "Ping", "resources/list", ""})
    EXPECT_EQ(dump(*send(req(5, m))),
              R"({"error":{"code":-32601,"message":"method not found"},"id":5,"jsonrpc":"2.0"})")
        << m;
  EXPECT_EQ(dump(*send({{"id", 6}})),
            R"({"error":{"code":-32601,"message":"method not found"},"id":6,"jsonrpc":"2.0"})")
      << "a missing method is the empty name";
  EXPECT_EQ((*send({{"id", 6}, {"method", 3}}))["error"]["code"], -32601);
}

// A revision the server speaks is echoed; any other is answered with the
// newest it speaks, never refused, so the client can decide whether to go on.
TEST_F(CliMcp, InitializeNegotiatesTheProtocolVersion) {
  // The lambda returns the result by value, a copy taken before the temporary response is gone.
  const auto init = [&](json params, Level level = Level::write) {
    return (*send(req(1, "initialize", params), level))["result"];
  };
  struct Case {
    json asked;
    std::string answered;
  };
  // Versions compare as exact strings, so the trailing space in "2025-06-18 " makes it unknown and
  // the answer is 2025-11-25. The number 3 is no string and counts as no version, which gives
  // 2025-06-18, like the absent and the junk params below.
  for (const Case& c : std::vector<Case>{
           {"2024-11-05", "2024-11-05"},
           {"2025-03-26", "2025-03-26"},
           {"2025-06-18", "2025-06-18"},
           {"2025-11-25", "2025-11-25"},
           {"2099-01-01", "2025-11-25"},
           {"1999-01-01", "2025-11-25"},
           {"2025-06-18 ", "2025-11-25"},
           {"", "2025-11-25"},
           {3, "2025-06-18"},
       })
    EXPECT_EQ(init({{"protocolVersion", c.asked}})["protocolVersion"], c.answered) << c.asked;
  EXPECT_EQ(init(nullptr)["protocolVersion"], "2025-06-18");
  EXPECT_EQ(init("junk")["protocolVersion"], "2025-06-18");
  const json r = init(nullptr);
  EXPECT_EQ(dump(r["capabilities"]), R"({"tools":{}})");
  EXPECT_EQ(dump(r["serverInfo"]), R"({"name":"vaskel","version":"0.17.0"})");
  const std::string text = r["instructions"];
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // words "read & write" come from the lambda's default level.
  EXPECT_EQ(text.rfind("Vaskel notes vault. This connection is read & write. Notes are Markdown files;", 0), 0u)
      << text;
  EXPECT_NE(text.find("(open_in_app shows one in Vaskel)."), std::string::npos);
  // The handshake is answered even with access off; the instructions then tell the client so.
  EXPECT_NE(init(nullptr, Level::off)["instructions"].get<std::string>().find("This connection is off."),
            std::string::npos);
  std::vector<std::string> keys;
  for (auto& [k, v] : r.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"capabilities", "instructions", "protocolVersion", "serverInfo"}));
}

TEST_F(CliMcp, ToolsListFollowsTheLevel) {
  // The cursor is made up, yet the request is answered with tools and not with an error.
  const auto list = [&](Level l) { return (*send(req(1, "tools/list", {{"cursor", "x"}}), l))["result"]["tools"]; };
  EXPECT_EQ(list(Level::off), json::array());

  const json read = list(Level::read);
  ASSERT_EQ(read.size(), 14u);
  for (const auto& t : read) {
    EXPECT_EQ(t["annotations"]["readOnlyHint"], true) << t["name"];
    EXPECT_EQ(t["annotations"]["destructiveHint"], false) << t["name"];
  }
  // Write adds 13 tools to the 14 that read, and full adds 3 more.
  EXPECT_EQ(list(Level::write).size(), 27u);
  const json full = list(Level::full);
  ASSERT_EQ(full.size(), 30u);
  std::vector<std::string> destructive;
  for (const auto& t : full)
    if (t["annotations"]["destructiveHint"] == true) destructive.push_back(t["name"]);
  EXPECT_EQ(destructive, (std::vector<std::string>{"rename_note", "move_note", "delete_note"}));
  // Position 9 lies within the first 14 entries but holds a writing tool, so the list is not
  // grouped by access level. Inserting a tool before it shifts this index.
  EXPECT_EQ(full[9]["name"], "create_note");
  EXPECT_EQ(full[9]["annotations"], json({{"destructiveHint", false}, {"readOnlyHint", false}}));

  EXPECT_EQ(dump(full[0]),
            R"({"annotations":{"destructiveHint":false,"readOnlyHint":true},)"
            R"("description":"Describe the vault: folder, note count, and what this connection may do.",)"
            R"("inputSchema":{"properties":{},"required":[],"type":"object"},"name":"vault_info"})");
}

TEST_F(CliMcp, UnknownToolIsAnErrorResultAndCountsNothing) {
  // Even with access off the answer is about the unknown name, so the name is looked up before the
  // level is checked.
  const json r = call("nope", json::object(), Level::off);
  EXPECT_EQ(dump(r), R"({"content":[{"text":"invalid input: unknown tool: nope","type":"text"}],"isError":true})");
  EXPECT_EQ(tally(home), json::object());
}

// What a file system watch saw of one tool call: the tally files closed
// after writing, and the opens of config.json.
TEST_F(CliMcp, ACallCountsItsToolAndClientInOneWriteAfterOneLookAtTheSettings) {
  // A watch needs an existing folder, so usage is made beforehand. The settings are also written
  // before the watches start, or that open would be counted too.
  fs::create_directories(home.config_dir() / "usage");
  std::ofstream(home.config_dir() / "config.json") << R"({"usageStats": true})";
  vault.note("a.md", "text");
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(fd, 0);
  const int usage_watch = ::inotify_add_watch(fd, (home.config_dir() / "usage").c_str(), IN_CLOSE_WRITE);
  // This watch reports opens of whatever lies in the config folder, hence the comparison by name
  // further down.
  const int config_watch = ::inotify_add_watch(fd, home.config_dir().c_str(), IN_OPEN);
  ASSERT_GE(usage_watch, 0);
  ASSERT_GE(config_watch, 0);

  call("read_note", {{"path", "a.md"}}, Level::full, "Claude Code");

  int writes = 0, settings_reads = 0;
  alignas(inotify_event) char buf[8192];
  // The descriptor does not block, so read fails once the queue is empty and the loop ends instead
  // of waiting.
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
      // Events vary in size: a fixed header followed by len bytes of padded name. Stepping by the
      // header alone would land inside the name.
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      if (e->wd == usage_watch) ++writes;
      else if (e->len && std::string_view(e->name) == "config.json") ++settings_reads;
    }
  ::close(fd);
  // Two counters went up, yet one file was closed after writing, so both must be saved together.
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(settings_reads, 1);
  EXPECT_EQ(tally(home), json({{"client:claude-code", 1}, {"tool:read_note", 1}}));
}

TEST_F(CliMcp, LevelRefusalsAreResultsAndStillCounted) {
  // Refusals arrive as a normal result with isError set, so the client's model can read the
  // reason; they are not JSON-RPC errors.
  json r = call("read_note", {{"path", "a.md"}}, Level::off, "Claude Code");
  EXPECT_EQ(r["isError"], true);
  EXPECT_EQ(r["content"][0]["text"],
            "invalid input: agent access to this vault is off — turn it on in Vaskel Settings");
  r = call("delete_note", {{"path", "a.md"}}, Level::write, "Claude Code");
  EXPECT_EQ(r["content"][0]["text"],
            "invalid input: delete_note needs full access, but this vault allows read & write — change it in Vaskel "
            "Settings");
  r = call("update_note", {{"path", "a.md"}}, Level::read);
  EXPECT_EQ(r["content"][0]["text"],
            "invalid input: update_note needs read & write access, but this vault allows read-only — change it in "
            "Vaskel Settings");
  // The two named calls add up under one client key, and the call with an empty client name goes
  // to client:unknown.
  EXPECT_EQ(tally(home), json({{"client:claude-code", 2},
                               {"client:unknown", 1},
                               {"tool:delete_note", 1},
                               {"tool:read_note", 1},
                               {"tool:update_note", 1}}));
}

TEST_F(CliMcp, CallsAreLoggedForTheClient) {
  // The path is refused, but the call is still logged, with the path as given and ok set to false.
  call("read_note", {{"path", "../x.md"}}, Level::read, "Claude Code");
  call("set_status", {{"text", "x"}}, Level::off, "Claude Code");
  call("vault_info", nullptr, Level::off);
  const auto events = agent_log::read_events(vault.root());
  ASSERT_EQ(events.size(), 2u) << "set_status records no call event";
  const auto* first = events[0].as<agent_log::Event::Call>();
  ASSERT_NE(first, nullptr);
  // The log keeps the capitals and turns the space into a hyphen, while the tally key for the same
  // client is claude-code.
  EXPECT_EQ(first->agent, "Claude-Code");
  EXPECT_EQ(first->tool, "read_note");
  EXPECT_EQ(first->rel, "../x.md");
  EXPECT_FALSE(first->ok);
  const auto* second = events[1].as<agent_log::Event::Call>();
  ASSERT_NE(second, nullptr);
  // An empty client name is logged as agent, and a call without a path has no rel.
  EXPECT_EQ(second->agent, "agent");
  EXPECT_EQ(second->rel, std::nullopt);
  EXPECT_EQ(agent_log::current_agent(), std::nullopt) << "the agent is set only for the call";
}

TEST_F(CliMcp, PathsOutsideTheNotesFolderAreRefusedForEveryTool) {
  // No other argument is given, so claim_issue, which also needs a line, shows that the path is
  // judged first.
  for (const char* tool : {"read_note", "get_outline", "claim_issue", "update_note"}) {
    const json r = call(tool, {{"path", "../secret.md"}});
    EXPECT_EQ(r["isError"], true) << tool;
    EXPECT_EQ(r["content"][0]["text"].get<std::string>().rfind("invalid path: ", 0), 0u) << r.dump();
  }
}

}  // namespace
}  // namespace vaskel::agents::mcp
