// Opening vaults: startup, the folder pickers, and what they return.
#include <gtest/gtest.h>

#include "support/devhost_client.hpp"
#include "support/tempdir.hpp"

using json = nlohmann::ordered_json;
using vaskel::testing::DevHost;
using vaskel::testing::TempDir;

// Having no vault to reopen is a success with a null value, not an error.
TEST(DevHostVault, StartupWithNothingRememberedIsNull) {
  TempDir home;
  DevHost host(std::nullopt, {"HOME=" + home.path().string()});
  EXPECT_EQ(host.call("startup"), (json{{"ok", true}, {"value", nullptr}}));
}

TEST(DevHostVault, ChooseVaultOpensThePickedFolderAndStartupReopensIt) {
  TempDir home, place;
  const auto folder = place.path() / "My Notes";
  std::filesystem::create_directories(folder);
  {
    // The inner scope ends this host before the next one starts, so the second can learn of the
    // folder only through the settings kept in the shared home.
    DevHost host(std::nullopt, {"HOME=" + home.path().string()});
    // The picker's result has to be sent before the command that opens the picker. A null stands
    // for a cancelled dialog, and choose_vault then answers null.
    host.send(json{{"dialog", nullptr}}.dump());
    EXPECT_EQ(host.call("choose_vault"), (json{{"ok", true}, {"value", nullptr}}));
    host.send(json{{"dialog", folder.string()}}.dump());
    auto snap = host.call("choose_vault");
    ASSERT_TRUE(snap["ok"].get<bool>()) << snap.dump();
    // The snapshot's keys are collected in the order they arrive, so the comparison catches a
    // missing, extra or moved key.
    std::vector<std::string> keys;
    for (auto& [k, v] : snap["value"].items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"root", "name", "tree", "theme", "lightPalette", "darkPalette",
                                              "outlineSound", "cursorAnimation", "imageUpload"}));
    EXPECT_EQ(snap["value"]["root"], folder.string());
    EXPECT_EQ(snap["value"]["name"], "My Notes");
    // The picked folder was empty, so these three folders were made by opening it.
    EXPECT_TRUE(std::filesystem::is_directory(folder / "notes"));
    EXPECT_TRUE(std::filesystem::is_directory(folder / ".vaskel/assets"));
    EXPECT_TRUE(std::filesystem::is_directory(folder / ".vaskel/templates"));
  }
  DevHost host(std::nullopt, {"HOME=" + home.path().string()});
  auto snap = host.call("startup");
  ASSERT_TRUE(snap["ok"].get<bool>()) << snap.dump();
  EXPECT_EQ(snap["value"]["root"], folder.string());
  EXPECT_TRUE(host.call("load_tree")["ok"].get<bool>());
}

TEST(DevHostVault, CreateVaultMakesTheFolderAndOpensIt) {
  TempDir home, place;
  // "deep" doesn't exist either, so create_vault has to make the parent folders as well. The
  // vault's name is the last path component alone.
  const auto folder = place.path() / "deep/New Vault";
  DevHost host(std::nullopt, {"HOME=" + home.path().string()});
  host.send(json{{"dialog", folder.string()}}.dump());
  auto snap = host.call("create_vault");
  ASSERT_TRUE(snap["ok"].get<bool>()) << snap.dump();
  EXPECT_EQ(snap["value"]["name"], "New Vault");
  EXPECT_TRUE(std::filesystem::is_directory(folder / "notes"));
}

TEST(DevHostVault, StartupOfAFolderThatIsGoneIsNullAndKeepsTheSetting) {
  TempDir home, place;
  const auto folder = place.path() / "v";
  std::filesystem::create_directories(folder);
  {
    // Starting a host on the folder is what gets it remembered. The answer to load_tree isn't
    // checked; waiting for it makes sure the host has handled a command before the scope ends it.
    DevHost host(folder, {"HOME=" + home.path().string()});
    host.call("load_tree");
  }
  std::filesystem::remove_all(folder);
  DevHost host(std::nullopt, {"HOME=" + home.path().string()});
  EXPECT_EQ(host.call("startup"), (json{{"ok", true}, {"value", nullptr}}));
  // The null answer must not clear the setting: vaultPath still names the removed folder.
  auto cfg = json::parse(home.read("Library/Application Support/app.vaskel/config.json"));
  EXPECT_EQ(cfg["vaultPath"], folder.string());
}
