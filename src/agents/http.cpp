/*
 * Decides the reply to one HTTP request without touching a socket: a Request goes in, a Reply
 * comes out. precheck refuses or answers whatever needs no body; answer_post then parses the body,
 * ties it to a session, asks for the current vault and passes each message to the MCP handler.
 * Both steps share the session table and take its mutex just for the time they use it. An
 * initialize message opens a session, and later requests that send its id get the client's name
 * from the table.
 */
#include "agents/http.hpp"

#include <algorithm>

#include <fmt/core.h>

#include "agents/mcp.hpp"
#include "agents/tools.hpp"
#include "base/fileio.hpp"
#include "base/util.hpp"
#include "base/uuid.hpp"

namespace vaskel::agents::http {

using nlohmann::json;

namespace {

constexpr int kServerError = -32000;
constexpr int kTokenError = -32001;
constexpr std::string_view kTokenMessage = "missing or wrong token — copy the setup command from Vaskel's MCP settings";

using util::ascii_lower;
constexpr auto iequals = util::ascii_iequals;

// A clock before 1970 gives 0, as a negative value would turn into a huge unsigned one.
std::uint64_t now_ms() { return static_cast<std::uint64_t>(std::max<std::int64_t>(0, util::now_ms())); }

Reply refusal(int status, int code, std::string_view message) {
  Reply r;
  r.status = status;
  r.body = error_body(code, message);
  return r;
}

bool host_allowed(const std::optional<std::string>& host, std::uint16_t port) {
  if (!host) return false;
  for (const char* name : {"127.0.0.1", "localhost", "[::1]"})
    if (iequals(*host, fmt::format("{}:{}", name, port))) return true;
  return false;
}

// A local http:// page, whatever its port and path.
bool origin_allowed(std::string_view origin) {
  constexpr std::string_view scheme = "http://";
  if (!origin.starts_with(scheme)) return false;
  std::string_view rest = origin.substr(scheme.size());
  std::string_view host;
  // An IPv6 host contains colons, so it is cut after its bracket: "[::1]:3000" gives "[::1]",
  // where a cut at the first colon would leave "[". Other hosts end at the port or path.
  if (rest.starts_with('[')) {
    const auto close = rest.find(']');
    host = close == std::string_view::npos ? rest : rest.substr(0, close + 1);
  } else {
    host = rest.substr(0, rest.find_first_of(":/"));
  }
  return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

bool token_accepted(const std::optional<std::string>& authorization, const std::string& current) {
  if (!authorization || authorization->size() < 7 || !authorization->starts_with("Bearer ")) return false;
  // "Bearer " takes up the first 7 characters; trimming forgives further blanks around the token.
  const std::string_view presented = util::trim(std::string_view(*authorization).substr(7));
  // Computed even for an empty current token, so the reply takes as long.
  const bool same = same_token(presented, current);
  return !current.empty() && same;
}

using tools::member;

bool is_initialize(const json& m) {
  const json* method = member(m, "method");
  return method && method->is_string() && method->get_ref<const std::string&>() == "initialize";
}

std::optional<std::string> client_info_name(const json& m) {
  const json* params = member(m, "params");
  const json* info = params ? member(*params, "clientInfo") : nullptr;
  const json* name = info ? member(*info, "name") : nullptr;
  if (name && name->is_string()) return name->get<std::string>();
  return std::nullopt;
}

std::string new_session_id() { return uuid::v4(); }

}  // namespace

nlohmann::ordered_json Activity::to_json() const {
  nlohmann::ordered_json j;
  j["lastClient"] = last_client;
  j["lastSeenMs"] = last_seen_ms;
  j["sessions"] = sessions;
  return j;
}

// The id must be new, since a repeated one would stand in the order twice. Oldest means opened
// first: later requests do not move a session back, so at 64 open sessions the next one drops the
// front even if it is in use.
void Sessions::add(const std::string& id, const std::string& client) {
  while (order.size() >= kMaxSessions) {
    clients.erase(order.front());
    order.pop_front();
  }
  order.push_back(id);
  clients[id] = client;
}

void Sessions::remove(const std::string& id) {
  clients.erase(id);
  order.erase(std::remove(order.begin(), order.end(), id), order.end());
}

std::optional<std::string> Request::header(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (iequals(n, name)) return v;
  return std::nullopt;
}

std::string error_body(int code, std::string_view message) { return mcp::dump(mcp::error(nullptr, code, message)); }

bool same_token(std::string_view a, std::string_view b) {
  const std::size_t n = std::max(a.size(), b.size());
  // Starting from the lengths keeps a padded text from matching: "ab" against "ab" plus a zero
  // byte has no differing byte, but 2 ^ 3 = 1 remains. Differences are gathered without an early
  // exit, so the time does not tell where they begin.
  std::size_t diff = a.size() ^ b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0u;
    const auto y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0u;
    diff |= x ^ y;
  }
  return diff == 0;
}

std::optional<Reply> precheck(const Request& req, std::uint16_t port, const TokenSource& token,
                              SharedSessions& shared) {
  const auto origin = req.header("Origin");
  if (!host_allowed(req.header("Host"), port) || (origin && !origin_allowed(*origin)))
    return refusal(403, kServerError, "forbidden");

  // A missing token source counts as an empty token, which admits nobody. The path is looked at
  // later, so a caller without the token gets the same 401 for each path.
  if (!token_accepted(req.header("Authorization"), token ? token() : std::string())) {
    Reply r = refusal(401, kTokenError, kTokenMessage);
    r.headers.emplace_back("WWW-Authenticate", "Bearer");
    return r;
  }

  // The query is cut off first: "/mcp?x=1" is compared as "/mcp". Without a "?" the whole target
  // is compared.
  if (std::string_view(req.target).substr(0, req.target.find('?')) != "/mcp")
    return refusal(404, kServerError, "not found");

  if (req.method == "DELETE") {
    if (const auto id = req.header("Mcp-Session-Id")) {
      std::lock_guard lock(shared.mutex);
      shared.sessions.remove(*id);
      // This count is a stored copy, so it has to be set again after each change to the table. An
      // unknown id changes nothing and gets the same 204.
      shared.sessions.sessions = shared.sessions.clients.size();
    }
    Reply r;
    r.status = 204;
    r.body.reset();
    return r;
  }
  if (req.method != "POST") {
    Reply r = refusal(405, kServerError, "use POST");
    r.content_type = "text/plain; charset=UTF-8";
    r.headers.emplace_back("Allow", "POST, DELETE");
    return r;
  }
  return std::nullopt;
}

Reply answer_post(const Request& req, const VaultProvider& provider, SharedSessions& shared) {
  if (req.read_failed) return refusal(400, -32700, "unreadable body");
  // Over the cap, whatever was read is not the message sent: not parsed,
  // as an over-long line on stdio is not.
  if (req.over_cap) return refusal(400, -32700, "parse error");
  if (!fileio::valid_utf8(req.body)) return refusal(400, -32700, "unreadable body");
  const json value = json::parse(req.body, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return refusal(400, -32700, "parse error");

  // These point into the parsed value, which must outlive them. A single message is treated as a
  // batch of one until the reply is written.
  std::vector<const json*> messages;
  if (value.is_array()) {
    for (const auto& m : value) messages.push_back(&m);
  } else {
    messages.push_back(&value);
  }

  std::string client;
  std::optional<std::string> made_session;
  {
    std::lock_guard lock(shared.mutex);
    Sessions& s = shared.sessions;
    const bool initializing =
        std::any_of(messages.begin(), messages.end(), [](const json* m) { return is_initialize(*m); });
    const auto header = req.header("Mcp-Session-Id");
    // An initialize anywhere in the batch opens a new session, and a session header sent with it
    // is ignored. The name comes from the first message that has one.
    if (initializing) {
      client = "unknown";
      for (const json* m : messages)
        if (auto name = client_info_name(*m)) {
          client = std::move(*name);
          break;
        }
      made_session = new_session_id();
      s.last_client = client;
      s.add(*made_session, client);
    } else if (header) {
      const auto it = s.clients.find(*header);
      if (it == s.clients.end()) return refusal(404, kServerError, "unknown session; initialize again");
      client = it->second;
    }
    s.last_seen_ms = now_ms();
    s.sessions = s.clients.size();
    // With 64 names held, a new one is not added, but the known ones keep getting fresh times.
    if (!client.empty() && (s.seen.size() < kMaxClients || s.seen.contains(client))) s.seen[client] = s.last_seen_ms;
  }

  Reply reply;
  reply.session_id = made_session;
  // Asked once, with the lock already released: the whole batch works on one vault and level, and
  // slow tool calls do not block the session table.
  const auto target = provider ? provider() : std::nullopt;

  json responses = json::array();
  for (const json* m : messages) {
    std::optional<json> response;
    if (!target) {
      // Each request gets its own error with its own id: clients reject a
      // reply to their request that carries a null id.
      if (const json* id = member(*m, "id")) response = mcp::error(*id, kServerError, "open a vault in Vaskel first");
    } else {
      response = mcp::handle(target->path, target->level, client, *m);
    }
    if (response) responses.push_back(std::move(*response));
  }
  // Messages that call for no response, such as notifications, are accepted with an empty 202.
  if (responses.empty()) {
    reply.status = 202;
    return reply;
  }
  reply.status = 200;
  // The reply takes the shape of the request: a batch gets an array even for one response, a
  // single message gets the bare object.
  reply.body = value.is_array() ? mcp::dump(responses) : mcp::dump(responses[0]);
  return reply;
}

Reply handle(const Request& req, std::uint16_t port, const TokenSource& token, const VaultProvider& provider,
             SharedSessions& shared) {
  if (auto early = precheck(req, port, token, shared)) return std::move(*early);
  return answer_post(req, provider, shared);
}

}  // namespace vaskel::agents::http
