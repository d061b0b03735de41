/*
 * Gives the settings window its starting values and brings windows to the front. Window requests
 * go through the Windows interface, which windows_of finds if the shell has it. Without it
 * open_settings_window fails, while show_in_main still sends its event.
 */
#include "session/settings_window.hpp"

#include "settings/config.hpp"

namespace vaskel::settings_window {

const WindowSpec& settings_spec() {
  static const WindowSpec spec{
      .label = "settings",
      .page = "index.html",
      .title = "Settings",
      .width = 920,
      .height = 660,
      .min_width = 640,
      .min_height = 460,
      .centered = true,
      .resizable = true,
      .overlay_title_bar = true,
  };
  return spec;
}

// Null when the shell does not implement Windows, so each caller has to test it; the pointer
// refers to the shell itself and owns nothing.
Windows* windows_of(platform::Shell& shell) { return dynamic_cast<Windows*>(&shell); }

void raise(Windows& w, std::string_view label, bool show_first) {
  if (!w.exists(label)) return;
  if (show_first) {
    (void)w.show(label);
    (void)w.unminimize(label);
  } else {
    (void)w.unminimize(label);
    (void)w.show(label);
  }
  (void)w.focus(label);
}

namespace {

// The last named component, trailing separators ignored; none for "/" or "..".
std::optional<std::string> last_component(const std::filesystem::path& p) {
  // A path ending in a separator has an empty filename: "/home/a/Notes/" must be trimmed to give
  // "Notes". A lone "/" is kept and refused below.
  std::string s = p.string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  auto name = std::filesystem::path(s).filename().string();
  if (name.empty() || name == "/" || name == "..") return std::nullopt;
  return name;
}

}  // namespace

nlohmann::ordered_json get_settings(const AppState& state) {
  // Loaded once, so all values in the snapshot come from the same reading.
  const config::AppConfig c = config::load();
  nlohmann::ordered_json j;
  j["theme"] = config::word(c.theme);
  j["lightPalette"] = config::word(c.light_palette);
  j["darkPalette"] = config::word(c.dark_palette);
  j["language"] = config::word(c.language);
  j["outlineSound"] = c.outline_sound;
  j["cursorAnimation"] = c.cursor_animation;
  nlohmann::ordered_json upload;
  config::to_json(upload, c.image_upload);
  j["imageUpload"] = std::move(upload);
  auto root = state.root();
  if (root) {
    j["vaultPath"] = root->string();
    auto name = last_component(*root);
    // The name can be null with a vault open: a root of "/" has a path but no last component.
    j["vaultName"] = name ? nlohmann::ordered_json(*name) : nlohmann::ordered_json(nullptr);
  } else {
    j["vaultPath"] = nullptr;
    j["vaultName"] = nullptr;
  }
  return j;
}

Status show_in_main(platform::Shell& shell, std::string_view what) {
  // Checked first, so an unknown word neither raises the main window nor sends an event.
  if (what != "whatsNew" && what != "import")
    return fail(AppError::invalid_input("unknown dialog: " + std::string(what)));
  if (auto* w = windows_of(shell)) raise(*w, "main");
  shell.events().emit("vaskel-show", nlohmann::ordered_json(std::string(what)), std::string("main"));
  return {};
}

Status open_settings_window(platform::Shell& shell) {
  auto* w = windows_of(shell);
  if (!w) return fail(AppError::other("failed to open settings window: this shell has no windows"));
  // An existing window is raised instead of creating a second one under the same label.
  if (w->exists(settings_spec().label)) {
    raise(*w, settings_spec().label);
    return {};
  }
  if (auto made = w->create(settings_spec()); !made)
    return fail(AppError::other("failed to open settings window: " + made.error().message()));
  return {};
}

}  // namespace vaskel::settings_window
