// The local HTTP MCP endpoint as started by the settings commands inside the
// dev host (the desktop's dispatcher), tried with the curl program: each
// check in its order, with its status, headers and body.
#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/child.hpp"
#include "support/devhost_client.hpp"
#include "support/tempdir.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using vaskel::testing::DevHost;
using vaskel::testing::run_child;
using vaskel::testing::TempDir;
using vaskel::testing::TempVault;

// The status stays 0 when no status line was read, which is how a test sees that nothing answered.
struct Http {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased
  std::string body;
  // Gives the first header of that name. The stored names are lower-cased, so the caller has to
  // ask in lower case: "Allow" would find nothing.
  std::optional<std::string> header(const std::string& name) const {
    for (const auto& [n, v] : headers)
      if (n == name) return v;
    return std::nullopt;
  }
};

std::string lower(std::string s) {
  // The cast matters because tolower is undefined for negative values, which a plain char can hold
  // for bytes above 127.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

class HttpEndpoint : public ::testing::Test {
 protected:
  TempDir home;
  TempVault vault;
  // Optional because the config file has to be written before the process starts. Declared after
  // the two folders, it is destroyed before them, so the host is gone when they are removed.
  std::optional<DevHost> host;
  int port = 0;
  std::string token;

  // Brings the endpoint up in a fixed order: config, host process, access, server, then refresh().
  // Requests need this call first, since port and token are unset until then.
  void start(bool with_vault = true) {
    // Port 0: the system picks a free one, so tests running side by side
    // never meet on the default port.
    home.write("Library/Application Support/app.vaskel/config.json", R"({"mcpServer":{"port":0}})");
    // HOME points at the temporary folder, so the host reads the config written above and the
    // link, token and settings of the real user stay out of it.
    host.emplace(with_vault ? std::optional<fs::path>(vault.root()) : std::nullopt,
                 std::vector<std::string>{"HOME=" + home.path().string(), "VASKEL_VAULT=", "DO_NOT_TRACK=1"});
    // Access is stored per vault and refused when none is open, so this step is skipped then. Full
    // access lets the tool calls below write notes.
    if (with_vault) {
      ASSERT_EQ(host->call("mcp_set_access", {{"access", "full"}})["ok"], true);
    }
    const auto started = host->call("mcp_server_start");
    ASSERT_EQ(started["ok"], true) << started.dump();
    refresh();
  }
  // Copies port and token from the host's own status. It has to be called again after the token is
  // rotated, because good() uses the copy kept here.
  void refresh() {
    const auto status = host->call("mcp_status");
    ASSERT_EQ(status["ok"], true) << status.dump();
    port = status["value"]["server"]["port"].get<int>();
    token = status["value"]["server"]["token"].get<std::string>();
  }
  std::string host_header() const { return "127.0.0.1:" + std::to_string(port); }

  // One request with curl. `headers` as curl's -H takes them ("Name:" drops
  // one curl would send itself); a body goes in as given.
  Http curl(const std::string& method, const std::string& path, const std::vector<std::string>& headers,
            const std::optional<std::string>& body = std::nullopt) {
    // Holds the body file. It lives until the function returns, so the file is there for as long
    // as curl runs.
    TempDir tmp;
    // With -i curl prints the status line and headers ahead of the body, which is what the parsing
    // below takes apart. HTTP/1.1 is forced to fit the pattern that reads the status.
    std::vector<std::string> argv{
        "curl", "-sS", "-i", "--http1.1", "-X", method, "http://127.0.0.1:" + std::to_string(port) + path};
    for (const auto& h : headers) {
      argv.push_back("-H");
      argv.push_back(h);
    }
    // For larger bodies curl may send "Expect: 100-continue" and print the interim reply first.
    // That block would then be parsed as the answer, so the header is dropped.
    argv.push_back("-H");
    argv.push_back("Expect:");
    // The body goes through a file because an argument could not hold megabytes, and --data-binary
    // sends the bytes unchanged. An empty string is still sent as a body of no bytes, unlike
    // nullopt, which adds no body options.
    if (body) {
      tmp.write("body", *body);
      argv.push_back("--data-binary");
      argv.push_back("@" + (tmp / "body").string());
      // Without this curl would label the data as a submitted form.
      argv.push_back("-H");
      argv.push_back("Content-Type: application/json");
    }
    const auto ran = run_child(argv);
    Http h;
    // The first blank line ends the headers. With no reply there is none: split is npos, head
    // takes the whole output, and the body stays empty.
    const auto split = ran.out.find("\r\n\r\n");
    std::istringstream head(ran.out.substr(0, split));
    std::string line;
    std::getline(head, line);
    std::smatch m;
    // No match leaves the status at 0, as when the connection was refused.
    if (std::regex_search(line, m, std::regex(R"(HTTP/1\.1 (\d+))"))) h.status = std::stoi(m[1]);
    while (std::getline(head, line)) {
      // getline cuts at the line feed, so the carriage return of the HTTP line end is still
      // attached and would end up in the value.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const auto colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      h.headers.emplace_back(lower(line.substr(0, colon)), value);
    }
    if (split != std::string::npos) h.body = ran.out.substr(split + 4);
    return h;
  }
  // Headers that pass the Host and token checks, with more added behind them. Port and token are
  // read at the time of the call, so after refresh() the new token is used.
  std::vector<std::string> good(std::vector<std::string> more = {}) const {
    std::vector<std::string> h{"Host: " + host_header(), "Authorization: Bearer " + token};
    h.insert(h.end(), more.begin(), more.end());
    return h;
  }
  // Builds the expected error reply as text. The json type sorts its keys, so "error", "id" and
  // "jsonrpc" come in that order, and bodies can be compared byte for byte.
  static std::string err(int code, const std::string& message) {
    return json{{"error", {{"code", code}, {"message", message}}}, {"id", nullptr}, {"jsonrpc", "2.0"}}.dump();
  }
};

// A harmless request that needs no session, used wherever a test is about reaching the endpoint
// and not about the answer.
constexpr std::string_view kList = R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})";
const std::string kTokenMessage = "missing or wrong token — copy the setup command from Vaskel's MCP settings";

