// What the core asks of the platform. The desktop build supplies GTK-backed
// implementations; the dev host and tests supply recording or scripted ones.
// No core module includes a GTK or WebKit header.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.hpp"

namespace vaskel::platform {

// Back-end events to the front end's windows.
class Events {
 public:
  virtual ~Events() = default;
  // window none: every window.
  virtual void emit(std::string_view name, const nlohmann::ordered_json& payload,
                    const std::optional<std::string>& window) = 0;
};

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};

struct DialogOptions {
  std::string title;
  std::optional<std::string> start_dir;
  std::optional<std::string> default_name;
  std::vector<FileFilter> filters;
};

// Native dialogs; each call blocks until the user answers (none = cancel).
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual std::optional<std::string> pick_folder(const DialogOptions& options) = 0;
  virtual std::optional<std::vector<std::string>> pick_files(const DialogOptions& options) = 0;
  virtual std::optional<std::string> save_file(const DialogOptions& options) = 0;
};

// Opening with the default application and revealing in the file manager.
class Opener {
 public:
  virtual ~Opener() = default;
  virtual Status open_url(std::string_view url) = 0;
  virtual Status open_path(const std::filesystem::path& path) = 0;
  virtual Status reveal(const std::filesystem::path& path) = 0;
};

class HttpClient;

// The application handle as commands see it.
class Shell {
 public:
  virtual ~Shell() = default;
  virtual Events& events() = 0;
  virtual Dialogs& dialogs() = 0;
  virtual Opener& opener() = 0;
  // Downloads; libcurl unless a shell supplies another client.
  virtual HttpClient& http();
};

// A shell whose web views load files over the `asset` scheme. Vault
// activation finds it on the shell it was given and allows the vault's image
// folder; a shell without web views (the dev host) has none.
class AssetAccess {
 public:
  virtual ~AssetAccess() = default;
  // `within`: empty, or a folder that `folder` must stay inside, links
  // resolved, for its files to be served (AssetScope::allow).
  virtual void allow_assets(const std::filesystem::path& folder, const std::filesystem::path& within) = 0;
};

inline AssetAccess* asset_access_of(Shell& shell) { return dynamic_cast<AssetAccess*>(&shell); }

}  // namespace vaskel::platform
