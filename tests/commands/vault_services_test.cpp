// The background threads of an open vault must be gone once the host stops
// them: they were handed the host's state and shell, which die right after.
#include <gtest/gtest.h>

#include "app/asset_scope.hpp"
#include "commands/vault_commands.hpp"
#include "platform/scripted.hpp"
#include "session/app_state.hpp"
#include "session/deep_link.hpp"
#include "session/self_writes.hpp"
#include "session/watcher.hpp"
#include "support/scoped_env.hpp"
#include "support/tempdir.hpp"

namespace {

using vaskel::testing::TempDir;
using vaskel::testing::TempVault;

TEST(VaultServices, StopLeavesNoWatcherRunning) {
  TempDir home;
  vaskel::testing::ScopedEnv env("HOME", home.path().string());
  TempVault vault;
  for (int round = 0; round < 3; ++round) {
    vaskel::AppState state;
    vaskel::SelfWrites self_writes;
    vaskel::PendingLinks links;
    vaskel::platform::ScriptedShell shell;
    vaskel::commands::Context ctx{&state, &self_writes, &shell, &links};
    ASSERT_TRUE(vaskel::commands::activate_vault(ctx, vault.root()));
    // Twice: the second activation retires the first watcher.
    ASSERT_TRUE(vaskel::commands::activate_vault(ctx, vault.root()));
    EXPECT_GE(vaskel::watcher::running(), 1);
    vaskel::commands::stop_vault_services();
    EXPECT_EQ(vaskel::watcher::running(), 0);
  }
}

struct WebShell : vaskel::platform::ScriptedShell, vaskel::platform::AssetAccess {
  std::vector<std::pair<std::filesystem::path, std::filesystem::path>> allowed;
  void allow_assets(const std::filesystem::path& folder, const std::filesystem::path& within) override {
    allowed.emplace_back(folder, within);
  }
};

TEST(VaultServices, ActivationAllowsTheVaultsImagesToTheWebViews) {
  TempDir home;
  vaskel::testing::ScopedEnv env("HOME", home.path().string());
  TempVault vault;
  vaskel::AppState state;
  vaskel::SelfWrites self_writes;
  vaskel::PendingLinks links;
  WebShell shell;
  vaskel::commands::Context ctx{&state, &self_writes, &shell, &links};
  ASSERT_TRUE(vaskel::commands::activate_vault(ctx, vault.root()));
  vaskel::commands::stop_vault_services();
  using Allowed = std::pair<std::filesystem::path, std::filesystem::path>;
  EXPECT_EQ(shell.allowed, (std::vector<Allowed>{{vault.root() / ".vaskel" / "assets", vault.root()}}));
}

}  // namespace
