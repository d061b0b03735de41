/*
 * Counts named events for the current UTC day in one in-memory tally per process and mirrors it to
 * a JSON file. An event goes from record, which finds the folder and date and swallows exceptions,
 * to detail::count, which checks the settings, takes the mutex, raises the counters and rewrites
 * the file. The mutex is held through the write, so threads of one process cannot interleave their
 * output. Separate processes use separate files, named by a random id.
 */
#include "settings/usage.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/fileio.hpp"
#include "base/paths.hpp"
#include "base/util.hpp"
#include "base/uuid.hpp"
#include "settings/config.hpp"

namespace vaskel::usage {

namespace {

std::mutex tally_mutex;
std::optional<Tally> TALLY;  // guarded by tally_mutex

constexpr std::array<std::string_view, 26> kFrontEndEvents = {
    "app_open",        "view_graph",    "view_library", "view_projects", "board_view",     "split",       "focus_mode",
    "palette",         "find_replace",  "note_history", "export_pdf",    "export_html",    "export_copy", "import",
    "paragraph_focus", "zoom",          "search_panel", "issue_status",  "issue_priority", "issue_move",  "issue_add",
    "issue_capture",   "issue_promote", "issue_brief",  "tasks_project", "agent_activity",
};

bool lower_alpha(char c) { return c >= 'a' && c <= 'z'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

// Keeps the first 12 of the UUID's 32 hex digits, skipping the dashes.
std::string random_id() {
  std::string hex;
  for (const char c : uuid::v4())
    if (c != '-' && hex.size() < 12) hex.push_back(c);
  return hex;
}

}  // namespace

bool valid_event(std::string_view name) {
  if (name.empty() || name.size() > 48 || !lower_alpha(name.front())) return false;
  return std::all_of(name.begin() + 1, name.end(),
                     [](char c) { return lower_alpha(c) || digit(c) || c == '_' || c == ':' || c == '.' || c == '-'; });
}

bool enabled(const fs::path& config_dir) {
  if (const char* dnt = std::getenv("DO_NOT_TRACK"); dnt && *dnt && std::string_view(dnt) != "0") return false;
  auto text = fileio::read_file(config_dir / "config.json");
  if (!text) return true;
  const auto j = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
  // A failed parse yields a discarded value, which is not an object, so this covers broken JSON
  // too. Below, a usageStats of 0 or "false" is no boolean and leaves counting on.
  if (!j.is_object()) return true;
  const auto it = j.find("usageStats");
  return it == j.end() || !it->is_boolean() || it->get<bool>();
}

std::string today() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::gmtime_r(&now, &tm);
  char buf[16];
  const std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return std::string(buf, n);
}

std::string slug(std::string_view name) {
  const std::string lowered = util::lower(util::trim(name));
  std::string out;
  // Bytes of a non-ASCII character are all "other" characters; their run
  // gives one "-" like any other run.
  for (const char c : lowered) {
    if (lower_alpha(c) || digit(c)) {
      out.push_back(c);
    } else if (!out.empty() && out.back() != '-') {
      out.push_back('-');
    }
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  // The cut can fall right after a "-", as with 31 letters, a space and more text, so the end is
  // stripped a second time. A shorter name such as "My Client 2.0!" gives "my-client-2-0".
  if (out.size() > 32) out.resize(32);
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out.empty() ? "unknown" : out;
}

Tally Tally::make(const fs::path& config_dir, std::string day) {
  Tally t;
  t.folder = config_dir / "usage";
  // The file name needs day, so it is built before day is moved from.
  t.file = t.folder / (day + "." + random_id() + ".json");
  t.day = std::move(day);
  return t;
}

namespace detail {

void count(const fs::path& config_dir, std::string_view name, const std::string& day) {
  // The braces pick the initializer_list overload; a bare name would make this function call
  // itself without end.
  count(config_dir, {name}, day);
}

void count(const fs::path& config_dir, std::initializer_list<std::string_view> names, const std::string& day) {
  if (std::none_of(names.begin(), names.end(), valid_event) || !enabled(config_dir)) return;
  std::lock_guard lock(tally_mutex);
  // At midnight UTC the first count starts a new tally with a new file; the old day's file stays
  // as last written.
  if (!TALLY || TALLY->day != day) TALLY = Tally::make(config_dir, day);
  for (const std::string_view name : names)
    if (valid_event(name)) ++TALLY->counts[std::string(name)];
  std::error_code ec;
  fs::create_directories(TALLY->folder, ec);
  // The counts stay in memory, so a later successful write includes them.
  if (ec) return;
  const nlohmann::json counts = TALLY->counts;
  // A plain overwrite, not a flushed rename: this runs on every tool call,
  // and the reporter treats a tally it catches half-written as empty.
  (void)fileio::write_file(TALLY->file, counts.dump());
}

// count compares the day and not the folder, so switching to another configuration folder on the
// same day needs this call first.
void reset() {
  std::lock_guard lock(tally_mutex);
  TALLY.reset();
}

}  // namespace detail

void record(std::string_view name) { record({name}); }

void record(std::initializer_list<std::string_view> names) {
  try {
    if (std::none_of(names.begin(), names.end(), valid_event)) return;
    const auto dir = paths::config_dir();
    if (!dir) return;
    detail::count(*dir, names, today());
  } catch (...) {
    // Counting never disturbs its caller.
  }
}

void record_usage(std::string_view event) {
  if (std::find(kFrontEndEvents.begin(), kFrontEndEvents.end(), event) != kFrontEndEvents.end()) record(event);
}

Status set_usage_stats(bool on) {
  return config::update([on](config::AppConfig& cfg) { cfg.usage_stats = on; });
}

bool get_usage_stats() { return config::load().usage_stats; }

}  // namespace vaskel::usage
