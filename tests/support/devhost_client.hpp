// Answers keep the key order the dev host printed, so tests can check it.
// Drives a real `vaskel-devhost run` child: one JSON request line in, the
// lines it prints (events, then the answer) out.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/tempdir.hpp"

namespace vaskel::testing {

class DevHost {
 public:
  // Starts the dev host, with --vault when given, with extra environment
  // entries ("NAME=value") added to the current environment.
  explicit DevHost(std::optional<std::filesystem::path> vault = std::nullopt, std::vector<std::string> env = {});
  ~DevHost();
  DevHost(const DevHost&) = delete;
  DevHost& operator=(const DevHost&) = delete;

  // Sends a command and returns its answer line ({"ok":..., ...}); event
  // lines printed before it are kept in events().
  nlohmann::ordered_json call(const std::string& command,
                              const nlohmann::ordered_json& args = nlohmann::ordered_json::object(),
                              const std::optional<std::string>& window = std::nullopt);
  // Sends a raw line (a dialog answer, a malformed request).
  void send(const std::string& line);
  // Reads the next line the dev host prints that is not an event.
  nlohmann::ordered_json next_answer();
  const std::vector<nlohmann::ordered_json>& events() const { return events_; }
  // Waits up to `seconds` for an event of that name (already received ones
  // count); true when it came.
  bool wait_event(const std::string& name, double seconds);
  // Forgets the events received so far.
  void clear_events() { events_.clear(); }
  // Closes stdin and waits; returns the exit status.
  int finish();

 private:
  std::optional<std::string> read_line(int timeout_ms = 60'000);
  int pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string buf_;
  std::vector<nlohmann::ordered_json> events_;
  std::vector<nlohmann::ordered_json> buf_answers_;
};

// A home folder of its own and a vault for one dev host: env() points the
// child's HOME at the folder, so that its settings never touch the real ones.
struct DevHostEnv {
  TempDir home;
  TempVault vault;
  std::vector<std::string> env() const { return {"HOME=" + home.path().string()}; }
};

}  // namespace vaskel::testing
