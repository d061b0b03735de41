// Files the application itself has just written, by canonical path and
// modification time, so the vault watcher does not report our own saves back
// to the front end as outside changes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_map>

namespace vaskel {

class SelfWrites {
 public:
  // Never fails: a file whose time cannot be read is not recorded.
  void record(const std::filesystem::path& path);
  // True when the path (canonicalised the same way) was recorded with exactly
  // this modification time in nanoseconds.
  bool matches(const std::filesystem::path& path, std::int64_t mtime_ns) const;
  std::size_t size() const;

 private:
  static constexpr std::size_t kMaxEntries = 512;
  mutable std::mutex mu_;
  std::unordered_map<std::string, std::int64_t> entries_;
};

// A file's modification time in nanoseconds (links followed), or -1.
std::int64_t mtime_ns(const std::filesystem::path& path);

}  // namespace vaskel
