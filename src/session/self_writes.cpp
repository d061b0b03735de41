/*
 * Remembers how a file looked right after a save and later tells whether it still looks so.
 * Recording and asking use the same key, so a file reached through a link finds its entry.
 */
#include "session/self_writes.hpp"

#include <sys/stat.h>

namespace vaskel {

namespace watcher {

std::optional<Stamp> stamp(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  Stamp s;
  s.size = static_cast<std::uint64_t>(st.st_size);
  s.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  return s;
}

std::filesystem::path key(const std::filesystem::path& path) {
  std::error_code ec;
  auto c = std::filesystem::canonical(path, ec);
  return ec ? path : c;
}

}  // namespace watcher

void SelfWrites::record(const std::filesystem::path& path) {
  // The file must already be in its final state here, as a later change makes the stamps differ.
  const auto s = watcher::stamp(path);
  if (!s) return;
  auto k = watcher::key(path).string();
  std::lock_guard lock(mu_);
  // Tested before the insert, so the map can reach 513 entries; the next record empties it, and
  // earlier saves then no longer count as our own.
  if (entries_.size() > kMaxEntries) entries_.clear();
  entries_[std::move(k)] = *s;
}

bool SelfWrites::is_self_write(const std::filesystem::path& path) const {
  const auto k = watcher::key(path).string();
  std::lock_guard lock(mu_);
  auto it = entries_.find(k);
  if (it == entries_.end()) return false;
  const auto now = watcher::stamp(path);
  return now && *now == it->second;
}

std::size_t SelfWrites::size() const {
  std::lock_guard lock(mu_);
  return entries_.size();
}

}  // namespace vaskel
