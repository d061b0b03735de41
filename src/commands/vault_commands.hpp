// Opening a vault and rescanning its tree.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.hpp"
#include "commands/dispatcher.hpp"
#include "vault/vault.hpp"

namespace vaskel::commands {

struct VaultSnapshot {
  std::string root;
  std::string name;
  std::vector<vault::TreeNode> tree;
  nlohmann::ordered_json theme;
  nlohmann::ordered_json light_palette;
  nlohmann::ordered_json dark_palette;
  bool outline_sound = false;
  bool cursor_animation = false;
  nlohmann::ordered_json image_upload;

  nlohmann::ordered_json to_json() const;
};

// Prepares the folder, makes it the open vault, remembers it in the settings
// and returns what the main window needs to show it.
Result<VaultSnapshot> activate_vault(Context& ctx, const std::filesystem::path& path);

// Ends what activation started in the background (the watcher, the backup
// scheduler) and waits for it: the host calls it before the state and shell
// those threads were given go away.
void stop_vault_services();

// Reopens the vault remembered in the settings; none when there is none or
// it is no longer a folder.
Result<std::optional<VaultSnapshot>> startup(Context& ctx);

}  // namespace vaskel::commands
