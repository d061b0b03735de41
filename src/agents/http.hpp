// The local HTTP MCP endpoint of the desktop application: the same MCP
// handler as the stdio server, on 127.0.0.1 only, path /mcp, admitted only
// with the endpoint's own Host, a local http:// Origin (when one is sent) and
// the bearer token from the settings. Sessions (Mcp-Session-Id) are issued on
// "initialize" and carry the client's name to later requests.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "agents/mcp.hpp"
#include "agents/vault_path.hpp"
#include "base/error.hpp"

namespace vaskel::agents::http {

// The current token text (empty: no request is admitted). Called per request.
using TokenSource = std::function<std::string()>;
// The vault and its level for the next request, or none. Called per POST.
using VaultProvider = std::function<std::optional<vault_path::Target>()>;

inline constexpr std::size_t kMaxBody = mcp::kMaxMessage;
inline constexpr std::size_t kMaxSessions = 64;
inline constexpr std::size_t kMaxClients = 64;

// For the settings pane. JSON {"lastClient", "lastSeenMs", "sessions"}.
struct Activity {
  std::string last_client;
  std::uint64_t last_seen_ms = 0;
  std::uint64_t sessions = 0;
  nlohmann::ordered_json to_json() const;
};

// The endpoint's memory of sessions and clients.
struct Sessions {
  std::deque<std::string> order;               // open sessions, oldest first
  std::map<std::string, std::string> clients;  // session id -> client name
  std::string last_client;
  std::uint64_t last_seen_ms = 0;
  std::uint64_t sessions = 0;
  std::map<std::string, std::uint64_t> seen;  // client name -> last seen ms, at most kMaxClients

  // Drops the oldest sessions while kMaxSessions are open, then opens this one.
  void add(const std::string& id, const std::string& client);
  void remove(const std::string& id);
};

struct SharedSessions {
  std::mutex mutex;
  Sessions sessions;  // guarded by mutex
};

// One request as the endpoint sees it. Header names compare ignoring case.
struct Request {
  std::string method;
  std::string target;  // path and query
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // at most kMaxBody bytes
  bool read_failed = false;
  bool over_cap = false;  // the body went on past kMaxBody

  // The first header of that name.
  std::optional<std::string> header(std::string_view name) const;
};

struct Reply {
  int status = 200;
  std::optional<std::string> body;
  std::string content_type = "application/json";
  std::optional<std::string> session_id;
  std::vector<std::pair<std::string, std::string>> headers;
};

// {"error": {"code", "message"}, "id": null, "jsonrpc": "2.0"}, compact.
std::string error_body(int code, std::string_view message);

// The checks that need no body, in order: Host and Origin, token, path,
// method (a DELETE is answered here). None when a POST may go on to its body.
std::optional<Reply> precheck(const Request& req, std::uint16_t port, const TokenSource& token, SharedSessions& shared);

// A POST that passed `precheck`: body, session, vault, messages.
Reply answer_post(const Request& req, const VaultProvider& provider, SharedSessions& shared);

// Both steps.
Reply handle(const Request& req, std::uint16_t port, const TokenSource& token, const VaultProvider& provider,
             SharedSessions& shared);

// Equal texts, in time that depends only on the longer length.
bool same_token(std::string_view a, std::string_view b);

// A running endpoint. Releasing it without stop() ends it without waiting.
class ServerHandle {
 public:
  struct State;
  explicit ServerHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}
  ~ServerHandle();
  ServerHandle(const ServerHandle&) = delete;
  ServerHandle& operator=(const ServerHandle&) = delete;

  // Ends the endpoint and waits for its thread.
  void stop();
  std::uint16_t port() const;
  std::optional<Activity> activity() const;
  // Every remembered client seen at or after `since_ms`.
  std::vector<std::string> clients_since(std::uint64_t since_ms) const;

 private:
  std::shared_ptr<State> state_;
};

// How the endpoint treats its connections.
struct Options {
  // A request must arrive whole within this time from its first byte, or the
  // connection is closed, so a client that sends half a request holds a
  // worker only so long.
  std::chrono::milliseconds read_timeout{5000};
  // Requests being read or answered at once; tool calls still run one at a
  // time. As many as the clients remembered, so idle sockets never decide.
  std::size_t max_workers = kMaxClients;
  // Idle keep-alive connections kept; past this the longest idle is closed.
  std::size_t max_connections = 256;
};

// Binds 127.0.0.1 on the port or one of the next ten (port 0: the system
// picks one) and serves until stopped. Error: other "could not start the
// MCP server: {}" with the last try's reason.
Result<std::unique_ptr<ServerHandle>> start(std::uint16_t port, TokenSource token, VaultProvider provider,
                                            Options options = {});

}  // namespace vaskel::agents::http
