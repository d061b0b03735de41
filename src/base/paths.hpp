// Where the application keeps its per-user files: config.json, the crash
// guard, usage tallies and presence files all live in one folder, and the
// command line finds the same one.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace vaskel::paths {

// HOME (else USERPROFILE; an empty HOME counts as set) joined with
// "Library/Application Support/app.vaskel", on Linux too. The folder is
// created with its missing parents, all mode 0700, and an existing folder is
// narrowed to 0700. Errors: neither variable set (other); the folder cannot
// be made or is not a folder (io).
Result<std::filesystem::path> config_dir();

// Where that folder is, without making it; none without a home folder.
std::optional<std::filesystem::path> config_location();

// True when `path` is `root` or below it, compared component by component on
// the paths as given.
bool is_within(const std::filesystem::path& root, const std::filesystem::path& path);

// Component-wise form of a path for comparison: repeated separators, a
// trailing separator and "." components vanish; ".." and case stay.
std::string normalize_components(const std::string& path);

// The scheme of a URL, lower-cased; empty when it has none.
std::string url_scheme(std::string_view url);

// A URL the system asked us to open, read as a file URL: it must have an
// absolute path and either no host or "localhost"; its segments are
// percent-decoded and joined. The scheme is not checked. None for anything
// else (a deep link, whose host is its action word).
std::optional<std::string> file_url_to_path(std::string_view url);

}  // namespace vaskel::paths
