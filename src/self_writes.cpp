/*
 * Remembers the modification time each file had when it was recorded, so a later time can be
 * compared with it; a further write that changes the time no longer matches.
 */
#include "self_writes.hpp"

#include <sys/stat.h>

namespace vaskel {

namespace {
std::string canonical_or_given(const std::filesystem::path& path) {
  std::error_code ec;
  auto c = std::filesystem::canonical(path, ec);
  return ec ? path.string() : c.string();
}
}  // namespace

std::int64_t mtime_ns(const std::filesystem::path& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

void SelfWrites::record(const std::filesystem::path& path) {
  const auto t = mtime_ns(path);
  if (t < 0) return;
  auto key = canonical_or_given(path);
  std::lock_guard lock(mu_);
  // Tested before the insert, so the map can reach 513 entries and then restarts with one. A
  // forgotten entry only makes `matches` answer false.
  if (entries_.size() > kMaxEntries) entries_.clear();
  entries_[std::move(key)] = t;
}

bool SelfWrites::matches(const std::filesystem::path& path, std::int64_t t) const {
  auto key = canonical_or_given(path);
  std::lock_guard lock(mu_);
  auto it = entries_.find(key);
  return it != entries_.end() && it->second == t;
}

std::size_t SelfWrites::size() const {
  std::lock_guard lock(mu_);
  return entries_.size();
}

}  // namespace vaskel
