// Presence files: each `vaskel mcp` process announces itself with
// mcp-sessions/<pid>.json in the configuration folder, so that the desktop
// application, which shares no socket with it, can show which agents are
// connected to which vault. A killed process cannot remove its own file; the
// application's listing removes the files of processes that are gone.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vaskel::agents::presence {

namespace fs = std::filesystem;

// The record of one stdio MCP process. JSON {"pid", "vault", "client",
// "startedMs"} in this order.
struct Session {
  std::uint32_t pid = 0;
  std::string vault;   // the path text the process serves, as resolved
  std::string client;  // the MCP client's name; empty until "initialize"
  std::uint64_t started_ms = 0;
  bool operator==(const Session&) const = default;
};

nlohmann::ordered_json to_json(const Session& s);
// All four members with their types, other members ignored; none otherwise.
std::optional<Session> parse_session(std::string_view text);

// The presence of this process for the length of its serving. Destroying it
// removes the file.
class Presence {
 public:
  // Creates the folder and writes the file (a write failure is ignored);
  // none when the folder cannot be made, and serving goes on without one.
  static std::unique_ptr<Presence> start(const fs::path& folder, std::string_view vault);
  ~Presence();
  Presence(const Presence&) = delete;
  Presence& operator=(const Presence&) = delete;

  // Writes the record as the whole file; failures are ignored.
  void write();
  // Stores the client's name and writes the file.
  void set_client(std::string_view name);

  const fs::path& path() const { return path_; }
  Session session() const;

 private:
  Presence(fs::path path, Session session) : path_(std::move(path)), session_(std::move(session)) {}
  fs::path path_;
  mutable std::mutex mutex_;
  Session session_;  // guarded by mutex_
};

// True when a process with this id exists and may be signalled by us.
bool alive(std::uint32_t pid);

// The records of live processes serving exactly this vault text, oldest
// first. Files of dead processes are removed whatever vault they name;
// files that cannot be read or parsed are skipped and left alone.
std::vector<Session> live_sessions(const fs::path& folder, std::string_view vault);

}  // namespace vaskel::agents::presence
