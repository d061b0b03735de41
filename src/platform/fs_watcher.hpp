// A recursive file-system watcher over inotify: every folder below the root
// gets a watch, new folders get theirs as they appear, and each batch of
// kernel events is handed over as the list of paths it names.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "base/error.hpp"

namespace vaskel::platform {

class FsWatcher {
 public:
  using Handler = std::function<void(std::vector<std::filesystem::path>)>;

  // Starts watching `root` recursively; the handler runs on the watcher's own
  // thread. Fails when inotify cannot be set up or the root cannot be watched.
  static Result<std::unique_ptr<FsWatcher>> start(const std::filesystem::path& root, Handler handler);
  // Stops the event stream and joins the thread.
  ~FsWatcher();

  FsWatcher(const FsWatcher&) = delete;
  FsWatcher& operator=(const FsWatcher&) = delete;

  struct Impl;

 private:
  explicit FsWatcher(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vaskel::platform
