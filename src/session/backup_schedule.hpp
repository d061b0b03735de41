// When backups run and how they are seen: the guard that lets one backup
// run at a time and only the newest scheduler live, the daily scheduler of
// the open vault, the one way a backup is performed (run, record, announce),
// and the bodies of the backup pane's commands.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.hpp"
#include "platform/platform.hpp"
#include "session/app_state.hpp"
#include "settings/backup.hpp"

namespace vaskel::backup_schedule {

namespace fs = std::filesystem;

// The event sent to every window after each recorded attempt; its payload is
// the BackupRecord.
inline constexpr std::string_view backup_event = "vaskel-backup";

class BackupGuard {
 public:
  // Holds `running` for one backup and gives it back when it goes away, so
  // no exit path (an exception included) can leave backups disabled.
  class Claim {
   public:
    Claim(Claim&& other) noexcept : guard_(std::exchange(other.guard_, nullptr)) {}
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;
    Claim& operator=(Claim&&) = delete;
    ~Claim() { release(); }
    void release() {
      if (guard_) guard_->running_.store(false);
      guard_ = nullptr;
    }

   private:
    friend class BackupGuard;
    explicit Claim(BackupGuard* guard) : guard_(guard) {}
    BackupGuard* guard_;
  };

  // Sets `running`; none when it was set already.
  std::optional<Claim> try_claim();
  bool running() const { return running_.load(); }

  // Raises the generation by one and returns the new value. Sleeping
  // schedulers of older generations wake at once and stop.
  std::uint64_t next_generation();
  std::uint64_t generation() const { return generation_.load(); }

  // Sleeps for `d`, or less when the generation moves past `gen`.
  void sleep(std::uint64_t gen, std::chrono::milliseconds d);

 private:
  std::atomic<std::uint64_t> generation_{0};
  std::atomic<bool> running_{false};
  std::mutex wake_mu_;
  std::condition_variable wake_;
};

// The process's one guard, built on first use and never destroyed, since
// detached scheduler threads may still sleep on it at exit.
BackupGuard& shared_guard();

// What the backup pane shows. JSON {"folder", "suggestions", "last"}, every
// key always present.
struct BackupInfo {
  std::optional<std::string> folder;
  std::vector<backup::Suggestion> suggestions;
  std::optional<backup::BackupRecord> last;

  nlohmann::ordered_json to_json() const;
};

// A backup is due without a record, after a failed attempt, and once the
// last success is 24 hours old (a record dated in the future is not due).
bool is_due(const std::optional<backup::BackupRecord>& last, std::int64_t now_ms);

// The one way a backup runs: claims the guard ("a backup is already running"
// otherwise, with nothing recorded), runs backup::run into the settings'
// folder (invalid_input "choose a backup folder first" without one), stores
// the outcome as the vault's last record and sends the event. Blocking.
Result<backup::BackupRecord> perform(BackupGuard& guard, platform::Shell& shell, const fs::path& vault);

// The pane's state for the vault. Never fails.
BackupInfo info(const fs::path& vault);

// The scheduler's waits and its "now"; tests pass their own to check the
// timing without waiting for it.
class SchedulerClock {
 public:
  virtual ~SchedulerClock() = default;
  // Waits `d`, or less when the guard's generation moves past `gen`.
  virtual void sleep(BackupGuard& guard, std::uint64_t gen, std::chrono::milliseconds d) = 0;
  virtual std::int64_t now_ms() = 0;
};

struct SchedulerTiming {
  std::chrono::milliseconds first_check{40'000};
  // Counted from the end of each check, so a running backup lengthens it.
  std::chrono::milliseconds interval{1'800'000};
  // None: the system clock. Must outlive the scheduler.
  SchedulerClock* clock = nullptr;
};

// Starts the detached scheduler of a newly opened vault with the shared
// guard; every older scheduler stops at its next wake. `state` and `shell`
// must live for the rest of the process.
void spawn_scheduler(AppState& state, platform::Shell& shell, const fs::path& vault);

// Stops the schedulers of spawn_scheduler and waits for their threads.
void stop_schedulers();

// The same, joinable and with its own guard and timing. The thread stops
// when another vault (or none) is open or a newer generation started.
std::thread start_scheduler(BackupGuard& guard, AppState& state, platform::Shell& shell, const fs::path& vault,
                            SchedulerTiming timing);

// ---- Command bodies ----------------------------------------------------

Result<BackupInfo> get_backup(const AppState& state);
// A folder is checked (backup::check_folder) before it is stored; none
// switches backups off.
Result<BackupInfo> set_backup_folder(const AppState& state, const std::optional<std::string>& folder);
// After the picker answered (on the blocking pool): none when it was
// cancelled; else the folder is checked and stored.
Result<std::optional<BackupInfo>> store_chosen_folder(const AppState& state, const std::optional<std::string>& picked);
// Opens the backup folder in the file manager; only ever a folder, so a
// setting that names a file cannot make us launch it.
Status reveal_backup_folder(platform::Opener& opener);

}  // namespace vaskel::backup_schedule