TEST_F(HttpEndpoint, ChecksInOrder) {
  start();
  ASSERT_GT(port, 0);
  ASSERT_EQ(token.size(), 64u);
  ASSERT_TRUE(std::regex_match(token, std::regex("[0-9a-f]{64}")));
  const std::string P = std::to_string(port);
  const std::string list(kList);
  // A bad Host and a bad Origin get the same reply, so the caller is not told which of the two was
  // refused.
  const std::string forbidden = err(-32000, "forbidden");
  const std::string bad_token = err(-32001, kTokenMessage);
  const std::string auth = "Authorization: Bearer " + token;

  struct Case {
    std::string name, method, path;
    std::vector<std::string> headers;
    std::optional<std::string> body;
    int status;
    std::string expected_body;  // empty: not compared
  };
  const std::vector<Case> cases = {
      // Host, then Origin, before the token is looked at.
      {"no host", "POST", "/mcp", {"Host:", auth}, list, 403, forbidden},
      {"host without port", "POST", "/mcp", {"Host: localhost", auth}, list, 403, forbidden},
      {"host with another port",
       "POST",
       "/mcp",
       {"Host: 127.0.0.1:" + std::to_string(port + 1), auth},
       list,
       403,
       forbidden},
      {"foreign host", "POST", "/mcp", {"Host: evil.example:" + P, auth}, list, 403, forbidden},
      {"wrong host, no token", "POST", "/mcp", {"Host: evil.example"}, list, 403, forbidden},
      {"host in capitals", "POST", "/mcp", {"Host: LOCALHOST:" + P, auth}, list, 200, ""},
      {"ipv6 host", "POST", "/mcp", {"Host: [::1]:" + P, auth}, list, 200, ""},
      {"local origin", "POST", "/mcp", good({"Origin: http://localhost:5173"}), list, 200, ""},
      {"ipv6 origin", "POST", "/mcp", good({"Origin: http://[::1]:8080"}), list, 200, ""},
      {"https origin", "POST", "/mcp", good({"Origin: https://localhost"}), list, 403, forbidden},
      {"origin in capitals", "POST", "/mcp", good({"Origin: http://LOCALHOST"}), list, 403, forbidden},
      {"null origin", "POST", "/mcp", good({"Origin: null"}), list, 403, forbidden},
      {"foreign page with the token", "POST", "/mcp", good({"Origin: http://evil.example"}), list, 403, forbidden},
      {"lookalike origin", "POST", "/mcp", good({"Origin: http://localhost.evil.example"}), list, 403, forbidden},
      // Token.
      {"no token", "POST", "/mcp", {"Host: " + host_header()}, list, 401, bad_token},
      {"lower-case scheme",
       "POST",
       "/mcp",
       {"Host: " + host_header(), "Authorization: bearer " + token},
       list,
       401,
       bad_token},
      {"wrong token",
       "POST",
       "/mcp",
       {"Host: " + host_header(), "Authorization: Bearer x" + token},
       list,
       401,
       bad_token},
      {"token and spaces", "POST", "/mcp", {"Host: " + host_header(), auth + "   "}, list, 200, ""},
      // Path, after the token.
      {"query ignored", "POST", "/mcp?x=1", good(), list, 200, ""},
      {"trailing slash", "POST", "/mcp/", good(), list, 404, err(-32000, "not found")},
      {"capitals", "POST", "/MCP", good(), list, 404, err(-32000, "not found")},
      {"capitals, no token", "POST", "/MCP", {"Host: " + host_header()}, list, 401, bad_token},
      // Method.
      {"get", "GET", "/mcp", good(), std::nullopt, 405, err(-32000, "use POST")},
      {"put", "PUT", "/mcp", good(), list, 405, err(-32000, "use POST")},
      {"delete, no session", "DELETE", "/mcp", good(), std::nullopt, 204, ""},
      {"delete, unknown session", "DELETE", "/mcp", good({"Mcp-Session-Id: nope"}), std::nullopt, 204, ""},
      // Body.
      {"not utf-8", "POST", "/mcp", good(), std::string("{\"a\":\"\xff\"}"), 400, err(-32700, "unreadable body")},
      {"not json", "POST", "/mcp", good(), std::string("{"), 400, err(-32700, "parse error")},
      {"two values", "POST", "/mcp", good(), list + list, 400, err(-32700, "parse error")},
      {"empty body", "POST", "/mcp", good(), std::string(), 400, err(-32700, "parse error")},
      // Session.
      {"unknown session", "POST", "/mcp", good({"Mcp-Session-Id: nope"}), list, 404,
       err(-32000, "unknown session; initialize again")},
      {"empty batch", "POST", "/mcp", good(), std::string("[]"), 202, ""},
      {"notification", "POST", "/mcp", good(), std::string(R"({"jsonrpc":"2.0","method":"notifications/initialized"})"),
       202, ""},
  };
  // All rows go to the same running endpoint, so a refused request must not disturb the ones after
  // it.
  for (const auto& c : cases) {
    const Http r = curl(c.method, c.path, c.headers, c.body);
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.body;
    if (!c.expected_body.empty()) {
      EXPECT_EQ(r.body, c.expected_body) << c.name;
    }
    // HTTP asks for this header on a 401, to name the scheme the client should use.
    if (c.status == 401) {
      EXPECT_EQ(r.header("www-authenticate"), "Bearer") << c.name;
    }
    // A 405 has to list the allowed methods. Its body is JSON text like the other errors, but it
    // is labelled as plain text.
    if (c.status == 405) {
      EXPECT_EQ(r.header("allow"), "POST, DELETE") << c.name;
      EXPECT_EQ(r.header("content-type"), "text/plain; charset=UTF-8") << c.name;
    }
    if (c.status == 403 || c.status == 401 || c.status == 404 || c.status == 400) {
      EXPECT_EQ(r.header("content-type"), "application/json") << c.name;
    }
    // In the table an empty expected_body means "not compared", so the replies that must have no
    // body are checked here.
    if (c.status == 204 || c.status == 202) {
      EXPECT_EQ(r.body, "") << c.name;
    }
    // The rows that end in 200 all send kList, so the reply can be parsed and has id 1. The count
    // is that of the tools listed at full access, and changes when a tool is added or removed.
    if (c.status == 200) {
      const json reply = json::parse(r.body);
      EXPECT_EQ(reply["id"], 1) << c.name;
      EXPECT_EQ(reply["result"]["tools"].size(), 30u) << c.name;
    }
  }
}

