/*
 * Checks when a vault is backed up, how the result is recorded and how the background scheduler
 * starts and stops. perform first claims the guard, then makes the backup, stores a record in the
 * config under the vault path and sends a "vaskel-backup" event. The scheduler thread waits,
 * checks whether a backup is due and repeats until the guard's generation moves on or another
 * vault is open. Tests read progress from the recorded events and the stored config, and end each
 * thread through next_generation before joining it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <limits>
#include <stdexcept>
#include <thread>

#include "base/util.hpp"
#include "platform/scripted.hpp"
#include "session/app_state.hpp"
#include "session/backup_schedule.hpp"
#include "settings/config.hpp"
#include "support/scoped_env.hpp"
#include "support/tempdir.hpp"

namespace fs = std::filesystem;
namespace bc = vaskel::backup_schedule;
using vaskel::backup::BackupRecord;
using vaskel::testing::ScopedEnv;
using vaskel::testing::TempDir;
using vaskel::testing::TempVault;
using namespace std::chrono_literals;

namespace {

// Each test gets its own home folder, so config.json is its own.
class BackupCommands : public ::testing::Test {
 protected:
  // The order of these members matters: home must exist before home_env takes its path, and
  // destruction runs the other way round. The guard, state and shell are used by scheduler
  // threads, so a test has to join its threads before the fixture goes away.
  TempDir home;
  ScopedEnv home_env{"HOME", home.path().string()};
  ScopedEnv profile_env{"USERPROFILE", std::nullopt};
  TempVault vault;
  TempDir outside;
  vaskel::platform::ScriptedShell shell;
  vaskel::AppState state;
  bc::BackupGuard guard;

  void set_folder(const fs::path& folder) {
    // An ASSERT in a helper leaves just the helper. The calling test runs on after a failure here,
    // although it is marked as failed.
    ASSERT_TRUE(vaskel::config::update([&](vaskel::config::AppConfig& c) { c.backup.folder = folder.string(); }));
  }
  // Reads the config again at each call, so it shows what was really saved. No value means that
  // this vault has no record yet.
  std::optional<BackupRecord> stored() const {
    const auto cfg = vaskel::config::load();
    auto it = cfg.backup.last.find(vault.root().string());
    if (it == cfg.backup.last.end()) return std::nullopt;
    return it->second;
  }
  std::size_t backup_events() const {
    std::size_t n = 0;
    for (const auto& e : shell.recorded_events().sent())
      if (e.name == "vaskel-backup") ++n;
    return n;
  }
  // Waits until at least `n` backup events were sent, or gives up.
  bool wait_for_events(std::size_t n, std::chrono::milliseconds limit = 10s) const {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (backup_events() < n) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }
};

BackupRecord record(std::int64_t at_ms, bool ok) { return BackupRecord{at_ms, ok, ok ? "x.zip" : "failed", 1}; }

}  // namespace

// A day is 86,400,000 ms and the limit is inclusive: one millisecond less is not due. A failure is
// due again at once, whatever its age. A success dated in the future counts as fresh.
TEST(BackupDue, WhenABackupIsDue) {
  constexpr std::int64_t now = 1'700'000'000'000;
  struct Case {
    const char* what;
    std::optional<BackupRecord> last;
    bool due;
  };
  const Case cases[] = {
      {"never backed up", std::nullopt, true},
      {"the last attempt failed, however recent", record(now - 1, false), true},
      {"a success 23 hours ago", record(now - 23 * 3'600'000, true), false},
      {"one millisecond short of a day", record(now - 86'399'999, true), false},
      {"exactly a day", record(now - 86'400'000, true), true},
      {"a record from the future", record(now + 86'400'000, true), false},
      {"a record from the distant past", record(std::numeric_limits<std::int64_t>::min(), true), true},
  };
  for (const auto& c : cases) EXPECT_EQ(bc::is_due(c.last, now), c.due) << c.what;
}

// A claim is an object that frees the guard when it is destroyed, so leaving the scope is enough.
// While one is held, a second attempt comes back empty without disturbing it.
TEST(BackupGuardTest, OneClaimAtATimeAndAlwaysGivenBack) {
  bc::BackupGuard guard;
  {
    auto claim = guard.try_claim();
    ASSERT_TRUE(claim);
    EXPECT_TRUE(guard.running());
    EXPECT_FALSE(guard.try_claim());
  }
  EXPECT_FALSE(guard.running());
  // An exception on the way out cannot leave backups disabled.
  try {
    auto claim = guard.try_claim();
    ASSERT_TRUE(claim);
    throw std::runtime_error("boom");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(guard.running());
  EXPECT_TRUE(guard.try_claim());
}

// A failed attempt leaves the same traces as a success: a record with size 0 and one event. The
// record's detail carries the full error text with its "invalid input: " prefix, which the error's
// own message lacks.
TEST_F(BackupCommands, NoFolderIsRecordedAndAnnounced) {
  auto out = bc::perform(guard, shell, vault.root());
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(), vaskel::AppError::invalid_input("choose a backup folder first"));
  EXPECT_FALSE(guard.running());
  auto rec = stored();
  ASSERT_TRUE(rec);
  EXPECT_FALSE(rec->ok);
  EXPECT_EQ(rec->detail, "invalid input: choose a backup folder first");
  EXPECT_EQ(rec->size, 0u);
  const auto events = shell.recorded_events().sent();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "vaskel-backup");
  EXPECT_FALSE(events[0].window.has_value());
  EXPECT_EQ(events[0].payload, nlohmann::ordered_json(*rec));
}

TEST_F(BackupCommands, ABackupAlreadyRunningLeavesNoTrace) {
  set_folder(outside.path() / "b");
  // Held until the test ends and so plays the other backup. Being refused here is not a failed
  // attempt, hence no record and no event; a record would overwrite the last real result.
  auto claim = guard.try_claim();
  auto out = bc::perform(guard, shell, vault.root());
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(), vaskel::AppError::other("a backup is already running"));
  EXPECT_FALSE(stored());
  EXPECT_EQ(backup_events(), 0u);
  EXPECT_TRUE(guard.running()) << "the other backup's claim is untouched";
}

// The returned record, the stored one and the event payload must be equal. On success, detail is
// the name of the archive inside the backup folder, and it starts with the vault folder's name and
// a dash.
TEST_F(BackupCommands, ASuccessIsStoredUnderTheVaultPath) {
  vault.note("a.md", "a");
  set_folder(outside.path() / "b");
  auto out = bc::perform(guard, shell, vault.root());
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(stored(), *out);
  EXPECT_TRUE(fs::is_regular_file(outside.path() / "b" / out->detail));
  EXPECT_TRUE(out->detail.starts_with(vault.root().filename().string() + "-"));
  ASSERT_EQ(backup_events(), 1u);
  EXPECT_EQ(shell.recorded_events().sent()[0].payload, nlohmann::ordered_json(*out));
  // The pane shows it.
  const auto info = bc::info(vault.root()).to_json();
  EXPECT_EQ(info["folder"], (outside.path() / "b").string());
  EXPECT_EQ(info["last"], nlohmann::ordered_json(*out));
  EXPECT_EQ(info["suggestions"], nlohmann::ordered_json::array());
}

TEST_F(BackupCommands, SchedulerBacksUpOnceADayAndStopsForANewerOne) {
  vault.note("a.md", "a");
  set_folder(outside.path() / "b");
  ASSERT_TRUE(state.set_root(vault.root()));
  auto first = bc::start_scheduler(guard, state, shell, vault.root(), {10ms, 20ms});
  ASSERT_TRUE(wait_for_events(1));
  // Later checks find a fresh success and do nothing.
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(backup_events(), 1u);
  ASSERT_TRUE(stored() && stored()->ok);

  // A newer scheduler for the same vault ends the older one at once.
  auto second = bc::start_scheduler(guard, state, shell, vault.root(), {10ms, 20ms});
  first.join();
  guard.next_generation();
  second.join();
  EXPECT_EQ(backup_events(), 1u);
}

// A clock that never waits: each sleep moves "now" on by its length, and the
// scheduler is stopped after a given number of sleeps.
class SteppingClock final : public bc::SchedulerClock {
 public:
  SteppingClock(std::function<std::size_t()> backups, std::size_t stop_after)
      : backups_(std::move(backups)), stop_after_(stop_after) {}
  // Runs on the scheduler's thread. The backup count is noted before time moves on, so entry i
  // shows the state just before sleep i. Moving the generation on from inside the last sleep makes
  // the scheduler find itself outdated when it returns, and no further check follows.
  void sleep(bc::BackupGuard& guard, std::uint64_t, std::chrono::milliseconds d) override {
    sleeps.push_back(d.count());
    backups_before.push_back(backups_());
    offset_ += d;
    if (sleeps.size() == stop_after_) guard.next_generation();
  }
  // Real time plus the time slept so far, so that a day passes within moments.
  std::int64_t now_ms() override { return vaskel::util::now_ms() + offset_.count(); }

  // Filled without a lock by the scheduler's thread, so it may be read only after that thread has
  // been joined.
  std::vector<std::int64_t> sleeps;
  std::vector<std::size_t> backups_before;  // backups made before each sleep

 private:
  std::function<std::size_t()> backups_;
  std::size_t stop_after_;
  std::chrono::milliseconds offset_{0};
};

TEST_F(BackupCommands, SchedulerChecksAfterFortySecondsThenEveryHalfHour) {
  vault.note("a.md", "a");
  set_folder(outside.path() / "b");
  ASSERT_TRUE(state.set_root(vault.root()));
  SteppingClock clock([this] { return backup_events(); }, 50);
  // Just the clock is set here, which leaves the delays at their defaults, and those are what the
  // test measures. The immediate join also keeps the clock alive for as long as the thread uses
  // it.
  bc::start_scheduler(guard, state, shell, vault.root(), bc::SchedulerTiming{.clock = &clock}).join();

  ASSERT_EQ(clock.sleeps.size(), 50u);
  EXPECT_EQ(clock.sleeps[0], 40'000);
  for (std::size_t i = 1; i < clock.sleeps.size(); ++i) EXPECT_EQ(clock.sleeps[i], 1'800'000) << i;
  // The first check (at 40 s) backs up; the next success is due a day
  // later: the 49th check, at 40 s + 48 x 1800 s = 86,440 s.
  EXPECT_EQ(clock.backups_before[0], 0u);
  // The 49th check comes after the sleep at index 48, so its backup first shows at index 49. At
  // the check before it the time is 40 + 47 x 1800 = 84,640 s, which is still short of a day.
  for (std::size_t i = 1; i <= 48; ++i) EXPECT_EQ(clock.backups_before[i], 1u) << i;
  EXPECT_EQ(clock.backups_before[49], 2u);
}

// A failed record is due at once, so each check tries again and sends another event. Three events
// prove the retries without waiting a day.
TEST_F(BackupCommands, SchedulerRetriesAFailureAtEveryCheck) {
  set_folder(vault.root() / "inside");  // refused at every attempt
  ASSERT_TRUE(state.set_root(vault.root()));
  auto t = bc::start_scheduler(guard, state, shell, vault.root(), {5ms, 10ms});
  EXPECT_TRUE(wait_for_events(3));
  guard.next_generation();
  t.join();
  ASSERT_TRUE(stored());
  EXPECT_FALSE(stored()->ok);
  EXPECT_EQ(stored()->detail, "invalid input: the backup folder can't be inside the vault");
}

// perform would record a failure without a folder, but the scheduler does not even call for an
// attempt, so a user who never chose one sees no errors.
TEST_F(BackupCommands, SchedulerWithoutAFolderAttemptsNothing) {
  ASSERT_TRUE(state.set_root(vault.root()));
  auto t = bc::start_scheduler(guard, state, shell, vault.root(), {5ms, 10ms});
  std::this_thread::sleep_for(100ms);
  guard.next_generation();
  t.join();
  EXPECT_EQ(backup_events(), 0u);
  EXPECT_FALSE(stored());
}

TEST_F(BackupCommands, SchedulerStopsWhenAnotherVaultIsOpen) {
  // A folder is set and the vault has no record, so a backup would be due. The open vault is the
  // one thing that holds it back.
  set_folder(outside.path() / "b");
  TempVault other;
  ASSERT_TRUE(state.set_root(other.root()));
  // No wake-up from a newer generation: the thread ends on its own check.
  auto t = bc::start_scheduler(guard, state, shell, vault.root(), {5ms, 10ms});
  t.join();
  EXPECT_EQ(backup_events(), 0u);

  // No vault at all stops it too; the same vault written differently does not.
  vaskel::AppState none;
  bc::start_scheduler(guard, none, shell, vault.root(), {5ms, 10ms}).join();
  ASSERT_TRUE(state.set_root(vault.root().string() + "/"));
  // After the first check this thread sleeps for an hour. next_generation has to wake it, or the
  // join below would wait just as long.
  auto same = bc::start_scheduler(guard, state, shell, vault.root(), {5ms, 1h});
  EXPECT_TRUE(wait_for_events(1));
  guard.next_generation();
  same.join();
}

// With no folder chosen the error is not_found. A chosen path that is missing, or that is a file
// and not a folder, gives the kind other. None of the three may reach the opener, which is why its
// request list is still empty before the valid case.
TEST_F(BackupCommands, RevealOpensOnlyAnExistingFolder) {
  auto& opener = shell.recording_opener();
  EXPECT_EQ(bc::reveal_backup_folder(opener).error(), vaskel::AppError::not_found("backup folder"));
  set_folder(outside.path() / "missing");
  auto missing = bc::reveal_backup_folder(opener);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), vaskel::ErrorKind::other);
  EXPECT_EQ(missing.error().message(), "No such file or directory (os error 2)");
  outside.write("script.sh", "#!/bin/sh\n");
  set_folder(outside.path() / "script.sh");
  auto file = bc::reveal_backup_folder(opener);
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().kind(), vaskel::ErrorKind::other);
  EXPECT_TRUE(opener.requests().empty());

  set_folder(outside.path());
  ASSERT_TRUE(bc::reveal_backup_folder(opener));
  ASSERT_EQ(opener.requests().size(), 1u);
  EXPECT_EQ(opener.requests()[0].what, "path");
  EXPECT_EQ(opener.requests()[0].target, outside.path().string());
}
