// The shell's own commands as the web views call them through the bridge,
// after the capability check: events between windows, the opener, window
// dragging, the updater, exit and restart. The desktop shell and the dev
// host each supply a host.
#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/dispatcher.hpp"
#include "platform/platform.hpp"
#include "updater/updater.hpp"

namespace vaskel::app {

class ShellHost {
 public:
  virtual ~ShellHost() = default;
  virtual platform::Events& events() = 0;
  virtual platform::Opener& opener() = 0;
  // "start_dragging", "internal_toggle_maximize" or "set_theme" (with the
  // payload) on the calling window.
  virtual commands::Answer window_action(std::string_view window, std::string_view action,
                                         const nlohmann::json& args) = 0;
  virtual commands::Answer exit(int code) = 0;
  virtual commands::Answer restart() = 0;
  // The process's one updater; none where the shell has no updates.
  virtual updater::Updater* updater() { return nullptr; }
};

// The event that carries an update's download progress to the window that
// asked for the download: {"rid", "event": "Started" | "Progress" |
// "Finished", "data": {"contentLength"} | {"chunkLength"} | {}}.
inline constexpr std::string_view kUpdateProgressEvent = "vaskel-update-progress";

// Runs one shell command from a web view of `window`. Refusals and failures
// are plain strings, as the shell's own errors are.
commands::Answer run_shell_command(ShellHost& host, std::string_view name, const std::optional<nlohmann::json>& payload,
                                   std::string_view window, bool local_page);

}  // namespace vaskel::app
