// Where the application keeps its per-user files: config.json, the crash
// guard, usage tallies and presence files all live in one folder, and the
// command line finds the same one.
#pragma once

#include <filesystem>

#include "base/error.hpp"

namespace vaskel::paths {

// HOME (else USERPROFILE; an empty HOME counts as set) joined with
// "Library/Application Support/app.vaskel", on Linux too. The folder is
// created with its missing parents, all mode 0700, and an existing folder is
// narrowed to 0700. Errors: neither variable set (other); the folder cannot
// be made or is not a folder (io).
Result<std::filesystem::path> config_dir();

}  // namespace vaskel::paths
