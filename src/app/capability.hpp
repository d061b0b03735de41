// The one capability of the application: which of the shell's own commands
// the web views of `main`, `settings` and `print` may call. Shell commands
// are named "shell:<service>.<command>"; the application's own commands are
// not subject to it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vaskel::app {

inline constexpr std::string_view kShellPrefix = "shell:";

bool is_shell_command(std::string_view name);

// Every granted shell command, prefix included (107).
std::span<const std::string_view> granted_shell_commands();

bool is_granted(std::string_view name);

// The refusal of a shell command called from that window, or none when the
// capability allows the call. Only local pages of the three windows hold it.
std::optional<std::string> refuse_shell_call(std::string_view name, std::string_view window, bool local_page);

}  // namespace vaskel::app
