#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/tempdir.hpp"
#include "vault/history.hpp"

using namespace vaskel;
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t T0 = 1'700'000'000'000;

// Names in a folder, sorted; empty when it does not exist.
std::set<std::string> names(const fs::path& dir) {
  std::set<std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    out.insert(it->path().filename().string());
  return out;
}

class History : public ::testing::Test {
 protected:
  vaskel::testing::TempVault v;
  fs::path dir(const std::string& rel) const { return v.root() / ".vaskel" / "history" / rel; }
  std::string snap(const std::string& rel, std::int64_t stamp) const {
    return v.read(".vaskel/history/" + rel + "/" + std::to_string(stamp));
  }
  void snapshot(std::string_view text, bool checkpoint, std::int64_t now) {
    ASSERT_TRUE(history::snapshot_note(v.root(), "a.md", text, checkpoint, now));
  }
};

}  // namespace

TEST_F(History, EmptyTextMakesNothing) {
  snapshot("", true, T0);
  EXPECT_FALSE(fs::exists(v.root() / ".vaskel" / "history"));
}

TEST_F(History, FirstSnapshotIsKept) {
  snapshot("one", false, T0);
  EXPECT_EQ(names(dir("a.md")), (std::set<std::string>{std::to_string(T0), std::to_string(T0) + ".keep"}));
  EXPECT_EQ(snap("a.md", T0), "one");
}

