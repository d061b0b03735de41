/*
 * Keeps a small JSON record on disk for a serving process and reads such records back for a
 * listing. Presence::start writes the record with the pid, vault and start time, set_client
 * rewrites it once the client's name is known, and the destructor removes it. live_sessions goes
 * the other way: it parses the files of the folder, removes those whose process is gone and
 * returns the rest that match the vault. What to_json writes must keep passing parse_session, or
 * the session drops out of the listing.
 */
#include "agents/presence.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <system_error>

#include <fmt/core.h>

#include "base/fileio.hpp"
#include "base/util.hpp"

namespace vaskel::agents::presence {

using nlohmann::json;
using nlohmann::ordered_json;

ordered_json to_json(const Session& s) {
  ordered_json j;
  j["pid"] = s.pid;
  j["vault"] = s.vault;
  j["client"] = s.client;
  j["startedMs"] = s.started_ms;
  return j;
}

std::optional<Session> parse_session(std::string_view text) {
  const json j = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!j.is_object()) return std::nullopt;
  const auto pid = j.find("pid");
  const auto vault = j.find("vault");
  const auto client = j.find("client");
  const auto started = j.find("startedMs");
  if (pid == j.end() || vault == j.end() || client == j.end() || started == j.end()) return std::nullopt;
  // Negative and fractional numbers fail the type test. The range is tested before the cast below,
  // which would turn 4294967296 into 0.
  if (!pid->is_number_unsigned() || pid->get<std::uint64_t>() > UINT32_MAX) return std::nullopt;
  if (!vault->is_string() || !client->is_string() || !started->is_number_unsigned()) return std::nullopt;
  return Session{static_cast<std::uint32_t>(pid->get<std::uint64_t>()), vault->get<std::string>(),
                 client->get<std::string>(), started->get<std::uint64_t>()};
}

std::unique_ptr<Presence> Presence::start(const fs::path& folder, std::string_view vault) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec || !fileio::is_dir(folder)) return nullptr;
  Session s;
  s.pid = static_cast<std::uint32_t>(::getpid());
  s.vault = fileio::lossy_utf8(vault);
  // A clock before 1970 gives a negative time, which is raised to 0; cast as it is, -1 would
  // become the largest 64-bit value and sort last.
  s.started_ms = static_cast<std::uint64_t>(std::max<std::int64_t>(0, util::now_ms()));
  // The path first: the arguments' order of evaluation is not the source's.
  const fs::path path = folder / fmt::format("{}.json", s.pid);
  std::unique_ptr<Presence> p(new Presence(path, std::move(s)));
  p->write();
  return p;
}

Presence::~Presence() {
  std::error_code ec;
  fs::remove(path_, ec);
}

Session Presence::session() const {
  std::lock_guard lock(mutex_);
  return session_;
}

void Presence::write() {
  std::lock_guard lock(mutex_);
  const std::string text = to_json(session_).dump(-1, ' ', false, ordered_json::error_handler_t::replace);
  // Replaced by rename, so the application never reads half a record.
  (void)fileio::replace_file(path_, text, {.mode = 0600, .follow_link = false});
}

void Presence::set_client(std::string_view name) {
  {
    // The inner block releases the mutex before write(), which locks it again; a std::mutex cannot
    // be locked twice by one thread.
    std::lock_guard lock(mutex_);
    session_.client = fileio::lossy_utf8(name);
  }
  write();
}

bool alive(std::uint32_t pid) {
  // 0 and ids beyond INT_MAX would address process groups, not a process.
  if (pid < 1 || pid > static_cast<std::uint32_t>(INT_MAX)) return false;
  // Signal 0 delivers nothing and just tests whether the process could be signalled.
  return ::kill(static_cast<pid_t>(pid), 0) == 0;
}

std::vector<Session> live_sessions(const fs::path& folder, std::string_view vault) {
  std::vector<Session> kept;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return kept;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path path = it->path();
    const auto text = fileio::read_text(path);
    if (!text) continue;
    const auto session = parse_session(*text);
    if (!session) continue;
    if (!alive(session->pid)) {
      std::error_code rm;
      fs::remove(path, rm);
      continue;
    }
    if (session->vault == vault) kept.push_back(*session);
  }
  // Sessions with the same start time keep the order in which the folder listed them.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const Session& a, const Session& b) { return a.started_ms < b.started_ms; });
  return kept;
}

}  // namespace vaskel::agents::presence
