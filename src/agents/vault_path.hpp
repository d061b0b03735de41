// Which configuration folder, vault and access level a run outside the
// desktop application works with, so that the command line and `vaskel mcp`
// see what the application sees.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "agents/access.hpp"
#include "base/error.hpp"
#include "settings/config_types.hpp"

namespace vaskel::agents::vault_path {

// A resolved vault: the path text as chosen (neither absolute nor canonical)
// and the level the run may use on it.
struct Target {
  std::string path;
  Level level;
  bool operator==(const Target&) const = default;
};

// The application's configuration folder (paths::config_dir); none when
// there is no home folder or the folder cannot be made.
std::optional<std::filesystem::path> config_dir();

// The level of a stored per-vault access.
Level level_of(config::CliAccess access);

// resolve_with on the settings read from config.json: the defaults when the
// file is missing or there is no configuration folder; an error naming the file when it exists but cannot be
// read as settings, since the defaults would give every vault read access,
// also one the user turned off. Nothing is written back.
Result<Target> resolve(const std::optional<std::string>& vault, std::optional<Level> access);

// The vault is the given text (even empty), else a non-empty VASKEL_VAULT,
// else the settings' vaultPath; it must be an existing folder. The level is
// the vault's stored access (read when none is stored for exactly that text),
// lowered to `access` when given: an access can lower the level, never raise it.
Result<Target> resolve_with(const std::optional<std::string>& vault, std::optional<Level> access,
                            const config::AppConfig& settings);

}  // namespace vaskel::agents::vault_path
