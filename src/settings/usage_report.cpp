/*
 * Turns the tally files of past days into one report per day and posts them from a background
 * thread. Each pass reloads the configuration, reduces it to short words, groups the files by the
 * day in their names and adds up their counts. Files are deleted once their day is accepted, too
 * old or without counts, and all of them go when counting is switched off. A day whose post fails
 * keeps its files and is tried again on the next pass.
 */
#include "settings/usage_report.hpp"

#include <ctime>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "base/fileio.hpp"
#include "base/paths.hpp"
#include "base/version.hpp"
#include "settings/config.hpp"
#include "settings/config_types.hpp"
#include "settings/usage.hpp"

#ifndef VASKEL_USAGE_ENDPOINT
#define VASKEL_USAGE_ENDPOINT "https://usage.vaskel.app"
#endif

namespace vaskel::usage_report {

namespace fs = std::filesystem;

namespace {

const char* on_off(bool b) { return b ? "on" : "off"; }

// Uses the enumerator's value as an index into the word list, so list order must follow the enum:
// value 2 gives the third word. A value past the end gives an empty string.
template <typename E>
std::string w(E e) {
  const auto i = static_cast<std::size_t>(e);
  return i < config::Words<E>::list.size() ? std::string(config::Words<E>::list[i]) : std::string();
}

// Seconds since the epoch of the day's UTC midnight; none unless "YYYY-MM-DD" names a real date.
std::optional<std::int64_t> day_start(std::string_view d) {
  if (d.size() != 10 || d[4] != '-' || d[7] != '-') return std::nullopt;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (d[i] < '0' || d[i] > '9') return std::nullopt;
  auto num = [&](std::size_t at, std::size_t n) {
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (d[i] - '0');
    return v;
  };
  std::tm tm{};
  tm.tm_year = num(0, 4) - 1900;
  tm.tm_mon = num(5, 2) - 1;
  tm.tm_mday = num(8, 2);
  // timegm rewrites its argument, so the requested fields are saved first for the comparison.
  const std::tm asked = tm;
  const std::time_t t = ::timegm(&tm);
  // timegm normalises 02-30 into March; a changed field means no such date.
  if (tm.tm_year != asked.tm_year || tm.tm_mon != asked.tm_mon || tm.tm_mday != asked.tm_mday) return std::nullopt;
  return static_cast<std::int64_t>(t);
}

// All or nothing: one negative, fractional or non-numeric value rejects the whole file, so no
// partial counts reach a sum.
std::optional<std::map<std::string, std::uint64_t>> read_tally(const fs::path& file) {
  auto text = fileio::read_text(file);
  if (!text) return std::nullopt;
  auto j = nlohmann::json::parse(*text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  std::map<std::string, std::uint64_t> out;
  for (const auto& [k, v] : j.items()) {
    if (!v.is_number_unsigned()) return std::nullopt;
    out[k] = v.get<std::uint64_t>();
  }
  return out;
}

struct Day {
  std::map<std::string, std::uint64_t> counts;
  std::vector<fs::path> files;
};

void remove_all(const Day& d) {
  std::error_code ec;
  for (const auto& f : d.files) fs::remove(f, ec);
}

}  // namespace

Summary settings(const config::AppConfig& c) {
  Summary s;
  if (!c.vault_path) {
    s["agentAccess"] = "none";
  } else {
    auto it = c.cli_access.find(*c.vault_path);
    // A vault without an entry is reported as read_only.
    s["agentAccess"] = it == c.cli_access.end() ? w(config::CliAccess::read_only) : w(it->second);
  }
  // Reports whether a backup folder is set, not its path.
  s["backup"] = on_off(c.backup.folder.has_value());
  s["cursorAnimation"] = on_off(c.cursor_animation);
  s["darkPalette"] = w(c.dark_palette);
  s["fontSize"] = w(c.typography.font_size);
  s["imageUpload"] = w(c.image_upload.mode);
  s["language"] = w(c.language);
  s["lightPalette"] = w(c.light_palette);
  s["lineHeight"] = w(c.typography.line_height);
  s["lineWidth"] = w(c.typography.line_width);
  s["mcpServer"] = on_off(c.mcp_server.enabled);
  s["outlineSound"] = on_off(c.outline_sound);
  s["paragraphFocus"] = on_off(c.paragraph_focus);
  s["pdfPaper"] = w(c.pdf.paper);
  s["theme"] = w(c.theme);
  s["typewriter"] = on_off(c.typewriter_scroll);
  return s;
}

nlohmann::ordered_json build_report(const std::string& day, const std::map<std::string, std::uint64_t>& counts,
                                    const Summary& summary) {
  nlohmann::ordered_json r;
  // Created up front so that an empty map gives {} and not null.
  r["counts"] = nlohmann::ordered_json::object();
  for (const auto& [k, v] : counts) r["counts"][k] = v;
  r["day"] = day;
  r["settings"] = nlohmann::ordered_json::object();
  for (const auto& [k, v] : summary) r["settings"][k] = v;
#if defined(__aarch64__)
  const char* cpu = "aarch64";
#elif defined(__x86_64__)
  const char* cpu = "x86_64";
#else
  const char* cpu = "unknown";
#endif
#if defined(__APPLE__)
  const char* os = "darwin";
#else
  const char* os = "linux";
#endif
  r["t"] = std::string(os) + "-" + cpu;
  r["v"] = std::string(kVersion);
  return r;
}

void send_due(const fs::path& config_dir, const Summary& summary, const std::string& today, const Post& post) {
  const bool enabled = usage::enabled(config_dir);
  std::error_code ec;
  fs::directory_iterator it(config_dir / "usage", ec);
  if (ec) return;
  std::map<std::string, Day> days;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    if (name.size() < 10 || !fileio::valid_utf8(name)) continue;
    const std::string day = name.substr(0, 10);
    // Files whose names do not begin with a real date are neither counted nor deleted.
    if (!day_start(day)) continue;
    Day& d = days[day];
    // Listed before it is read, so an unreadable tally is still removed along with its day. Two
    // processes' files with app_open at 2 and 3 add up to 5.
    d.files.push_back(it->path());
    if (auto counts = read_tally(it->path()))
      for (const auto& [k, v] : *counts) d.counts[k] += v;
  }
  const auto now = day_start(today);
  for (const auto& [day, d] : days) {
    // Comes before the date check, so switching counting off removes today's files as well.
    if (!enabled) {
      remove_all(d);
      continue;
    }
    // Fixed-width dates sort as text in calendar order. Today is left alone because processes may
    // still be rewriting its files.
    if (day >= today) continue;
    const auto start = day_start(day);
    // 1'296'000 seconds are 15 days of 86'400. A day 14 days back (1'209'600) is still sent; one
    // 15 days back is dropped unsent. If today does not parse, the age test is skipped.
    if (d.counts.empty() || (now && start && *now - *start >= 1'296'000)) {
      remove_all(d);
      continue;
    }
    if (post(build_report(day, d.counts, summary))) remove_all(d);
  }
}

std::string_view endpoint() { return VASKEL_USAGE_ENDPOINT; }

bool post(platform::HttpClient& http, std::string_view base, const nlohmann::ordered_json& report) {
  std::string url(base);
  while (url.ends_with('/')) url.pop_back();
  platform::HttpRequest request;
  request.method = "POST";
  request.url = url + "/usage";
  request.headers = {{"Content-Type", "application/json"}};
  // Compact output; the replace handler substitutes invalid UTF-8 where the default would throw.
  request.body = report.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  request.timeout = std::chrono::seconds(20);
  auto response = http.send(request);
  // A transport failure and any status outside 200 to 299 count as not delivered, which makes
  // send_due keep the files.
  return response && response->status >= 200 && response->status <= 299;
}

void report_pass(const Post& post) {
  auto dir = paths::config_dir();
  if (!dir) return;
  send_due(*dir, settings(config::load()), usage::today(), post);
}

// The detached thread loops without end and holds http by reference, so http must outlive it; base
// is moved into the thread's own closure. The app_open event is recorded at once, while the first
// pass waits for schedule.first.
void start(platform::HttpClient& http, Schedule schedule, std::string base) {
  usage::record("app_open");
  try {
    std::thread([&http, schedule, base = std::move(base)] {
      std::this_thread::sleep_for(schedule.first);
      const Post send = [&http, &base](const nlohmann::ordered_json& report) { return post(http, base, report); };
      while (true) {
        report_pass(send);
        std::this_thread::sleep_for(schedule.every);
      }
    }).detach();
  } catch (const std::system_error&) {
    fatal("failed to spawn thread");
  }
}

}  // namespace vaskel::usage_report
