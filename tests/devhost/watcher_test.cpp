// The vault watcher as the front end sees it: `vaskel-vault-changed` lines
// from a dev host whose vault is changed behind its back.
#include <gtest/gtest.h>

#include <thread>

#include "base/fileio.hpp"
#include "support/devhost_client.hpp"
#include "support/tempdir.hpp"

using json = nlohmann::ordered_json;
using vaskel::testing::DevHost;
using vaskel::testing::TempDir;
using vaskel::testing::TempVault;

namespace {

constexpr double kAnnounce = 5.0;  // generous: a deadline for failing, not a measurement
constexpr double kQuiet = 1.5;     // longer than the 400 ms gathering plus a check

struct WatchedVault {
  TempDir home;
  TempVault vault;
  DevHost host{vault.root(), {"HOME=" + home.path().string()}};
  WatchedVault() {
    // The watcher is up once activation returned; give inotify a moment to
    // settle the watches of the folders that activation just created.
    host.call("load_tree");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    host.clear_events();
  }
};

}  // namespace

TEST(DevHostWatcher, AnnouncesAnOutsideChangeToANote) {
  WatchedVault w;
  w.vault.note("outside.md", "written by another program\n");
  EXPECT_TRUE(w.host.wait_event("vaskel-vault-changed", kAnnounce));
  ASSERT_FALSE(w.host.events().empty());
  EXPECT_EQ(w.host.events().front(),
            (json{{"event", "vaskel-vault-changed"}, {"window", nullptr}, {"payload", nullptr}}));
}

TEST(DevHostWatcher, NeverAnnouncesTheEditorsOwnSave) {
  WatchedVault w;
  w.vault.note("mine.md", "a\n");
  ASSERT_TRUE(w.host.wait_event("vaskel-vault-changed", kAnnounce));
  w.host.clear_events();
  auto r = w.host.call("save_note", {{"rel", "mine.md"}, {"content", "b\n"}, {"base", "a\n"}});
  ASSERT_TRUE(r["ok"].get<bool>()) << r.dump();
  EXPECT_FALSE(w.host.wait_event("vaskel-vault-changed", kQuiet));
}

// Writes replace a note through a temporary file beside it and a rename.
// The editor's own saves stay quiet through all of that; the same kind of
// write by another process (the command line, an agent server) is announced.
TEST(DevHostWatcher, WritesThroughATemporaryFile) {
  WatchedVault w;
  w.vault.note("mine.md", "a\n");
  ASSERT_TRUE(w.host.wait_event("vaskel-vault-changed", kAnnounce));
  w.host.clear_events();
  for (const char* text : {"b\n", "c\n", "d\n"})
    ASSERT_TRUE(w.host.call("save_note", {{"rel", "mine.md"}, {"content", text}})["ok"].get<bool>());
  ASSERT_TRUE(w.host.call("write_note", {{"rel", "mine.md"}, {"content", "e\n"}})["ok"].get<bool>());
  EXPECT_FALSE(w.host.wait_event("vaskel-vault-changed", kQuiet));
  EXPECT_EQ(w.vault.note_text("mine.md"), "e\n");

  ASSERT_TRUE(vaskel::fileio::replace_file(w.vault.notes() / "mine.md", "from elsewhere\n"));
  EXPECT_TRUE(w.host.wait_event("vaskel-vault-changed", kAnnounce));
}

TEST(DevHostWatcher, ChangesOutsideTheNotesFolderStayQuiet) {
  WatchedVault w;
  w.vault.write(".vaskel/agent-log.jsonl", "{}\n");
  w.vault.write("AGENTS.md", "guide\n");
  EXPECT_FALSE(w.host.wait_event("vaskel-vault-changed", kQuiet));
}

TEST(DevHostWatcher, NewFoldersAndTheirNotesAreWatched) {
  WatchedVault w;
  std::filesystem::create_directories(w.vault.notes() / "new/deeper");
  ASSERT_TRUE(w.host.wait_event("vaskel-vault-changed", kAnnounce));
  w.host.clear_events();
  w.vault.note("new/deeper/n.md", "x\n");
  EXPECT_TRUE(w.host.wait_event("vaskel-vault-changed", kAnnounce));
}

TEST(DevHostWatcher, ReopeningTheOpenVaultAnnouncesAChangeOnce) {
  WatchedVault w;
  // startup reopens the vault the settings remember: the same one.
  auto again = w.host.call("startup");
  ASSERT_TRUE(again["ok"].get<bool>()) << again.dump();
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // let the earlier watcher see it was replaced
  w.host.clear_events();
  w.vault.note("twice.md", "x\n");
  ASSERT_TRUE(w.host.wait_event("vaskel-vault-changed", kAnnounce));
  w.host.wait_event("never", kQuiet);  // collect whatever else arrives
  int count = 0;
  for (const auto& e : w.host.events()) count += e["event"] == "vaskel-vault-changed";
  EXPECT_EQ(count, 1);
}

// A vault reached through a symbolic link (a folder kept elsewhere and linked
// into the home folder), or whose notes folder is such a link, is watched
// like any other: changes from outside are announced, the editor's own
// saves are not.
TEST(DevHostWatcher, VaultsBehindSymbolicLinksAreWatched) {
  struct Case {
    const char* name;
    bool link_root;
  };
  for (const Case c : {Case{"vault folder is a link", true}, Case{"notes folder is a link", false}}) {
    SCOPED_TRACE(c.name);
    TempDir home, place;
    TempVault real;
    std::filesystem::path root = real.root();
    if (c.link_root) {
      root = place / "linked vault";
      std::filesystem::create_directory_symlink(real.root(), root);
    } else {
      std::filesystem::rename(real.notes(), place / "kept notes");
      std::filesystem::create_directory_symlink(place / "kept notes", real.notes());
    }
    DevHost host{root, {"HOME=" + home.path().string()}};
    host.call("load_tree");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    host.clear_events();

    real.note("outside.md", "written by another program\n");
    EXPECT_TRUE(host.wait_event("vaskel-vault-changed", kAnnounce));
    host.clear_events();
    auto r = host.call("save_note", {{"rel", "outside.md"}, {"content", "mine\n"}});
    ASSERT_TRUE(r["ok"].get<bool>()) << r.dump();
    EXPECT_FALSE(host.wait_event("vaskel-vault-changed", kQuiet));
  }
}
