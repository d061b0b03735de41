/*
 * Carries out the settings pane's commands on three things: the saved settings, a link to the
 * program under the home folder, and the one running endpoint kept in a slot. Lasting changes to
 * the settings go through config::update as small change functions. The endpoint is given
 * callbacks rather than a token and a vault; they look at the settings for each request, so a new
 * token or another vault takes hold without a restart. A token must exist before the endpoint
 * starts, as an empty one admits no request. The slot's mutex guards the handle that start, stop,
 * status and the client list share.
 */
#include "agents/app_api.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <system_error>

#include <fmt/core.h>

#include "agents/vault_path.hpp"
#include "base/fileio.hpp"
#include "base/paths.hpp"
#include "base/util.hpp"
#include "base/uuid.hpp"
#include "session/app_state.hpp"
#include "settings/config.hpp"
#include "text/issues.hpp"

namespace vaskel::agents::app_api {

namespace {

// HTTP clients count as online this long after their last request.
constexpr std::uint64_t kOnlineWindowMs = 15 * 60 * 1000;

// Linux keeps this link to the running binary, so the result does not depend on PATH or on how the
// program was started.
Result<fs::path> program_path() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fail(AppError::io(ec));
  return self;
}

const char* home_folder() {
  const char* home = std::getenv("HOME");
  return home ? home : std::getenv("USERPROFILE");
}

bool same_path(const fs::path& a, const fs::path& b) {
  return paths::normalize_components(a.string()) == paths::normalize_components(b.string());
}

Status save_config(const std::function<void(config::AppConfig&)>& change) { return config::update(change); }

// No vault or no settings folder gives an empty list, not an error; agents_online tests the folder
// itself to report that failure.
std::vector<presence::Session> sessions_of(const std::optional<std::string>& vault) {
  if (!vault) return {};
  auto dir = paths::config_dir();
  if (!dir) return {};
  return presence::live_sessions(*dir / "mcp-sessions", *vault);
}

// The settings for the endpoint's next request. The token and the vault
// follow the settings at every request, yet reading and parsing the file
// cost more than most requests: it is read again only when it changed. It
// is replaced by a rename, so a save gives it a new inode; size and times
// catch an edit in place.
config::AppConfig endpoint_settings() {
  // Identifies one state of the file. The change time stands beside the modification time because
  // a program can set the latter back after an edit that keeps the size.
  struct Stamp {
    std::string path;
    dev_t dev;
    ino_t ino;
    off_t size;
    std::int64_t mtime_ns, ctime_ns;
    bool operator==(const Stamp&) const = default;
  };
  static std::mutex mutex;
  static std::optional<Stamp> seen;
  static config::AppConfig cached;
  const auto file = config::config_file();
  struct stat st {};
  // Without a file to stamp, the settings are loaded directly and the cache stays as it was.
  if (!file || ::stat(file->c_str(), &st) != 0) return config::load();
  const auto ns = [](const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
  // Stamped before the load: if the file is replaced in between, newer settings are kept under the
  // older stamp and the next call merely reads again. The other order could hold old settings
  // under a new stamp.
  Stamp now{file->native(), st.st_dev, st.st_ino, st.st_size, ns(st.st_mtim), ns(st.st_ctim)};
  std::lock_guard lock(mutex);
  if (seen != now) {
    cached = config::load();
    seen = std::move(now);
  }
  // Returned as a copy, made while the lock is still held, so a later reload cannot change it
  // under the caller.
  return cached;
}

}  // namespace

McpServer& server_slot() {
  // Never destroyed: a server thread may still be answering while the
  // process exits.
  static McpServer* slot = new McpServer;
  return *slot;
}

nlohmann::ordered_json McpStatus::to_json() const {
  nlohmann::ordered_json j;
  // Absent values are written as null rather than left out, so the pane finds the same keys in
  // each status.
  j["vaultPath"] = vault_path ? nlohmann::ordered_json(*vault_path) : nlohmann::ordered_json(nullptr);
  j["access"] = config::word(access);
  j["sessions"] = nlohmann::ordered_json::array();
  for (const auto& s : sessions) j["sessions"].push_back(presence::to_json(s));
  j["executable"] = executable;
  j["installedAt"] = installed_at ? nlohmann::ordered_json(*installed_at) : nlohmann::ordered_json(nullptr);
  nlohmann::ordered_json srv;
  srv["running"] = server.running;
  srv["port"] = server.port;
  srv["activity"] = server.activity ? server.activity->to_json() : nlohmann::ordered_json(nullptr);
  srv["token"] = server.token;
  j["server"] = std::move(srv);
  return j;
}

nlohmann::ordered_json InstallOutcome::to_json() const {
  nlohmann::ordered_json j;
  j["path"] = path;
  j["onPath"] = on_path;
  return j;
}

// A UUID's text has 36 characters, 4 of them hyphens, so two of them give 2 * 32 = 64.
std::string new_token() {
  std::string token;
  for (int i = 0; i < 2; ++i)
    for (const char c : uuid::v4())
      if (c != '-') token.push_back(c);
  return token;
}

Status ensure_token() {
  if (!config::load().mcp_server.token.empty()) return {};
  return save_config([](config::AppConfig& c) {
    // Tested again inside the change, since another caller may have saved a token after the load
    // above; replacing it would lock out clients set up with it.
    if (c.mcp_server.token.empty()) c.mcp_server.token = new_token();
  });
}

Status mcp_rotate_token() {
  return save_config([](config::AppConfig& c) { c.mcp_server.token = new_token(); });
}

Status mcp_set_access(config::CliAccess access) {
  if (!config::load().vault_path) return fail(AppError::not_found("no vault is open"));
  return save_config([access](config::AppConfig& c) {
    // Access is stored per vault path. The vault is read again from the settings being changed, as
    // it may have been switched or closed since the check above.
    if (c.vault_path) c.cli_access[*c.vault_path] = access;
  });
}

http::TokenSource token_source() {
  return [] { return endpoint_settings().mcp_server.token; };
}

http::VaultProvider provider() {
  return []() -> std::optional<vault_path::Target> {
    const auto settings = endpoint_settings();
    auto target = vault_path::resolve_with(settings.vault_path, std::nullopt, settings);
    // The reason for a failed resolve is dropped here; the endpoint answers such requests with its
    // own "open a vault" error.
    if (!target) return std::nullopt;
    return std::move(*target);
  };
}

Status mcp_server_start(McpServer& slot) {
  // Held for the whole start, so two starts cannot both bind.
  std::lock_guard lock(slot.mutex);
  // A second start is a success that leaves the running endpoint and its port alone.
  if (slot.handle) return {};
  VCHECK(ensure_token());
  const std::uint16_t port = config::load().mcp_server.port;
  auto handle = VTRY(http::start(port, token_source(), provider()));
  // The port bound can differ from the one asked for: with 4000 taken, start may settle on 4001.
  // That number is saved, so the next start asks for it first and clients' addresses keep working.
  const std::uint16_t bound = handle->port();
  // On failure the new handle is released here, which ends the endpoint.
  VCHECK(save_config([bound](config::AppConfig& c) {
    c.mcp_server.enabled = true;
    c.mcp_server.port = bound;
  }));
  slot.handle = std::move(handle);
  return {};
}

Status mcp_server_stop(McpServer& slot) {
  std::unique_ptr<http::ServerHandle> handle;
  {
    std::lock_guard lock(slot.mutex);
    // The move leaves the slot empty at once, so a second stop finds nothing to wait for and
    // status reports the endpoint as not running.
    handle = std::move(slot.handle);
  }
  // Waited for outside the lock, so a status request is not held up.
  if (handle) handle->stop();
  return save_config([](config::AppConfig& c) { c.mcp_server.enabled = false; });
}

void autostart(McpServer& slot) {
  const auto settings = config::load();
  if (!settings.mcp_server.enabled) return;
  if (!ensure_token()) return;
  auto handle = http::start(settings.mcp_server.port, token_source(), provider());
  // Nothing has been saved at this point, so the endpoint stays enabled in the settings and the
  // next launch tries again.
  if (!handle) return;
  const std::uint16_t bound = (*handle)->port();
  (void)save_config([bound](config::AppConfig& c) {
    c.mcp_server.enabled = true;
    c.mcp_server.port = bound;
  });
  std::lock_guard lock(slot.mutex);
  slot.handle = std::move(*handle);
}

Result<fs::path> link_path() {
  const char* home = home_folder();
  if (!home) return fail(AppError::other("home folder is not set"));
  return fs::path(home) / ".local" / "bin" / "vaskel";
}

// Reads a single link step, so a chain of links is not followed to its end. A missing path or an
// ordinary file makes read_symlink fail, which counts as "no" rather than as an error.
bool points_to(const fs::path& link, const fs::path& target) {
  std::error_code ec;
  const fs::path stored = fs::read_symlink(link, ec);
  return !ec && same_path(stored, target);
}

Result<McpStatus> mcp_status(McpServer& slot) {
  const auto settings = config::load();
  McpStatus s;
  // A vault without an entry in cli_access keeps the read-only default of McpStatus.
  s.vault_path = settings.vault_path;
  if (settings.vault_path)
    if (const auto it = settings.cli_access.find(*settings.vault_path); it != settings.cli_access.end())
      s.access = it->second;
  const auto dir = VTRY(paths::config_dir());
  if (settings.vault_path) s.sessions = presence::live_sessions(dir / "mcp-sessions", *settings.vault_path);
  const fs::path self = VTRY(program_path());
  s.executable = fileio::path_text(self);
  if (auto link = link_path(); link && points_to(*link, self)) s.installed_at = fileio::path_text(*link);
  {
    std::lock_guard lock(slot.mutex);
    if (slot.handle) {
      s.server.running = true;
      s.server.port = slot.handle->port();
      s.server.activity = slot.handle->activity();
    } else {
      // With nothing running, the pane shows the saved port, the one the next start will try
      // first.
      s.server.port = settings.mcp_server.port;
    }
  }
  s.server.token = settings.mcp_server.token;
  return s;
}

Result<InstallOutcome> mcp_install_cli() {
  const fs::path link = VTRY(link_path());
  const fs::path self = VTRY(program_path());
  std::error_code ec;
  fs::create_directories(link.parent_path(), ec);
  if (ec) return fail(AppError::io(ec));
  // symlink_status looks at the link itself, so a link whose target is gone is still seen and
  // replaced. A link gives way whatever it points to, while a real file or folder is kept and
  // reported.
  const auto status = fs::symlink_status(link, ec);
  if (fs::is_symlink(status)) {
    // A false result without an error means the link was already gone, which suits us as well.
    if (!fs::remove(link, ec) && ec) return fail(AppError::io(ec));
  } else if (fs::exists(status)) {
    return fail(AppError::invalid_input(
        fmt::format("{} already exists and isn't a link; remove it first", fileio::path_text(link))));
  }
  fs::create_symlink(self, link, ec);
  if (ec) return fail(AppError::io(ec));

  InstallOutcome out;
  out.path = fileio::path_text(link);
  if (const char* path = std::getenv("PATH")) {
    std::string_view rest(path);
    // Walks the entries between colons. For "/usr/bin:/home/a/.local/bin" the first colon is at 8,
    // so 9 characters are dropped and the second entry is compared; it has no colon, so the loop
    // ends after it.
    for (;;) {
      const auto colon = rest.find(':');
      if (same_path(fs::path(std::string(rest.substr(0, colon))), link.parent_path())) out.on_path = true;
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  return out;
}

Status mcp_uninstall_cli() {
  const fs::path link = VTRY(link_path());
  const fs::path self = VTRY(program_path());
  // A link to some other program, an ordinary file or no link at all is left as it is, and the
  // call still succeeds.
  if (!points_to(link, self)) return {};
  std::error_code ec;
  if (!fs::remove(link, ec) && ec) return fail(AppError::io(ec));
  return {};
}

std::vector<std::string> http_clients_recent(McpServer& slot) {
  const auto now = static_cast<std::uint64_t>(std::max<std::int64_t>(0, util::now_ms()));
  // The subtraction is unsigned, so a clock reading below the window must give 0: 600000 - 900000
  // would wrap to a huge number and hide all clients.
  const std::uint64_t since = now > kOnlineWindowMs ? now - kOnlineWindowMs : 0;
  std::lock_guard lock(slot.mutex);
  if (!slot.handle) return {};
  return slot.handle->clients_since(since);
}

Result<std::vector<std::string>> agents_online(const std::vector<std::string>& http_clients) {
  VCHECK(paths::config_dir());
  std::vector<std::string> names;
  for (const auto& s : sessions_of(config::load().vault_path))
    if (auto n = issues::claim_name(s.client); !n.empty()) names.push_back(std::move(n));
  for (const auto& c : http_clients)
    if (auto n = issues::claim_name(c); !n.empty()) names.push_back(std::move(n));
  // unique drops equal neighbours only, so the names must be sorted first. A client connected over
  // both stdio and HTTP then appears once.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace vaskel::agents::app_api
