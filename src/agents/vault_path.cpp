#include "agents/vault_path.hpp"

#include <cstdlib>

#include <fmt/core.h>

#include "base/fileio.hpp"
#include "base/paths.hpp"
#include "settings/config.hpp"

namespace vaskel::agents::vault_path {

std::optional<std::filesystem::path> config_dir() {
  auto dir = paths::config_dir();
  if (!dir) return std::nullopt;
  return std::move(*dir);
}

Level level_of(config::CliAccess access) {
  switch (access) {
    case config::CliAccess::off: return Level::off;
    case config::CliAccess::read_only: return Level::read;
    case config::CliAccess::read_write: return Level::write;
    case config::CliAccess::full: return Level::full;
  }
  return Level::off;
}

Result<Target> resolve(const std::optional<std::string>& vault, std::optional<Level> access) {
  // No configuration folder (no home folder, or none can be made in it):
  // nothing was ever stored there, so the defaults apply as for a missing
  // file. A settings file that is there all the same is still read.
  if (!paths::config_dir()) {
    const auto where = paths::config_location();
    if (!where || !fileio::exists_nofollow(*where / "config.json"))
      return resolve_with(vault, access, config::AppConfig{});
  }
  return resolve_with(vault, access, VTRY(config::load_checked()));
}

Result<Target> resolve_with(const std::optional<std::string>& vault, std::optional<Level> access,
                            const config::AppConfig& settings) {
  std::optional<std::string> chosen = vault;
  if (!chosen) {
    const char* env = std::getenv("VASKEL_VAULT");
    if (env && *env && fileio::valid_utf8(env)) chosen = env;
  }
  if (!chosen) chosen = settings.vault_path;
  if (!chosen)
    return fail(AppError::not_found("no vault: open one in Vaskel, pass --vault <folder>, or set VASKEL_VAULT"));
  // is_dir follows links, so a link to a folder counts.
  if (chosen->empty() || !fileio::is_dir(*chosen))
    return fail(AppError::not_found(fmt::format("vault folder not found: {}", *chosen)));

  Level level = Level::read;
  if (const auto it = settings.cli_access.find(*chosen); it != settings.cli_access.end()) level = level_of(it->second);
  if (access) level = std::min(level, *access);
  return Target{std::move(*chosen), level};
}

}  // namespace vaskel::agents::vault_path
