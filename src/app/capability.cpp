/*
 * Decides whether a web view's call to one of the shell's commands goes through. A call passes
 * only when three tests agree: its full name is in a fixed table, its window is on a short list,
 * and the page is local. The tables are compile-time constants and nothing here changes at run
 * time, so the answers depend on the arguments alone and the functions can be called from several
 * threads without a lock.
 */
#include "app/capability.hpp"

#include <algorithm>
#include <array>

#include <fmt/core.h>

namespace vaskel::app {

namespace {

// The array size must match the entries. One entry too many does not compile, but one too few
// leaves an empty name at the end, and is_granted("") would then be true. Being listed is only
// permission: "shell:menu.new" passes here, yet run_shell_command has no branch for it and answers
// that it is not available.
constexpr std::array<std::string_view, 107> kGranted{
    // application information (8)
    "shell:app.name",
    "shell:app.version",
    "shell:app.identifier",
    "shell:app.bundle_type",
    "shell:app.shell_version",
    "shell:app.supports_multiple_windows",
    "shell:app.register_listener",
    "shell:app.remove_listener",
    // dialogs (5)
    "shell:dialog.ask",
    "shell:dialog.confirm",
    "shell:dialog.message",
    "shell:dialog.open",
    "shell:dialog.save",
    // events (4)
    "shell:event.emit",
    "shell:event.emit_to",
    "shell:event.listen",
    "shell:event.unlisten",
    // images (5)
    "shell:image.from_bytes",
    "shell:image.from_path",
    "shell:image.new",
    "shell:image.rgba",
    "shell:image.size",
    // menus (22)
    "shell:menu.new",
    "shell:menu.append",
    "shell:menu.prepend",
    "shell:menu.insert",
    "shell:menu.remove",
    "shell:menu.remove_at",
    "shell:menu.items",
    "shell:menu.get",
    "shell:menu.popup",
    "shell:menu.create_default",
    "shell:menu.set_as_app_menu",
    "shell:menu.set_as_window_menu",
    "shell:menu.set_as_windows_menu",
    "shell:menu.set_as_help_menu",
    "shell:menu.text",
    "shell:menu.set_text",
    "shell:menu.is_enabled",
    "shell:menu.set_enabled",
    "shell:menu.set_accelerator",
    "shell:menu.is_checked",
    "shell:menu.set_checked",
    "shell:menu.set_icon",
    // opener (2)
    "shell:opener.open_url",
    "shell:opener.reveal_item_in_dir",
    // paths (8)
    "shell:path.basename",
    "shell:path.dirname",
    "shell:path.extname",
    "shell:path.is_absolute",
    "shell:path.join",
    "shell:path.normalize",
    "shell:path.resolve",
    "shell:path.resolve_directory",
    // process (2)
    "shell:process.exit",
    "shell:process.restart",
    // resources (1)
    "shell:resources.close",
    // tray (12)
    "shell:tray.new",
    "shell:tray.get_by_id",
    "shell:tray.remove_by_id",
    "shell:tray.set_icon",
    "shell:tray.set_menu",
    "shell:tray.set_tooltip",
    "shell:tray.set_title",
    "shell:tray.set_visible",
    "shell:tray.set_temp_dir_path",
    "shell:tray.set_icon_as_template",
    "shell:tray.set_show_menu_on_left_click",
    "shell:tray.get_icon",
    // updater (4)
    "shell:updater.check",
    "shell:updater.download",
    "shell:updater.install",
    "shell:updater.download_and_install",
    // web views (4)
    "shell:webview.get_all",
    "shell:webview.position",
    "shell:webview.size",
    "shell:webview.toggle_devtools",
    // windows: 27 queries and 3 actions (30)
    "shell:window.get_all",
    "shell:window.scale_factor",
    "shell:window.inner_position",
    "shell:window.outer_position",
    "shell:window.inner_size",
    "shell:window.outer_size",
    "shell:window.is_fullscreen",
    "shell:window.is_minimized",
    "shell:window.is_maximized",
    "shell:window.is_focused",
    "shell:window.is_decorated",
    "shell:window.is_resizable",
    "shell:window.is_maximizable",
    "shell:window.is_minimizable",
    "shell:window.is_closable",
    "shell:window.is_visible",
    "shell:window.is_enabled",
    "shell:window.title",
    "shell:window.current_monitor",
    "shell:window.primary_monitor",
    "shell:window.monitor_from_point",
    "shell:window.available_monitors",
    "shell:window.cursor_position",
    "shell:window.theme",
    "shell:window.is_always_on_top",
    "shell:window.activity_name",
    "shell:window.scene_identifier",
    "shell:window.start_dragging",
    "shell:window.internal_toggle_maximize",
    "shell:window.set_theme",
};

// Window labels, compared exactly. A new window gets no shell command until its label is added
// here and the size raised.
constexpr std::array<std::string_view, 3> kWindows{"main", "settings", "print"};

}  // namespace

// Looks at the prefix alone, case-sensitively, and says nothing about permission: "shell:no.such"
// is a shell command here but is not granted.
bool is_shell_command(std::string_view name) { return name.starts_with(kShellPrefix); }

// The span views a constant with static storage, so callers may keep it for the whole run.
std::span<const std::string_view> granted_shell_commands() { return kGranted; }

// Compares whole names, prefix included, so "app.name" does not match "shell:app.name". The scan
// is linear, so the table needs no sorting.
bool is_granted(std::string_view name) { return std::ranges::find(kGranted, name) != kGranted.end(); }

// An empty result means the call is allowed; a string means it is refused. All three causes give
// the same text, so "shell:app.name" from a page that is not local on "main" reads as not allowed
// on window "main".
std::optional<std::string> refuse_shell_call(std::string_view name, std::string_view window, bool local_page) {
  const bool window_holds = std::ranges::find(kWindows, window) != kWindows.end();
  if (is_granted(name) && window_holds && local_page) return std::nullopt;
  return fmt::format("{} not allowed on window \"{}\": the application's capability does not grant it", name, window);
}

}  // namespace vaskel::app
