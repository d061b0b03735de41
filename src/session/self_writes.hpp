// Files the application itself has just written, by key (canonical path) and
// stamp (size and modification time), so the vault watcher does not report
// our own saves back to the front end as outside changes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace vaskel {

// What a file looks like: its size and modification time (none when the
// platform gives no time). Links followed.
struct Stamp {
  std::uint64_t size = 0;
  std::optional<std::int64_t> mtime_ns;
  bool operator==(const Stamp&) const = default;
};

namespace watcher {
// A file's stamp; none when its metadata cannot be read.
std::optional<Stamp> stamp(const std::filesystem::path& path);
// The canonical form of a path, or the path unchanged when it has none.
std::filesystem::path key(const std::filesystem::path& path);
}  // namespace watcher

class SelfWrites {
 public:
  // Never fails: a file that cannot be stamped is not recorded.
  void record(const std::filesystem::path& path);
  // True when the path was recorded and still has exactly the recorded stamp.
  bool is_self_write(const std::filesystem::path& path) const;
  std::size_t size() const;

 private:
  static constexpr std::size_t kMaxEntries = 512;
  mutable std::mutex mu_;
  std::unordered_map<std::string, Stamp> entries_;
};

}  // namespace vaskel