TEST_F(HttpEndpoint, BodyOverTheLimitIsCut) {
  start();
  // Valid JSON of more than 2 MiB: what is read of it no longer parses.
  const std::string big =
      R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"pad":")" + std::string(2'200'000, 'x') + "\"}}";
  const Http r = curl("POST", "/mcp", good(), big);
  // 2 MiB is 2,097,152 bytes and the padding alone is 2,200,000, so the cut falls inside the "pad"
  // string. What is left has no closing quote and fails as a parse error.
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body, err(-32700, "parse error"));
  // The endpoint still answers afterwards.
  EXPECT_EQ(curl("POST", "/mcp", good(), std::string(kList)).status, 200);
}

TEST_F(HttpEndpoint, SessionLifeCycle) {
  start();
  const Http made =
      curl("POST", "/mcp", good(),
           std::string(
               R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"clientInfo":{"name":"Curl Agent"}}})"));
  ASSERT_EQ(made.status, 200);
  // The session id comes in a header of the initialize reply, and the client sends it back with
  // later requests.
  const auto id = made.header("mcp-session-id");
  ASSERT_TRUE(id);
  // The form is a random UUID: the third group starts with 4, the fourth with 8, 9, a or b.
  EXPECT_TRUE(std::regex_match(*id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
  EXPECT_EQ(json::parse(made.body)["result"]["serverInfo"]["name"], "vaskel");

  const std::string call =
      R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"create_note","arguments":{"title":"From HTTP","content":"hi"}}})";
  const Http wrote = curl("POST", "/mcp", good({"Mcp-Session-Id: " + *id}), call);
  ASSERT_EQ(wrote.status, 200);
  // The id is handed out once, with initialize, and not repeated on later replies.
  EXPECT_FALSE(wrote.header("mcp-session-id"));
  // A tool that fails still answers with status 200 and says so in isError, so the status alone
  // does not show that the note was written.
  EXPECT_EQ(json::parse(wrote.body)["result"]["isError"], false) << wrote.body;
  EXPECT_EQ(vault.note_text("From HTTP.md"), "hi");

  const auto status = host->call("mcp_status")["value"]["server"];
  EXPECT_EQ(status["running"], true);
  EXPECT_EQ(status["activity"]["lastClient"], "Curl Agent");
  EXPECT_EQ(status["activity"]["sessions"], 1);
  const auto online = host->call("agents_online");
  // The status shows the client's name as it was sent, while the list of agents online has the
  // space turned into a hyphen.
  EXPECT_EQ(online["value"], json::parse(R"(["Curl-Agent"])")) << online.dump();

  EXPECT_EQ(curl("DELETE", "/mcp", good({"Mcp-Session-Id: " + *id})).status, 204);
  // DELETE answers 204 for unknown sessions too, so this 404 is what shows that the session really
  // ended.
  EXPECT_EQ(curl("POST", "/mcp", good({"Mcp-Session-Id: " + *id}), std::string(kList)).status, 404);
  EXPECT_EQ(host->call("mcp_status")["value"]["server"]["activity"]["sessions"], 0);
}

