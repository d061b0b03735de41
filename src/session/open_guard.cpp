/*
 * Keeps the keys of notes being opened in a small JSON file and hands back whatever an earlier run
 * left there. Writing and deleting share one mutex and the `closed` flag.
 */
#include "session/open_guard.hpp"

#include <cerrno>
#include <mutex>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "base/fileio.hpp"

namespace vaskel::open_guard {

namespace {

// Writes and the exit's deletion one at a time; none after the exit.
std::mutex guard_mu;
bool closed = false;

Status remove_file(const std::filesystem::path& folder) {
  const auto file = folder / kFileName;
  // A missing file counts as success, so clearing twice is harmless.
  if (::unlink(file.c_str()) != 0 && errno != ENOENT) return fail(AppError::io_errno(errno));
  return {};
}

}  // namespace

Status clear(const std::filesystem::path& folder) {
  std::lock_guard lock(guard_mu);
  return remove_file(folder);
}

void close(const std::filesystem::path& folder) {
  std::lock_guard lock(guard_mu);
  // Set under the lock that set_opening also holds: a write either ends before this deletion or
  // sees the flag and is dropped.
  closed = true;
  (void)remove_file(folder);
}

Status set_opening(const std::filesystem::path& folder, const std::vector<std::string>& keys) {
  std::lock_guard lock(guard_mu);
  if (closed) return {};
  if (keys.empty()) return remove_file(folder);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return fail(AppError::io(ec));
  // With `replace`, invalid UTF-8 in a key becomes U+FFFD instead of making dump throw.
  const std::string text = nlohmann::json(keys).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return fileio::replace_file(folder / kFileName, text, {.mode = 0600, .follow_link = false});
}

// Reads without the lock, so call it before this run's first set_opening, whose list it would
// otherwise take and delete.
std::vector<std::string> take_crashed(const std::filesystem::path& folder) {
  std::vector<std::string> out;
  if (auto text = fileio::read_text(folder / kFileName)) {
    try {
      auto j = nlohmann::json::parse(*text);
      if (j.is_array()) {
        // One wrong element rejects the whole list: ["a", 1] gives nothing, not "a".
        bool all_strings = true;
        for (const auto& e : j) all_strings = all_strings && e.is_string();
        if (all_strings)
          for (const auto& e : j) out.push_back(e.get<std::string>());
      }
    } catch (const std::exception&) {
    }
  }
  (void)clear(folder);
  return out;
}

}  // namespace vaskel::open_guard
