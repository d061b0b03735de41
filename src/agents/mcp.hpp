// Model Context Protocol messages (JSON-RPC 2.0), independent of transport:
// the stdio server and the local HTTP endpoint hand each parsed message to
// `handle` and send back what it returns.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "agents/access.hpp"
#include "base/error.hpp"
#include "base/json_text.hpp"

namespace vaskel::agents::presence {
class Presence;
}

namespace vaskel::agents::mcp {

inline constexpr int kMethodNotFound = -32601;
inline constexpr int kParseError = -32700;
// The longest message either transport reads (a stdio line, an HTTP body):
// it bounds the memory and time one message can take.
inline constexpr std::size_t kMaxMessage = 2 * 1024 * 1024;

// The response to one message, or none for a message without an id (a
// notification, or anything that is not an object). `client` is the client's
// name as the transport learnt it, empty when unknown. Tool failures come
// back as results flagged isError, never as protocol errors.
std::optional<nlohmann::json> handle(const std::filesystem::path& vault, Level level, std::string_view client,
                                     const nlohmann::json& message);
// The same response written to `out` as the compact text dump() gives for it,
// without holding it whole: a tool's result text goes out as the tool writes
// it. False, and nothing written, when there is no response.
bool handle_to(const std::filesystem::path& vault, Level level, std::string_view client, const nlohmann::json& message,
               json_text::Writer& out);

// {"id", "jsonrpc": "2.0", "result"}.
nlohmann::json result(const nlohmann::json& id, nlohmann::json result);
// {"error": {"code", "message"}, "id", "jsonrpc": "2.0"}.
nlohmann::json error(const nlohmann::json& id, int code, std::string_view message);

// The text of a JSON value as it goes out: invalid UTF-8 in strings replaced,
// never an exception. indent < 0 is compact.
std::string dump(const nlohmann::json& value, int indent = -1);

// The stdio transport: one JSON-RPC message a line from `in_fd`, each
// response as one compact line on `out_fd`, strictly one after another,
// until the input ends (success) or a read, UTF-8 or write error (returned,
// kind io). A line over kMaxMessage is answered with a parse error and
// skipped unread. The client's name is learnt from each "initialize" and put into
// the presence record when there is one. SIGPIPE is ignored from here on, so
// an agent that closes its end ends the loop with an error, not the process.
Status serve(int in_fd, int out_fd, const std::filesystem::path& vault, Level level, presence::Presence* presence);

}  // namespace vaskel::agents::mcp
