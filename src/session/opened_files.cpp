#include "session/opened_files.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/paths.hpp"
#include "session/external_notes.hpp"
#include "session/settings_window.hpp"

namespace vaskel::opened_files {

namespace fs = std::filesystem;

nlohmann::ordered_json to_json(const ExternalNote& note) {
  nlohmann::ordered_json j;
  j["path"] = note.path;
  j["title"] = note.title;
  return j;
}

nlohmann::ordered_json to_json(const std::vector<ExternalNote>& notes) {
  auto arr = nlohmann::ordered_json::array();
  for (const auto& n : notes) arr.push_back(to_json(n));
  return arr;
}

Result<ExternalNote> admit(AppState& state, const std::string& path) {
  return external_notes::authorize(nullptr, state, path);
}

void open_external(platform::Shell& shell, AppState& state, const std::vector<std::string>& paths) {
  std::vector<ExternalNote> admitted;
  for (const auto& p : paths)
    if (auto note = external_notes::authorize(&shell, state, p)) admitted.push_back(std::move(*note));
  if (admitted.empty()) return;
  auto payload = to_json(admitted);
  (void)state.queue_opened(std::move(admitted));
  shell.events().emit("open-markdown", payload, std::nullopt);
  if (auto* w = settings_window::windows_of(shell)) settings_window::raise(*w, "main", /*show_first=*/true);
}

void system_open(platform::Shell& shell, AppState& state, PendingLinks& links, const std::vector<std::string>& urls) {
  // Only a file URL is a file. A page on the web can hand the system a
  // vaskel: or https: URL that reads like a path, and opening it as a file
  // would put that file and its folder within the web views' reach.
  std::vector<std::string> deep, paths;
  for (const auto& u : urls) {
    const std::string scheme = paths::url_scheme(u);
    if (scheme == "file") {
      if (auto path = paths::file_url_to_path(u)) paths.push_back(std::move(*path));
    } else if (scheme == "vaskel") {
      deep.push_back(u);
    }
  }
  deep_link::receive(links, shell, deep);
  open_external(shell, state, paths);
}

}  // namespace vaskel::opened_files
