/*
 * Runs backups one at a time, by direct call or from a scheduler thread tied to one vault, and
 * serves the backup settings. BackupGuard holds the state that steers this: a running flag, held
 * by a claim during a backup, and a generation number, raised for each new scheduler so that older
 * threads retire. Both routes go through perform, which claims, runs, stores a record in the
 * configuration and emits an event. The state and shell given to spawned threads must stay alive
 * until stop_schedulers has returned.
 */
#include "session/backup_schedule.hpp"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <thread>

#include "base/fileio.hpp"
#include "base/paths.hpp"
#include "base/util.hpp"
#include "settings/config.hpp"
#include "vault/vault.hpp"

namespace vaskel::backup_schedule {

namespace {

constexpr std::int64_t day_ms = 86'400'000;

std::optional<fs::path> home_dir() {
  for (const char* var : {"HOME", "USERPROFILE"}) {
    const char* v = std::getenv(var);
    // A variable that is set but empty counts as unset, so the next one is tried.
    if (v && *v) return fs::path(v);
  }
  return std::nullopt;
}

std::optional<backup::BackupRecord> record_of(const config::AppConfig& cfg, const fs::path& vault) {
  // The key must be built the same way as in perform, which stores the record under it.
  auto it = cfg.backup.last.find(fileio::path_text(vault));
  if (it == cfg.backup.last.end()) return std::nullopt;
  return it->second;
}

class SystemClock final : public SchedulerClock {
 public:
  void sleep(BackupGuard& guard, std::uint64_t gen, std::chrono::milliseconds d) override { guard.sleep(gen, d); }
  std::int64_t now_ms() override { return util::now_ms(); }
};

void scheduler_loop(BackupGuard& guard, AppState& state, platform::Shell& shell, const fs::path& vault,
                    std::uint64_t gen, SchedulerTiming timing) {
  SystemClock system;
  SchedulerClock& clock = timing.clock ? *timing.clock : system;
  const std::string mine = paths::normalize_components(vault.string());
  clock.sleep(guard, gen, timing.first_check);
  for (;;) {
    // The generation first: after stop_schedulers the state may be gone.
    if (guard.generation() != gen) return;
    auto root = state.root();
    // Ends the thread when the vault was closed or another one opened; normalising keeps a
    // different spelling of the same path from counting as a change.
    if (!root || paths::normalize_components(root->string()) != mine) return;
    try {
      const auto cfg = config::load();
      // The result can be dropped because perform records failures itself, and a refused claim is
      // met again at the next check.
      if (cfg.backup.folder && is_due(record_of(cfg, vault), clock.now_ms())) (void)perform(guard, shell, vault);
    } catch (...) {
      // Nothing to tell from here; the next check tries again.
    }
    clock.sleep(guard, gen, timing.interval);
  }
}

}  // namespace

std::optional<BackupGuard::Claim> BackupGuard::try_claim() {
  // The exchange tests and sets in one atomic step, so of two callers at once only one sees false
  // and gets the claim.
  if (running_.exchange(true)) return std::nullopt;
  return Claim(this);
}

std::uint64_t BackupGuard::next_generation() {
  std::uint64_t gen;
  {
    // Under the lock, so a scheduler about to sleep cannot miss the change.
    std::lock_guard lock(wake_mu_);
    // fetch_add returns the old value, so adding one gives this caller its own number even if
    // another raise follows at once.
    gen = generation_.fetch_add(1) + 1;
  }
  wake_.notify_all();
  return gen;
}

void BackupGuard::sleep(std::uint64_t gen, std::chrono::milliseconds d) {
  std::unique_lock lock(wake_mu_);
  // The condition is tested before waiting as well, so an outdated `gen` returns without sleeping,
  // and a spurious wake goes back to waiting for the rest of `d`.
  wake_.wait_for(lock, d, [&] { return generation_.load() != gen; });
}

BackupGuard& shared_guard() {
  static BackupGuard* guard = new BackupGuard();
  return *guard;
}

nlohmann::ordered_json BackupInfo::to_json() const {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["folder"] = folder ? nlohmann::ordered_json(*folder) : nlohmann::ordered_json(nullptr);
  auto list = nlohmann::ordered_json::array();
  for (const auto& s : suggestions) {
    nlohmann::ordered_json item = nlohmann::ordered_json::object();
    item["label"] = s.label;
    item["path"] = fileio::path_text(s.path);
    list.push_back(std::move(item));
  }
  j["suggestions"] = std::move(list);
  j["last"] = last ? nlohmann::ordered_json(*last) : nlohmann::ordered_json(nullptr);
  return j;
}

bool is_due(const std::optional<backup::BackupRecord>& last, std::int64_t now_ms) {
  if (!last || !last->ok) return true;
  // Turning later records away here keeps the unsigned difference below from wrapping. A record at
  // 1,000 with now at 86,401,000 gives exactly 86,400,000, which is due.
  if (last->at_ms > now_ms) return false;
  // Unsigned, so a record from the distant past cannot overflow.
  const auto age = static_cast<std::uint64_t>(now_ms) - static_cast<std::uint64_t>(last->at_ms);
  return age >= static_cast<std::uint64_t>(day_ms);
}

Result<backup::BackupRecord> perform(BackupGuard& guard, platform::Shell& shell, const fs::path& vault) {
  auto claim = guard.try_claim();
  if (!claim) return fail(AppError::other("a backup is already running"));
  // Starts as the error for a missing folder and is replaced only when a folder is set, so that
  // case is recorded like other failures.
  Result<backup::BackupRecord> outcome = fail(AppError::invalid_input("choose a backup folder first"));
  if (const auto folder = config::load().backup.folder)
    outcome = backup::run(vault, vault::vault_name(vault), fs::path(*folder));
  // Given back before the record is stored and the event sent, so a listener that reacts to the
  // event can already claim again. If the run throws, the claim's destructor does this instead.
  claim->release();

  backup::BackupRecord record;
  if (outcome) {
    record = *outcome;
  } else {
    // A failure gets a record too, and is_due answers true for it, so with the default timing the
    // scheduler tries again after half an hour rather than a day.
    record.at_ms = util::now_ms();
    record.ok = false;
    record.detail = outcome.error().message();
    record.size = 0;
  }
  const std::string key = fileio::path_text(vault);
  (void)config::update([&](config::AppConfig& c) { c.backup.last[key] = record; });
  try {
    shell.events().emit(backup_event, nlohmann::ordered_json(record), std::nullopt);
  } catch (...) {
    // A window that cannot be told is no reason to fail the backup.
  }
  return outcome;
}

BackupInfo info(const fs::path& vault) {
  const auto cfg = config::load();
  BackupInfo out;
  if (const auto home = home_dir()) out.suggestions = backup::suggestions(*home);
  out.folder = cfg.backup.folder;
  out.last = record_of(cfg, vault);
  return out;
}

namespace {
std::atomic<int> g_schedulers{0};
}

void spawn_scheduler(AppState& state, platform::Shell& shell, const fs::path& vault) {
  // Counted before the thread exists, so a stop_schedulers call right after this one cannot read
  // zero while the thread is still starting.
  ++g_schedulers;
  auto& guard = shared_guard();
  // Taken on the calling thread, so the order of the calls, not of thread start, decides which
  // scheduler survives.
  const std::uint64_t gen = guard.next_generation();
  std::thread([&guard, &state, &shell, vault, gen] {
    scheduler_loop(guard, state, shell, vault, gen, SchedulerTiming{});
    --g_schedulers;
  }).detach();
}

void stop_schedulers() {
  // No scheduler holds the new number, so each one leaves its loop at its next generation check.
  shared_guard().next_generation();
  // A backup in progress finishes first; sleeping schedulers wake at once.
  while (g_schedulers.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

std::thread start_scheduler(BackupGuard& guard, AppState& state, platform::Shell& shell, const fs::path& vault,
                            SchedulerTiming timing) {
  // This thread is not in g_schedulers, so stop_schedulers does not wait for it; the caller has to
  // join it.
  const std::uint64_t gen = guard.next_generation();
  return std::thread(
      [&guard, &state, &shell, vault, gen, timing] { scheduler_loop(guard, state, shell, vault, gen, timing); });
}

Result<BackupInfo> get_backup(const AppState& state) {
  const auto root = VTRY(state.root());
  return info(root);
}

Result<BackupInfo> set_backup_folder(const AppState& state, const std::optional<std::string>& folder) {
  const auto root = VTRY(state.root());
  if (folder) VCHECK(backup::check_folder(root, fs::path(*folder)));
  VCHECK(config::update([&](config::AppConfig& c) { c.backup.folder = folder; }));
  return info(root);
}

Result<std::optional<BackupInfo>> store_chosen_folder(const AppState& state, const std::optional<std::string>& picked) {
  // Answered before the root is read, so cancelling the picker is no error even without an open
  // vault.
  if (!picked || picked->empty()) return std::optional<BackupInfo>();
  const auto root = VTRY(state.root());
  VCHECK(backup::check_folder(root, fs::path(*picked)));
  VCHECK(config::update([&](config::AppConfig& c) { c.backup.folder = *picked; }));
  return std::optional<BackupInfo>(info(root));
}

Status reveal_backup_folder(platform::Opener& opener) {
  const auto folder = config::load().backup.folder;
  if (!folder) return fail(AppError::not_found("backup folder"));
  struct stat st {};
  // stat follows links, so a link to a folder passes the directory test below.
  if (::stat(folder->c_str(), &st) != 0) return fail(AppError::other(AppError::io_errno(errno).payload()));
  if (!S_ISDIR(st.st_mode)) return fail(AppError::other(AppError::io_errno(ENOTDIR).payload()));
  if (auto opened = opener.open_path(fs::path(*folder)); !opened)
    return fail(AppError::other(opened.error().message()));
  return {};
}

}  // namespace vaskel::backup_schedule
