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
  deep_link::receive(links, shell, urls);
  std::vector<std::string> paths;
  for (const auto& u : urls)
    if (auto path = paths::file_url_to_path(u)) paths.push_back(std::move(*path));
  open_external(shell, state, paths);
}

}  // namespace vaskel::opened_files
