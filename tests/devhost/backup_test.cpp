// The backup pane's commands through the real dispatcher in a dev host.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/devhost_answers.hpp"
#include "support/devhost_client.hpp"
#include "support/tempdir.hpp"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using vaskel::testing::DevHost;
using vaskel::testing::dialog;
using vaskel::testing::err;
using vaskel::testing::ok;
using vaskel::testing::TempDir;
using vaskel::testing::TempVault;

namespace {

// Backup folders are made under this second directory, because the command refuses a folder inside
// the vault.
struct Env : vaskel::testing::DevHostEnv {
  TempDir outside;
};

// Keeps the order the host reports and starts from the host's first event, so index 1 is the
// second attempt even after a refetch.
std::vector<json> backup_events(const DevHost& host) {
  std::vector<json> out;
  for (const auto& e : host.events())
    if (e["event"] == "vaskel-backup") out.push_back(e);
  return out;
}

}  // namespace

TEST(DevHostBackup, WithoutAVault) {
  TempDir home;
  TempDir outside;
  // The host starts without a vault, and HOME points at a temporary directory so that its settings
  // stay apart from the user's own.
  DevHost host(std::nullopt, {"HOME=" + home.path().string()});
  const json no_vault{{"kind", "no_vault"}, {"message", "no vault is open"}};
  EXPECT_EQ(err(host.call("get_backup")), no_vault);
  EXPECT_EQ(err(host.call("set_backup_folder", {{"folder", outside.path().string()}})), no_vault);
  EXPECT_EQ(err(host.call("run_backup_now")), no_vault);
  // The picker is shown first, and only then is the vault missed.
  host.send(dialog(outside.path().string()));
  EXPECT_EQ(err(host.call("choose_backup_folder")), no_vault);
  // With no answer left in the queue the picker counts as cancelled, which gives null before the
  // vault is looked at.
  EXPECT_EQ(ok(host.call("choose_backup_folder")), nullptr) << "the queued answer went to the first picker";
  // Revealing needs no vault; it needs a folder.
  EXPECT_EQ(err(host.call("reveal_backup_folder")),
            (json{{"kind", "not_found"}, {"message", "not found: backup folder"}}));
  // A run refused for want of a vault is not announced, unlike a run refused for want of a folder.
  EXPECT_TRUE(backup_events(host).empty());
}

TEST(DevHostBackup, PaneStateAndFolderChoice) {
  Env e;
  // The folder has to exist for iCloud Drive to be suggested; the suggested "Vaskel Backups" below
  // it is never created here.
  fs::create_directories(e.home.path() / "iCloudDrive");
  DevHost host(e.vault.root(), e.env());
  const json suggestions =
      json::array({{{"label", "iCloud Drive"}, {"path", (e.home.path() / "iCloudDrive/Vaskel Backups").string()}}});
  // Every key, always, in order.
  EXPECT_EQ(ok(host.call("get_backup")).dump(),
            (json{{"folder", nullptr}, {"suggestions", suggestions}, {"last", nullptr}}).dump());

  auto inside = err(host.call("set_backup_folder", {{"folder", (e.vault.root() / "notes/b").string()}}));
  EXPECT_EQ(inside, (json{{"kind", "invalid_input"},
                          {"message", "invalid input: the backup folder can't be inside the vault"}}));
  EXPECT_EQ(ok(host.call("get_backup"))["folder"], nullptr);

  // Nothing has created this directory yet, so finding it after the call shows that setting the
  // folder makes it.
  const auto folder = (e.outside.path() / "Backups").string();
  auto set = ok(host.call("set_backup_folder", {{"folder", folder}}));
  EXPECT_EQ(set["folder"], folder);
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(set["suggestions"], suggestions);

  // An empty payload is folder null: backups off.
  EXPECT_EQ(ok(host.call("set_backup_folder"))["folder"], nullptr);

  // The answer is queued before the call because the command takes it while it runs.
  host.send(dialog(folder));
  EXPECT_EQ(ok(host.call("choose_backup_folder"))["folder"], folder);
  host.send(dialog(nullptr));
  EXPECT_EQ(ok(host.call("choose_backup_folder")), nullptr);
  EXPECT_EQ(ok(host.call("get_backup"))["folder"], folder) << "a cancelled picker changes nothing";
  // The vault's root itself is refused too, and the folder chosen before stays set.
  host.send(dialog(e.vault.root().string()));
  EXPECT_EQ(err(host.call("choose_backup_folder"))["kind"], "invalid_input");
  EXPECT_EQ(ok(host.call("get_backup"))["folder"], folder);

  EXPECT_EQ(ok(host.call("reveal_backup_folder")), nullptr);
  // The setting outlives its directory, so revealing fails with the system's error instead of the
  // not_found given when no folder is set.
  fs::remove_all(folder);
  auto gone = err(host.call("reveal_backup_folder"));
  EXPECT_EQ(gone["kind"], "other");
  EXPECT_EQ(gone["message"], "No such file or directory (os error 2)");
}

TEST(DevHostBackup, RunNowRecordsAndAnnouncesEveryAttempt) {
  Env e;
  e.vault.note("a.md", "alpha");
  DevHost host(e.vault.root(), e.env());

  // No folder is set yet; the refused attempt must still leave an event and a record.
  auto none = err(host.call("run_backup_now"));
  EXPECT_EQ(none, (json{{"kind", "invalid_input"}, {"message", "invalid input: choose a backup folder first"}}));
  auto events = backup_events(host);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["window"], nullptr);
  const auto failed = events[0]["payload"];
  EXPECT_EQ(failed["ok"], false);
  EXPECT_EQ(failed["detail"], "invalid input: choose a backup folder first");
  EXPECT_EQ(failed["size"], 0);
  // ordered_json keeps the keys as they arrived, so this pins their order as well as their names.
  std::vector<std::string> keys;
  for (auto& [k, v] : failed.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"atMs", "ok", "detail", "size"}));
  EXPECT_EQ(ok(host.call("get_backup"))["last"], failed);

  const auto folder = e.outside.path() / "b";
  ok(host.call("set_backup_folder", {{"folder", folder.string()}}));
  auto info = ok(host.call("run_backup_now"));
  const auto last = info["last"];
  ASSERT_EQ(last["ok"], true) << info.dump();
  // On success detail carries the archive's file name without its folder, where a failure puts the
  // message.
  const auto name = last["detail"].get<std::string>();
  EXPECT_TRUE(name.starts_with(e.vault.root().filename().string() + "-")) << name;
  EXPECT_TRUE(name.ends_with(".zip"));
  EXPECT_EQ(last["size"], fs::file_size(folder / name));
  events = backup_events(host);
  // Events add up over the host's life: one for the failed run and one for this.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1]["payload"], last);

  // The record is kept in the settings under the vault's path.
  const auto cfg = json::parse(e.home.read("Library/Application Support/app.vaskel/config.json"));
  EXPECT_EQ(cfg["backup"]["last"][e.vault.root().string()], last);
  // The folder sits directly under "backup", not under a vault's path as the last record does.
  EXPECT_EQ(cfg["backup"]["folder"], folder.string());
}
