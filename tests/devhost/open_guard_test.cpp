// The crash guard's commands through the dev host.
#include <gtest/gtest.h>

#include "support/devhost_client.hpp"
#include "support/tempdir.hpp"

using json = nlohmann::ordered_json;
using vaskel::testing::DevHost;
using vaskel::testing::TempDir;

namespace {
// Relative to the home directory that each test hands to the child through HOME.
const char* kGuard = "Library/Application Support/app.vaskel/opening.json";
}

TEST(DevHostOpenGuard, SetWritesCompactJsonAndEmptyClears) {
  TempDir home;
  DevHost host(std::nullopt, {"HOME=" + home.path().string()});
  EXPECT_EQ(host.call("set_opening_notes", {{"keys", {"a", "b"}}}), (json{{"ok", true}, {"value", nullptr}}));
  // The raw bytes are compared, so added spaces or a trailing line feed would fail.
  EXPECT_EQ(home.read(kGuard), "[\"a\",\"b\"]");
  EXPECT_EQ(host.call("set_opening_notes", {{"keys", json::array()}})["ok"], true);
  // An empty list is stored as no file at all, not as "[]". Clearing again when the file is
  // already gone still succeeds.
  EXPECT_FALSE(std::filesystem::exists(home / kGuard));
  EXPECT_EQ(host.call("set_opening_notes", {{"keys", json::array()}})["ok"], true);
  // One element that is not a string makes the whole argument invalid.
  auto bad = host.call("set_opening_notes", {{"keys", {"a", 1}}});
  EXPECT_EQ(bad["ok"], false);
  EXPECT_EQ(bad["error"].get<std::string>().rfind("invalid args `keys` for command `set_opening_notes`: ", 0), 0u);
}

TEST(DevHostOpenGuard, TakeReturnsTheLeftoverListOnceAndAKeyWithALineFeedSurvives) {
  TempDir home;
  DevHost host(std::nullopt, {"HOME=" + home.path().string()});
  EXPECT_EQ(host.call("take_crashed_notes")["value"], json::array());
  ASSERT_EQ(host.call("set_opening_notes", {{"keys", {"/vault\nNote.md"}}})["ok"], true);
  // On disk the line feed is the JSON escape, a backslash and an n, and parsing turns it back into
  // one character.
  EXPECT_EQ(home.read(kGuard), "[\"/vault\\nNote.md\"]");
  // The braces build an array with one string, not a bare string. Taking also deletes the file, so
  // a second take finds nothing.
  EXPECT_EQ(host.call("take_crashed_notes")["value"], (json{"/vault\nNote.md"}));
  EXPECT_FALSE(std::filesystem::exists(home / kGuard));
  EXPECT_EQ(host.call("take_crashed_notes")["value"], json::array());
}

// The contents are a cut-off array, an object, an array of numbers and bytes that are not valid
// UTF-8. Each is written before the child starts, as a leftover from an earlier run would be, and
// deleting it keeps it from being met again.
TEST(DevHostOpenGuard, AnythingButAnArrayOfStringsIsEmptyAndDeleted) {
  for (const char* content : {"[\"cut", "{\"a\":1}", "[1,2]", "\xFF\xFE"}) {
    TempDir home;
    home.write(kGuard, content);
    DevHost host(std::nullopt, {"HOME=" + home.path().string()});
    EXPECT_EQ(host.call("take_crashed_notes")["value"], json::array()) << content;
    EXPECT_FALSE(std::filesystem::exists(home / kGuard)) << content;
  }
}

TEST(DevHostDeepLinks, ReceivedLinksAreAnnouncedQueuedAndTakenOnce) {
  TempDir home;
  vaskel::testing::TempVault v;
  v.note("a.md", "hello\n");
  DevHost host(v.root(), {"HOME=" + home.path().string()});
  // Neither string is a vaskel: URL, since the first lacks the colon. Both are dropped without an
  // event.
  host.send(json{{"receive_links", {"vaskel", "https://example.org"}}}.dump());
  EXPECT_EQ(host.call("take_open_links")["value"], json::array());
  EXPECT_TRUE(host.events().empty());
  host.send(json{{"receive_links", {"vaskel://open?note=a&line=1", "vaskel:"}}}.dump());
  auto links = host.call("take_open_links");
  // Two links received together cause one announcement, and a single take returns both.
  ASSERT_EQ(host.events().size(), 1u);
  EXPECT_EQ(host.events()[0]["event"], "vaskel-open-link");
  EXPECT_EQ(links["value"], (json::array({json{{"kind", "note"}, {"rel", "a.md"}, {"text", "hello"}},
                                          json{{"kind", "invalid"}, {"reason", "unknown action (open or search)"}}})));
  EXPECT_EQ(host.call("take_open_links")["value"], json::array());
}

// The end of the requests is a normal exit: whatever was being opened, the
// next start has nothing to leave closed.
TEST(DevHostOpenGuard, ANormalExitDeletesTheList) {
  TempDir home;
  DevHost host(std::nullopt, {"HOME=" + home.path().string()});
  ASSERT_EQ(host.call("set_opening_notes", {{"keys", {"/vault\nvault:B.md"}}})["ok"], true);
  // Seeing the file here proves that finishing the child, and nothing earlier, removes it.
  ASSERT_TRUE(std::filesystem::exists(home / kGuard));
  EXPECT_EQ(host.finish(), 0);
  EXPECT_FALSE(std::filesystem::exists(home / kGuard));
}
