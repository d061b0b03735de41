// The desktop shell's updater: it asks the update server whether a newer
// version is out, downloads it with progress, checks its signature with the
// build's public key and installs it over the running program. One updater
// serves every window of the process, so one install runs at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "platform/http.hpp"
#include "updater/manifest.hpp"

namespace vaskel::updater {

struct Settings {
  // Scheme and host of the update server; updates are off without one.
  std::string host;
  // The Base64 text of the minisign public key file releases are signed for.
  std::string public_key;
  std::string current_version;
  std::string target = "linux";
  std::string arch;
  // The file an install replaces, resolved before anything replaced it.
  std::filesystem::path program;
  // Plain http to a loopback address, for tests' own servers; never set in
  // the shipped program, which speaks https alone.
  bool allow_loopback_http = false;
  std::chrono::milliseconds manifest_timeout{15'000};
  std::chrono::milliseconds connect_timeout{10'000};
  // A download that receives nothing for this long is given up.
  std::chrono::milliseconds stall_timeout{30'000};
  std::uint64_t max_download = std::uint64_t{512} << 20;
};

// What a check found, as the page holds it.
struct Offer {
  std::uint64_t rid = 0;
  std::string version;
  std::string current_version;
  std::optional<std::string> date;
  std::optional<std::string> body;
};

struct ProgressEvent {
  enum class Kind { started, progress, finished } kind;
  std::optional<std::uint64_t> content_length;  // started
  std::uint64_t chunk_length = 0;               // progress
};
using ProgressSink = std::function<void(const ProgressEvent&)>;

class Updater {
 public:
  Updater(Settings settings, platform::HttpClient& http);
  ~Updater();
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

  const Settings& settings() const { return settings_; }

  // None when the server has nothing newer than the running version for
  // this platform.
  Result<std::optional<Offer>> check();
  // Fetches the offer's update and checks its signature; progress goes to
  // `sink` as it arrives. Refused at once where the installation cannot be
  // replaced, so nothing is downloaded in vain.
  Status download(std::uint64_t rid, const ProgressSink& sink);
  // Puts a downloaded update in place. One at a time across windows; once
  // one is in place, no other follows it before a restart.
  Status install(std::uint64_t rid);
  // True once an update is in place (the restart then runs it).
  bool installed() const;

 private:
  struct Pending;
  Result<std::shared_ptr<Pending>> find(std::uint64_t rid);
  Status check_address(std::string_view url, std::string_view what) const;

  Settings settings_;
  platform::HttpClient& http_;
  std::mutex mu_;  // guards pending_ and next_rid_
  std::map<std::uint64_t, std::shared_ptr<Pending>> pending_;
  std::uint64_t next_rid_ = 1;
  mutable std::mutex install_mu_;
  bool installed_ = false;  // under install_mu_
};

// The program file this process runs, read once: the first call pins it,
// so that a restart after an install runs the file now at that path and
// not the replaced one the process still maps. Empty when unknown.
const std::filesystem::path& running_program();

// The build's own settings: its update server and key, its version, this
// platform, the running program.
Settings build_settings();

}  // namespace vaskel::updater
