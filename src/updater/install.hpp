// Putting a verified update in place of the running program: each file is
// written beside the one it replaces, flushed and renamed over it, keeping
// the old file's mode, so that a crash leaves either the old program or the
// new one, never a part of one. An installation that a package manager
// owns, or whose folder this user cannot write, is never touched: it says
// why instead.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "updater/archive.hpp"

namespace vaskel::updater {

struct InstallTarget {
  std::filesystem::path program;
  // The desktop module the program loads, when it has one: beside it, or
  // in ../lib/vaskel/ as a system-wide installation lays it out.
  std::optional<std::filesystem::path> module;
};

// The installation of the program at `program` (a resolved path).
InstallTarget target_of(const std::filesystem::path& program);

// Why this installation cannot replace itself, as the user reads it; none
// when it can.
std::optional<std::string> install_refusal(const InstallTarget& target);

// Replaces the program and its module with the update's. Refused as
// install_refusal refuses, and when the installation has a module and the
// update brings none. The module goes first and comes back when the
// program then cannot be replaced, so the pair always matches.
Status install_files(const InstallTarget& target, const UpdateFiles& files);

}  // namespace vaskel::updater
