// Platform stand-ins for the dev host and tests: events go to a sink,
// dialogs answer from a queue of scripted answers, the opener records.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/platform.hpp"

namespace vaskel::platform {

class RecordingEvents : public Events {
 public:
  using Sink = std::function<void(std::string_view, const nlohmann::ordered_json&, const std::optional<std::string>&)>;
  explicit RecordingEvents(Sink sink = {}) : sink_(std::move(sink)) {}
  void emit(std::string_view name, const nlohmann::ordered_json& payload,
            const std::optional<std::string>& window) override;

  struct Sent {
    std::string name;
    nlohmann::ordered_json payload;
    std::optional<std::string> window;
  };
  std::vector<Sent> sent() const;

 private:
  Sink sink_;
  mutable std::mutex mu_;
  std::vector<Sent> sent_;
};

// Each dialog takes the next queued answer: a string, an array of strings, or
// null for cancel. An empty queue answers cancel.
class ScriptedDialogs : public Dialogs {
 public:
  void queue(nlohmann::json answer);
  std::optional<std::string> pick_folder(const DialogOptions& options) override;
  std::optional<std::vector<std::string>> pick_files(const DialogOptions& options) override;
  std::optional<std::string> save_file(const DialogOptions& options) override;
  std::vector<DialogOptions> shown() const;

 private:
  nlohmann::json next(const DialogOptions& options);
  mutable std::mutex mu_;
  std::deque<nlohmann::json> answers_;
  std::vector<DialogOptions> shown_;
};

class RecordingOpener : public Opener {
 public:
  Status open_url(std::string_view url) override;
  Status open_path(const std::filesystem::path& path) override;
  Status reveal(const std::filesystem::path& path) override;

  struct Request {
    std::string what;  // "url", "path" or "reveal"
    std::string target;
  };
  std::vector<Request> requests() const;

 private:
  mutable std::mutex mu_;
  std::vector<Request> requests_;
};

class ScriptedShell : public Shell {
 public:
  explicit ScriptedShell(RecordingEvents::Sink sink = {}) : events_(std::move(sink)) {}
  Events& events() override { return events_; }
  Dialogs& dialogs() override { return dialogs_; }
  Opener& opener() override { return opener_; }
  RecordingEvents& recorded_events() { return events_; }
  const RecordingEvents& recorded_events() const { return events_; }
  const RecordingOpener& recording_opener() const { return opener_; }
  ScriptedDialogs& scripted_dialogs() { return dialogs_; }
  RecordingOpener& recording_opener() { return opener_; }

 private:
  RecordingEvents events_;
  ScriptedDialogs dialogs_;
  RecordingOpener opener_;
};

}  // namespace vaskel::platform