TEST_F(HttpEndpoint, RotatedTokenAppliesAtTheNextRequest) {
  start();
  // Kept aside because refresh() overwrites the member with the new token.
  const std::string old = token;
  const fs::path config = home.path() / "Library/Application Support/app.vaskel/config.json";
  ASSERT_EQ(host->call("mcp_rotate_token")["ok"], true);
  refresh();
  EXPECT_NE(token, old);
  EXPECT_EQ(token.size(), 64u);
  struct stat st {};
  ASSERT_EQ(::stat(config.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The endpoint was not restarted in between, so it has to look up the current token for the
  // request and not keep the one it started with.
  EXPECT_EQ(curl("POST", "/mcp", {"Host: " + host_header(), "Authorization: Bearer " + old}, std::string(kList)).status,
            401);
  EXPECT_EQ(curl("POST", "/mcp", good(), std::string(kList)).status, 200);
}

TEST_F(HttpEndpoint, NoVaultOpenAnswersWithTheRequestsId) {
  start(/*with_vault=*/false);
  const Http one = curl("POST", "/mcp", good(), std::string(R"({"jsonrpc":"2.0","id":41,"method":"tools/list"})"));
  EXPECT_EQ(one.status, 200);
  // With no vault the answer is a JSON-RPC error under status 200, and it carries the request's
  // own id, 41, so the client can match it. The HTTP refusals above have a null id.
  EXPECT_EQ(one.body, R"({"error":{"code":-32000,"message":"open a vault in Vaskel first"},"id":41,"jsonrpc":"2.0"})");
  const Http init =
      curl("POST", "/mcp", good(), std::string(R"({"jsonrpc":"2.0","id":"a","method":"initialize","params":{}})"));
  EXPECT_EQ(init.status, 200);
  // A session can begin before a vault is open, so an agent may connect first. The string id "a"
  // comes back as a string.
  EXPECT_TRUE(init.header("mcp-session-id"));
  EXPECT_EQ(json::parse(init.body)["id"], "a");
}

TEST_F(HttpEndpoint, StopEndsTheEndpointAndStoresTheChoice) {
  start();
  ASSERT_EQ(host->call("mcp_server_start")["ok"], true);  // a second start changes nothing
  ASSERT_EQ(host->call("mcp_server_stop")["ok"], true);
  // Read before the request below, which still uses the port and token kept from start().
  const auto status = host->call("mcp_status")["value"];
  EXPECT_EQ(status["server"]["running"], false);
  EXPECT_EQ(status["server"]["activity"], nullptr);
  EXPECT_EQ(status["server"]["token"], token);                            // stopping keeps the token
  EXPECT_EQ(curl("POST", "/mcp", good(), std::string(kList)).status, 0);  // nothing listens
  // The file itself is read, to show that the choice was written out and does not live in the host
  // process alone.
  const auto cfg = json::parse(home.read("Library/Application Support/app.vaskel/config.json"));
  EXPECT_EQ(cfg["mcpServer"]["enabled"], false);
}

}  // namespace
