// The background threads of an open vault must be gone once the host stops
// them: they were handed the host's state and shell, which die right after.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/asset_scope.hpp"
#include "commands/vault_commands.hpp"
#include "platform/scripted.hpp"
#include "session/app_state.hpp"
#include "session/deep_link.hpp"
#include "session/self_writes.hpp"
#include "session/watcher.hpp"
#include "support/scoped_env.hpp"
#include "support/stale_temps.hpp"
#include "support/tempdir.hpp"

namespace {

using vaskel::testing::TempDir;
using vaskel::testing::TempVault;

TEST(VaultServices, StopLeavesNoWatcherRunning) {
  TempDir home;
  // Set before activation, so that whatever is looked up through HOME lands in a throwaway folder.
  vaskel::testing::ScopedEnv env("HOME", home.path().string());
  TempVault vault;
  for (int round = 0; round < 3; ++round) {
    vaskel::AppState state;
    vaskel::SelfWrites self_writes;
    vaskel::PendingLinks links;
    vaskel::platform::ScriptedShell shell;
    // The context holds plain pointers to this round's locals. The services have to be stopped
    // before the round ends, or a thread would be left with pointers to dead objects.
    vaskel::commands::Context ctx{&state, &self_writes, &shell, &links};
    ASSERT_TRUE(vaskel::commands::activate_vault(ctx, vault.root()));
    // Twice: the second activation retires the first watcher.
    ASSERT_TRUE(vaskel::commands::activate_vault(ctx, vault.root()));
    // A lower bound, since the count may still include the watcher that the second activation
    // retired.
    EXPECT_GE(vaskel::watcher::running(), 1);
    vaskel::commands::stop_vault_services();
    EXPECT_EQ(vaskel::watcher::running(), 0);
  }
}

// A shell that can also grant asset access, and notes each grant instead of acting on it. The
// context has no separate pointer for that access, so activation has to reach it through the
// shell.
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
  // Comparing the whole list also proves that there was exactly one grant, for the assets folder
  // within the vault's root.
  EXPECT_EQ(shell.allowed, (std::vector<Allowed>{{vault.root() / ".vaskel" / "assets", vault.root()}}));
}

// Opening a vault clears what killed writers left in it, and no more: a
// temporary file its writer may still rename into place stays.
TEST(VaultServices, ActivationRemovesWhatKilledWritesLeft) {
  using std::chrono::minutes;
  using vaskel::testing::temp_name;
  TempDir home;
  vaskel::testing::ScopedEnv env("HOME", home.path().string());
  TempVault vault;
  const long dead = vaskel::testing::dead_pid();
  // One leftover for each kind of place: the notes folder, a nested folder, .vaskel itself and a
  // note's history. The pid 0 in the second name must not count as a live writer.
  const std::vector<std::string> stale = {"notes/" + temp_name("a.md", dead),
                                          "notes/Sub/Deeper/" + temp_name("b.md", 0),
                                          ".vaskel/" + temp_name("pinned.json", dead),
                                          ".vaskel/history/a.md/" + temp_name("1700000000000", dead)};
  // A writer still at work: pid 1, which started before its file was written.
  const std::vector<std::string> kept = {"notes/" + temp_name("young.md", dead), "notes/" + temp_name("writing.md", 1),
                                         "notes/.a.md.bak", temp_name("outside-notes.md", dead)};
  for (const auto& rel : stale) vault.write(rel, "half a text");
  for (const auto& rel : kept) vault.write(rel, "x");
  // Six minutes back makes these old enough to be removed; a dead writer alone is not enough, as
  // young.md shows.
  for (const auto& rel : stale) vaskel::testing::backdate(vault / rel, minutes(6));
  // kept[0], young.md, is left out on purpose: its writer is dead, so only its fresh time keeps
  // it. The other three are old and stay for other reasons: a live writer, a name that is not a
  // temporary one, and a place outside the folders that are cleared.
  for (const auto& rel : {kept[1], kept[2], kept[3]}) vaskel::testing::backdate(vault / rel, minutes(6));

  vaskel::AppState state;
  vaskel::SelfWrites self_writes;
  vaskel::PendingLinks links;
  vaskel::platform::ScriptedShell shell;
  vaskel::commands::Context ctx{&state, &self_writes, &shell, &links};
  ASSERT_TRUE(vaskel::commands::activate_vault(ctx, vault.root()));
  vaskel::commands::stop_vault_services();
  for (const auto& rel : stale) EXPECT_FALSE(std::filesystem::exists(vault / rel)) << rel;
  for (const auto& rel : kept) EXPECT_TRUE(std::filesystem::exists(vault / rel)) << rel;
}

}  // namespace
