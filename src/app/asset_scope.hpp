// The folders whose files the web views may load over the `asset` scheme
// (the open vault's images). The scope only grows while the program runs. A
// request is served only when its canonical path, links resolved, lies
// inside the canonical form of an allowed folder, component by component; a
// ".." anywhere, or a link that leads out, is refused.
#pragma once

#include <filesystem>
#include <shared_mutex>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "platform/platform.hpp"

namespace vaskel::app {

namespace fs = std::filesystem;

// The regular file that the relative request path names under `root`: no
// ".." component, links resolved, still inside `root` once canonical.
// invalid_path for a refused path, not_found when nothing is there.
Result<fs::path> resolve_inside(const fs::path& root, std::string_view relative);

class AssetScope {
 public:
  // `within`, when given: the folder is served only while its real path lies
  // inside the real path of `within` (the vault's image store, inside the
  // vault, even once it is replaced by a link that leads out).
  void allow(const fs::path& folder, const fs::path& within = {});
  // The file for the percent-encoded absolute path of an `asset` URL.
  Result<fs::path> resolve(std::string_view url_path) const;
  std::vector<fs::path> folders() const;

 private:
  struct Allowed {
    fs::path folder;
    fs::path within;
  };
  std::vector<Allowed> allowed() const;

  mutable std::shared_mutex mu_;
  std::vector<Allowed> folders_;
};

}  // namespace vaskel::app
