// The desktop application's side of agent access: the settings pane's MCP
// commands (status, access level, the local endpoint, its token, the
// command-line link), the agents online for the project board, and the
// endpoint's restart at launch. Everything lasting is in config.json; the
// only state in memory is the slot of the running endpoint.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "agents/http.hpp"
#include "agents/presence.hpp"
#include "base/error.hpp"
#include "settings/config_types.hpp"

namespace vaskel::agents::app_api {

namespace fs = std::filesystem;

// The running endpoint, if any. One per process.
struct McpServer {
  std::mutex mutex;
  std::unique_ptr<http::ServerHandle> handle;  // guarded by mutex
};

McpServer& server_slot();

struct ServerStatus {
  bool running = false;
  std::uint16_t port = 0;
  std::optional<http::Activity> activity;
  std::string token;
};

// JSON {"vaultPath", "access", "sessions", "executable", "installedAt", "server"}.
struct McpStatus {
  std::optional<std::string> vault_path;
  config::CliAccess access = config::CliAccess::read_only;
  std::vector<presence::Session> sessions;
  std::string executable;
  std::optional<std::string> installed_at;
  ServerStatus server;
  nlohmann::ordered_json to_json() const;
};

// JSON {"path", "onPath"}.
struct InstallOutcome {
  std::string path;
  bool on_path = false;
  nlohmann::ordered_json to_json() const;
};

Result<McpStatus> mcp_status(McpServer& slot);
// Sets the access of the vault the application opened last.
Status mcp_set_access(config::CliAccess access);
Status mcp_server_start(McpServer& slot);
Status mcp_server_stop(McpServer& slot);
// A new token; a running endpoint asks for it at its next request.
Status mcp_rotate_token();
Result<InstallOutcome> mcp_install_cli();
Status mcp_uninstall_cli();

// The HTTP clients seen in the last 15 minutes, taken from the slot.
std::vector<std::string> http_clients_recent(McpServer& slot);
// The names of the live stdio sessions and of `http_clients` as they sign
// their claims, sorted, without duplicates and empty names. Blocking: it
// tests each presence file's process.
Result<std::vector<std::string>> agents_online(const std::vector<std::string>& http_clients);

// At launch: starts the endpoint when the user left it on; reports nothing.
void autostart(McpServer& slot);

// Makes a token when there is none.
Status ensure_token();
// Two random UUIDs' 32 hex digits each.
std::string new_token();
// ~/.local/bin/vaskel.
Result<fs::path> link_path();
// The link's stored target is `target`, compared component by component.
bool points_to(const fs::path& link, const fs::path& target);

// What the endpoint asks for at every request: both read the settings anew.
http::TokenSource token_source();
http::VaultProvider provider();

}  // namespace vaskel::agents::app_api
