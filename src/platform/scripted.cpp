/*
 * Answers dialog calls from a queue and keeps copies of the events, dialog options and open
 * requests it is given, for later inspection. Each class guards its lists with a mutex of its own,
 * and the accessors return copies made under that lock. An answer has to be queued before the
 * dialog call that takes it, since a call never waits for one.
 */
#include "platform/scripted.hpp"

namespace vaskel::platform {

void RecordingEvents::emit(std::string_view name, const nlohmann::ordered_json& payload,
                           const std::optional<std::string>& window) {
  {
    std::lock_guard lock(mu_);
    sent_.push_back(Sent{std::string(name), payload, window});
  }
  // The sink runs after the lock is released, so it may call sent() or emit() itself without
  // blocking on mu_, which is not recursive. The event is already recorded by then.
  if (sink_) sink_(name, payload, window);
}

std::vector<RecordingEvents::Sent> RecordingEvents::sent() const {
  std::lock_guard lock(mu_);
  return sent_;
}

void ScriptedDialogs::queue(nlohmann::json answer) {
  std::lock_guard lock(mu_);
  answers_.push_back(std::move(answer));
}

nlohmann::json ScriptedDialogs::next(const DialogOptions& options) {
  std::lock_guard lock(mu_);
  shown_.push_back(options);
  // The options are recorded even when no answer is left.
  if (answers_.empty()) return nullptr;
  auto a = std::move(answers_.front());
  answers_.pop_front();
  return a;
}

std::optional<std::string> ScriptedDialogs::pick_folder(const DialogOptions& options) {
  auto a = next(options);
  if (a.is_string()) return a.get<std::string>();
  // Only the first element counts: an array of "/a" and "/b" gives "/a".
  if (a.is_array() && !a.empty() && a[0].is_string()) return a[0].get<std::string>();
  return std::nullopt;
}

std::optional<std::vector<std::string>> ScriptedDialogs::pick_files(const DialogOptions& options) {
  auto a = next(options);
  if (a.is_string()) return std::vector<std::string>{a.get<std::string>()};
  if (a.is_array()) {
    // Elements that are not strings are dropped, so an empty array gives an empty list, not a
    // cancel.
    std::vector<std::string> out;
    for (const auto& e : a)
      if (e.is_string()) out.push_back(e.get<std::string>());
    return out;
  }
  return std::nullopt;
}

std::optional<std::string> ScriptedDialogs::save_file(const DialogOptions& options) { return pick_folder(options); }

std::vector<DialogOptions> ScriptedDialogs::shown() const {
  std::lock_guard lock(mu_);
  return shown_;
}

Status RecordingOpener::open_url(std::string_view url) {
  std::lock_guard lock(mu_);
  requests_.push_back({"url", std::string(url)});
  return {};
}

Status RecordingOpener::open_path(const std::filesystem::path& path) {
  std::lock_guard lock(mu_);
  requests_.push_back({"path", path.string()});
  return {};
}

Status RecordingOpener::reveal(const std::filesystem::path& path) {
  std::lock_guard lock(mu_);
  requests_.push_back({"reveal", path.string()});
  return {};
}

std::vector<RecordingOpener::Request> RecordingOpener::requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

}  // namespace vaskel::platform
