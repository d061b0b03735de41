// The readers of the activity log that the note store and the history use:
// who last wrote a note, who wrote each snapshot, and what one write changed.
#include <algorithm>
#include <limits>

#include "base/fileio.hpp"
#include "base/util.hpp"
#include "text/issues.hpp"
#include "vault/agent_log.hpp"
#include "vault/history.hpp"
#include "vault/notes.hpp"
#include "vault/vault.hpp"

namespace vaskel::agent_log {

namespace {

constexpr std::int64_t kTaskGraceMs = 120'000;

// Clamps instead of wrapping. Addition overflows only when both operands share a sign, so the sign
// of b tells which end was passed.
std::int64_t sat_add(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (__builtin_add_overflow(a, b, &r))
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  return r;
}

// The mirror of sat_add: taking away a positive b can only pass the minimum, a negative b only the
// maximum.
std::int64_t sat_sub(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (__builtin_sub_overflow(a, b, &r))
    return b > 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
  return r;
}

}  // namespace

std::vector<Event> parse_lines(std::string_view text) {
  std::vector<Event> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto nl = text.find('\n', pos);
    auto line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    // Only a line ended by "\n" loses its "\r"; an unterminated last line reaches parse_line as it
    // stands. For "a\r\nb" the lines are "a" and "b".
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (auto e = parse_line(line)) out.push_back(std::move(*e));
    // Must come before the step below: npos + 1 wraps to 0 and would start the text over without
    // end.
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  return out;
}

std::vector<Event> read_events(const fs::path& vault) {
  auto text = fileio::read_text(log_path(vault));
  if (!text) return {};
  return parse_lines(*text);
}

std::optional<std::string> last_writer(const fs::path& vault, std::string_view rel, std::int64_t window_ms) {
  const auto bound = sat_sub(util::now_ms(), window_ms);
  auto events = read_events(vault);
  // Walks back in file order, so the last matching line wins even if an earlier one has a later
  // time. A line older than the bound is skipped rather than ending the search, as nothing here
  // requires times to ascend.
  for (auto it = events.rbegin(); it != events.rend(); ++it) {
    const auto* w = it->as<Event::Write>();
    if (w && w->rel == rel && w->at >= bound) return w->agent;
  }
  return std::nullopt;
}

void attribute(const fs::path& vault, std::string_view rel, std::vector<history::SnapshotMeta>& snapshots) {
  if (snapshots.empty()) return;
  for (const auto& e : read_events(vault)) {
    const auto* w = e.as<Event::Write>();
    if (!w || w->rel != rel) continue;
    // The snapshot that the note's next write made holds this write's text.
    history::SnapshotMeta* pick = nullptr;
    // The comparison is strict, and the smallest later stamp is searched for, so the order of the
    // snapshots does not matter. With stamps 100, 200 and 300, a write at 150 picks 200.
    for (auto& s : snapshots)
      if (s.timestamp > w->at && (!pick || s.timestamp < pick->timestamp)) pick = &s;
    // Two writes with no snapshot between them pick the same one, and the later line in the log
    // overwrites the earlier agent.
    if (pick) pick->agent = w->agent;
  }
}

std::pair<std::optional<std::string>, std::optional<std::string>> texts(const fs::path& vault, std::string_view rel,
                                                                        std::optional<std::int64_t> before,
                                                                        std::int64_t at) {
  // The history folder is named by the rel; a rel that does not stay inside
  // the notes folder must not lead the history reads elsewhere.
  const bool sound = vault::resolve_rel(vault, rel).has_value();

  std::optional<std::string> before_text;
  if (!before) {
    before_text = std::string();
  } else if (sound) {
    // A snapshot that cannot be read leaves before_text unset, which callers can tell from the
    // empty text of a write that had no earlier snapshot.
    if (auto t = history::read_snapshot(vault, rel, *before)) before_text = std::move(*t);
  }

  // Follows the rule of attribute: the earliest snapshot after the write holds the text it left
  // behind.
  std::optional<std::int64_t> next;
  if (sound) {
    for (const auto& s : history::list_snapshots(vault, rel))
      if (s.timestamp > at && (!next || s.timestamp < *next)) next = s.timestamp;
  }
  std::optional<std::string> after_text;
  if (next) {
    if (auto t = history::read_snapshot(vault, rel, *next)) after_text = std::move(*t);
  } else {
    // With no later snapshot, the note itself still holds the result. A failed read counts as
    // empty text here, whereas a failed snapshot read above gives none.
    auto t = notes::read_note(vault, rel);
    after_text = t ? std::move(*t) : std::string();
  }
  return {std::move(before_text), std::move(after_text)};
}

nlohmann::ordered_json to_json(const TaskChange& c) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["rel"] = c.rel;
  j["before"] = c.before ? nlohmann::ordered_json(*c.before) : nlohmann::ordered_json(nullptr);
  j["after"] = c.after ? nlohmann::ordered_json(*c.after) : nlohmann::ordered_json(nullptr);
  return j;
}

void to_json(nlohmann::ordered_json& j, const TaskChange& c) { j = to_json(c); }

// Works in two passes over one reading of the log: the first finds the claim that starts the span,
// the second gathers one entry per note written within it.
std::optional<std::vector<TaskChange>> task_changes(const fs::path& vault, std::string_view agent, std::string_view rel,
                                                    std::string_view title, std::int64_t t) {
  const auto name = issues::claim_name(agent);
  const auto limit = sat_add(t, kTaskGraceMs);
  const auto events = read_events(vault);

  std::optional<std::int64_t> claimed;
  for (const auto& e : events) {
    const auto* c = e.as<Event::Claim>();
    // The claim with the greatest time wins, wherever it stands in the file; claims after the
    // limit are ignored, so claiming again later does not move the start.
    if (c && c->agent == name && c->rel == rel && c->title == title && c->at <= limit && (!claimed || c->at > *claimed))
      claimed = c->at;
  }
  if (!claimed) return std::nullopt;

  struct Touched {
    std::optional<std::int64_t> before;
    std::string rel;
    std::int64_t at;
  };
  std::vector<Touched> touched;
  for (const auto& e : events) {
    const auto* w = e.as<Event::Write>();
    if (!w || w->agent != name || w->at < *claimed || w->at > limit) continue;
    auto it = std::find_if(touched.begin(), touched.end(), [&](const Touched& x) { return x.rel == w->rel; });
    // The first line for a note fixes its "before", and later ones only push the time forward, so
    // texts spans all the writes. Writes at 10 (before 9) and 50 become before 9, at 50.
    if (it == touched.end()) touched.push_back({w->before, w->rel, w->at});
    else it->at = std::max(it->at, w->at);
  }

  std::vector<TaskChange> out;
  out.reserve(touched.size());
  for (auto& x : touched) {
    auto [b, a] = texts(vault, x.rel, x.before, x.at);
    out.push_back({std::move(x.rel), std::move(b), std::move(a)});
  }
  return out;
}

}  // namespace vaskel::agent_log
