// Showing a note or folder of the vault, or a file the application exported,
// in the file manager. Exports land outside the vault, so only the files the
// application wrote itself may be revealed that way.
#pragma once

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "platform/platform.hpp"
#include "session/app_state.hpp"

namespace vaskel {

// The most recent exports, oldest first; no two equal component by component.
class ExportedFiles {
 public:
  static constexpr std::size_t kLimit = 32;

  // An earlier equal entry goes; the path becomes the newest; only the
  // newest kLimit stay.
  void remember(const std::filesystem::path& path);
  bool contains(std::string_view path) const;

 private:
  mutable std::mutex mu_;
  std::vector<std::string> paths_;
};

}  // namespace vaskel

namespace vaskel::reveal {

// not_found (rel) when nothing exists there (links followed); a failure of
// the platform's request is other with its text.
Status reveal_entry(const AppState& state, platform::Opener& opener, std::string_view rel);

// invalid_path "not an exported file" unless the path is one of the
// remembered exports; not_found (the path) when it is gone since.
Status reveal_export(const ExportedFiles& files, platform::Opener& opener, std::string_view path);

// Called by the export code right after it wrote a file; nothing without
// the list.
void remember_export(ExportedFiles* files, const std::filesystem::path& path);

}  // namespace vaskel::reveal
