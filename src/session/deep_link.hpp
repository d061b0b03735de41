// vaskel:// links: queued as they arrive until the front end takes them,
// resolved against the open vault into what to show (or why not), and built
// for the command line and the agents.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.hpp"
#include "session/app_state.hpp"

namespace vaskel {

namespace platform {
class Shell;
}

// The received link strings the front end has not taken yet.
class PendingLinks {
 public:
  void append(const std::vector<std::string>& links);
  std::vector<std::string> take();

 private:
  std::mutex mu_;
  std::vector<std::string> links_;
};

namespace deep_link {

struct Link {
  enum class Kind { note, folder, search, invalid } kind = Kind::invalid;
  std::string rel;                  // note, folder
  std::optional<std::string> text;  // note: the text to reveal
  std::string query;                // search
  std::string reason;               // invalid

  static Link invalid(std::string why) {
    Link l;
    l.reason = std::move(why);
    return l;
  }
  bool operator==(const Link&) const = default;
  nlohmann::ordered_json to_json() const;
};

// Keeps the strings that are vaskel: links, queues them and tells the
// windows; raising the main window is left to the shell's `on_received`.
void receive(PendingLinks& pending, platform::Shell& shell, const std::vector<std::string>& urls);

// Drains the queue and resolves every link against the open vault.
std::vector<Link> take_open_links(const AppState& state, PendingLinks& pending);

// One link; never fails (an unusable link is a Link of kind invalid).
Link resolve(const std::optional<std::filesystem::path>& root, std::string_view url);

// A note link: its line and heading as given in the link (not trimmed).
Link note(const std::filesystem::path& root, std::string_view rel, const std::optional<std::string>& line,
          const std::optional<std::string>& heading);

// vaskel://open?note=REL[&line=N], form-encoded.
std::string note_url(std::string_view rel, std::optional<std::uint64_t> line);

// Asks the system to open the URL (a child process with an argument vector,
// never a shell); "could not open the link" when it exits unsuccessfully.
Status launch(const std::string& url);

}  // namespace deep_link
}  // namespace vaskel