TEST_F(History, EditorBurstCoalescesIntoOneKeptAndOneUnkept) {
  snapshot("v0", false, T0);
  // After a quiet spell: kept, then unkept, then the unkept one overwritten.
  const std::int64_t t1 = T0 + 200'000;
  snapshot("v1", false, t1);
  snapshot("v2", false, t1 + 1'000);
  snapshot("v3", false, t1 + 2'000);
  const auto s = [](std::int64_t t) { return std::to_string(t); };
  EXPECT_EQ(names(dir("a.md")), (std::set<std::string>{s(T0), s(T0) + ".keep", s(t1), s(t1) + ".keep", s(t1 + 1'000)}));
  EXPECT_EQ(snap("a.md", t1), "v1");
  EXPECT_EQ(snap("a.md", t1 + 1'000), "v3");

  // The window runs from the unkept snapshot's creation, not its last
  // overwrite: 119,999 ms later still overwrites, 120,000 ms makes a new one.
  snapshot("v4", false, t1 + 1'000 + 119'999);
  EXPECT_EQ(snap("a.md", t1 + 1'000), "v4");
  EXPECT_EQ(history::list_timestamps(dir("a.md")).size(), 3u);
  snapshot("v5", false, t1 + 1'000 + 120'000);
  EXPECT_EQ(snap("a.md", t1 + 1'000 + 120'000), "v5");
  EXPECT_TRUE(fs::exists(dir("a.md") / (s(t1 + 1'000 + 120'000) + ".keep")));
  EXPECT_EQ(history::list_timestamps(dir("a.md")).size(), 4u);
}

TEST_F(History, CheckpointAlwaysKeepsItsOwn) {
  snapshot("v0", false, T0);
  snapshot("v1", true, T0 + 10);
  EXPECT_EQ(snap("a.md", T0 + 10), "v1");
  EXPECT_TRUE(fs::exists(dir("a.md") / (std::to_string(T0 + 10) + ".keep")));
  // Text equal to the newest snapshot makes none, checkpoint or not.
  snapshot("v1", true, T0 + 20);
  snapshot("v1", false, T0 + 30);
  EXPECT_EQ(history::list_timestamps(dir("a.md")), (std::vector<std::int64_t>{T0, T0 + 10}));
}

TEST_F(History, CheckpointOfTheNewestUnkeptTextMarksItKept) {
  snapshot("v0", false, T0);
  snapshot("outside", false, T0 + 10);  // unkept
  // A checkpoint of the same text promises it is kept; without the marker
  // the next editor save would overwrite it in place.
  snapshot("outside", true, T0 + 20);
  EXPECT_TRUE(fs::exists(dir("a.md") / (std::to_string(T0 + 10) + ".keep")));
  snapshot("mine", false, T0 + 30);
  EXPECT_EQ(snap("a.md", T0 + 10), "outside");
  EXPECT_EQ(snap("a.md", T0 + 30), "mine");
}

TEST_F(History, EditorSavesCoalesceAfterTheClockWentBack) {
  // A snapshot taken while the clock ran hours ahead (a clock read as UTC
  // at boot until the network corrects it) is dated after every later one.
  // Editor saves made after the correction must still coalesce, and not
  // push the older history out with a snapshot each.
  const std::int64_t hour = 3'600'000;
  snapshot("morning", true, T0);
  snapshot("ahead", true, T0 + 4 * hour);
  const std::int64_t now = T0 + hour;
  for (int i = 0; i < 40; ++i) snapshot("edit " + std::to_string(i), false, now + i * 1'000);

  const auto stamps = history::list_timestamps(dir("a.md"));
  EXPECT_EQ(stamps, (std::vector<std::int64_t>{T0, now, now + 1'000, T0 + 4 * hour}));
  EXPECT_EQ(snap("a.md", T0), "morning");
  EXPECT_EQ(snap("a.md", now), "edit 0");
  EXPECT_EQ(snap("a.md", now + 1'000), "edit 39");
  EXPECT_EQ(snap("a.md", T0 + 4 * hour), "ahead");
}

TEST_F(History, SameMillisecondGetsTheNextName) {
  ASSERT_TRUE(history::write_new_snapshot(dir("a.md"), "x", false, T0));
  ASSERT_TRUE(history::write_new_snapshot(dir("a.md"), "y", true, T0));
  EXPECT_EQ(snap("a.md", T0), "x");
  EXPECT_EQ(snap("a.md", T0 + 1), "y");
  EXPECT_EQ(names(dir("a.md")),
            (std::set<std::string>{std::to_string(T0), std::to_string(T0 + 1), std::to_string(T0 + 1) + ".keep"}));
}

TEST_F(History, PrunesToThirtyOldestFirst) {
  // The oldest is named with leading zeros: pruning removes entries by the
  // name they have, or it could never get below the limit.
  v.write(".vaskel/history/a.md/0001", "oldest");
  v.write(".vaskel/history/a.md/0001.keep", "");
  for (int i = 0; i < 29; ++i) ASSERT_TRUE(history::write_new_snapshot(dir("a.md"), "s", true, T0 + i));
  EXPECT_EQ(history::list_timestamps(dir("a.md")).size(), 30u);
  ASSERT_TRUE(history::write_new_snapshot(dir("a.md"), "new", true, T0 + 100));
  auto stamps = history::list_timestamps(dir("a.md"));
  EXPECT_EQ(stamps.size(), 30u);
  EXPECT_EQ(stamps.front(), T0);
  EXPECT_EQ(stamps.back(), T0 + 100);
  EXPECT_FALSE(fs::exists(dir("a.md") / "0001"));
  EXPECT_FALSE(fs::exists(dir("a.md") / "0001.keep"));

  // The 31st of all-kept snapshots removes the oldest with its marker too.
  ASSERT_TRUE(history::write_new_snapshot(dir("a.md"), "newer", true, T0 + 200));
  EXPECT_FALSE(fs::exists(dir("a.md") / std::to_string(T0)));
  EXPECT_FALSE(fs::exists(dir("a.md") / (std::to_string(T0) + ".keep")));
  EXPECT_EQ(history::list_timestamps(dir("a.md")).size(), 30u);
}

TEST_F(History, PruningSparesTheSnapshotJustWritten) {
  // Thirty snapshots stamped ahead of the clock (it went back, or they came
  // from another machine): the new one is the oldest, yet it must survive.
  const std::int64_t later = T0 + 10'000'000;
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(history::write_new_snapshot(dir("a.md"), "s", true, later + i));
  snapshot("the text about to be replaced", false, T0);
  const auto stamps = history::list_timestamps(dir("a.md"));
  EXPECT_EQ(stamps.size(), 30u);
  EXPECT_EQ(stamps.front(), T0);
  EXPECT_EQ(snap("a.md", T0), "the text about to be replaced");
  EXPECT_FALSE(fs::exists(dir("a.md") / std::to_string(later)));
}

TEST_F(History, TimestampsAreWholeSignedIntegerNames) {
  for (const char* name :
       {"5", "+7", "-3", "12a", "+-1", "-", "+", "", "99999999999999999999", "9.5", "4.keep", "notes.txt", " 6"}) {
    if (*name) v.write(std::string(".vaskel/history/a.md/") + name, "x");
  }
  // A note folder named like a number holds histories, not a snapshot.
  fs::create_directories(dir("a.md") / "42" / "b.md");
  EXPECT_EQ(history::list_timestamps(dir("a.md")), (std::vector<std::int64_t>{-3, 5, 7}));
  EXPECT_TRUE(history::list_timestamps(dir("missing.md")).empty());
}

TEST_F(History, ListAndReadSnapshots) {
  EXPECT_TRUE(history::list_snapshots(v.root(), "a.md").empty());
  EXPECT_EQ(history::newest(v.root(), "a.md"), std::nullopt);

  ASSERT_TRUE(history::write_new_snapshot(dir("a.md"), "abc", true, T0));
  ASSERT_TRUE(history::write_new_snapshot(dir("a.md"), "hello", false, T0 + 5));
  const std::vector<history::SnapshotMeta> expected{{T0 + 5, 5, std::nullopt}, {T0, 3, std::nullopt}};
  EXPECT_EQ(history::list_snapshots(v.root(), "a.md"), expected);
  EXPECT_EQ(history::newest(v.root(), "a.md"), T0 + 5);
  EXPECT_EQ(history::read_snapshot(v.root(), "a.md", T0), "abc");

  auto missing = history::read_snapshot(v.root(), "a.md", T0 + 1);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), AppError::not_found("a.md"));
}

TEST_F(History, KeepsRawBytesButReadsOnlyText) {
  const std::string bad = "caf\xE9\n";
  snapshot(bad, false, T0);
  EXPECT_EQ(snap("a.md", T0), bad);
  // The same bytes again are recognised as held already.
  snapshot(bad, true, T0 + 10);
  EXPECT_EQ(history::list_timestamps(dir("a.md")).size(), 1u);
  auto read = history::read_snapshot(v.root(), "a.md", T0);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().kind(), ErrorKind::io);
}

TEST_F(History, SnapshotMetaJson) {
  nlohmann::ordered_json with = history::SnapshotMeta{10, 3, "claude"};
  nlohmann::ordered_json without = history::SnapshotMeta{10, 3, std::nullopt};
  EXPECT_EQ(with.dump(), R"({"timestamp":10,"size":3,"agent":"claude"})");
  EXPECT_EQ(without.dump(), R"({"timestamp":10,"size":3})");
}

TEST_F(History, LegacyFolderMovesInOnFirstUse) {
  v.write(".vaskel/history/Plan/100", "legacy 100");
  v.write(".vaskel/history/Plan/200", "legacy 200");
  v.write(".vaskel/history/Plan/notes.txt", "other");
  v.write(".vaskel/history/Plan.md/200", "current 200");

  EXPECT_EQ(history::history_dir(v.root(), "Plan.md"), dir("Plan.md"));
  EXPECT_EQ(names(dir("Plan.md")), (std::set<std::string>{"100", "100.keep", "200"}));
  EXPECT_EQ(snap("Plan.md", 100), "legacy 100");
  EXPECT_EQ(snap("Plan.md", 200), "current 200");
  // A name already taken stays behind, and so does the legacy folder.
  EXPECT_EQ(names(dir("Plan")), (std::set<std::string>{"200", "notes.txt"}));

  // ".md" in any letter case; the readers migrate too.
  v.write(".vaskel/history/sub/Idea/300", "idea");
  EXPECT_EQ(history::list_snapshots(v.root(), "sub/Idea.MD").size(), 1u);
  EXPECT_EQ(history::read_snapshot(v.root(), "sub/Idea.MD", 300), "idea");
  EXPECT_TRUE(fs::exists(dir("sub/Idea.MD") / "300.keep"));
}

TEST_F(History, LegacyFolderWithoutSnapshotsIsLeftAlone) {
  v.write(".vaskel/history/Plan/readme", "x");
  history::history_dir(v.root(), "Plan.md");
  EXPECT_FALSE(fs::exists(dir("Plan.md")));
}

TEST_F(History, MigrateCarriesHistoryAlong) {
  ASSERT_TRUE(history::write_new_snapshot(dir("a.md"), "a", true, T0));
  history::migrate(v.root(), "a.md", "sub/b.md");
  EXPECT_FALSE(fs::exists(dir("a.md")));
  EXPECT_EQ(snap("sub/b.md", T0), "a");

  // A folder moves the histories of every note below it.
  history::migrate(v.root(), "sub", "moved/sub");
  EXPECT_EQ(snap("moved/sub/b.md", T0), "a");

  // Onto a place that has a history already: nothing moves.
  ASSERT_TRUE(history::write_new_snapshot(dir("c.md"), "c", true, T0));
  ASSERT_TRUE(history::write_new_snapshot(dir("d.md"), "d", true, T0 + 1));
  history::migrate(v.root(), "c.md", "d.md");
  EXPECT_EQ(snap("c.md", T0), "c");
  EXPECT_EQ(names(dir("d.md")), (std::set<std::string>{std::to_string(T0 + 1), std::to_string(T0 + 1) + ".keep"}));
}

TEST_F(History, RelsThatLeaveTheHistoryFolderAreRefused) {
  // .vaskel/history/../5 would be .vaskel/5.
  v.write(".vaskel/5", "outside");
  v.write(".vaskel/history/x/5", "inside");
  auto read = history::read_snapshot(v.root(), "..", 5);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().kind(), ErrorKind::invalid_path);
  EXPECT_FALSE(history::read_snapshot(v.root(), "/etc", 5));
  EXPECT_TRUE(history::list_snapshots(v.root(), "x/..").empty());
  EXPECT_EQ(history::newest(v.root(), "x/.."), std::nullopt);

  auto wrote = history::snapshot_note(v.root(), "../escape.md", "text", true, T0);
  ASSERT_FALSE(wrote);
  EXPECT_EQ(wrote.error(), AppError::invalid_path("../escape.md"));
  EXPECT_FALSE(fs::exists(v.root() / ".vaskel" / "escape.md"));

  history::migrate(v.root(), "x", "../../gone");
  EXPECT_EQ(v.read(".vaskel/history/x/5"), "inside");
}

TEST_F(History, FolderThatCannotBeMadeIsAHistoryError) {
  v.write(".vaskel/history", "a file where the folder should be");
  auto r = history::snapshot_note(v.root(), "a.md", "text", false, T0);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), ErrorKind::other);
  EXPECT_TRUE(r.error().message().starts_with("history: ")) << r.error().message();
}
