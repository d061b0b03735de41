/*
 * Reduces the agent log to what a view needs. writes_since and recent take the whole list of
 * events and filter or cut it, while tail reads from a byte offset on and parses just the complete
 * lines there. Nothing is kept between calls, so a follower has to hold its own position and pass
 * each returned offset to the next tail call.
 */
#include "projects/agent_activity.hpp"

#include <algorithm>
#include <unordered_map>

#include "base/fileio.hpp"

namespace vaskel::agent_activity {

nlohmann::ordered_json to_json(const NoteWrite& w) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["rel"] = w.rel;
  j["agent"] = w.agent;
  j["at"] = w.at;
  return j;
}

// These overloads are the ones nlohmann::json finds by argument-dependent lookup when it converts
// the structs.
void to_json(nlohmann::ordered_json& j, const NoteWrite& w) { j = to_json(w); }
void to_json(nlohmann::ordered_json& j, const Tail& t) { j = to_json(t); }

nlohmann::ordered_json to_json(const Tail& t) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  auto events = nlohmann::ordered_json::array();
  for (const auto& e : t.events) events.push_back(agent_log::to_json(e));
  j["events"] = std::move(events);
  j["offset"] = t.offset;
  return j;
}

std::vector<NoteWrite> writes_since(const fs::path& vault, std::int64_t since) {
  std::vector<NoteWrite> out;
  std::unordered_map<std::string, std::size_t> index;
  for (const auto& e : agent_log::read_events(vault)) {
    const auto* w = e.as<Event::Write>();
    if (!w || w->at <= since) continue;
    // index maps a note to its slot in out, so a later record of the same note replaces the
    // earlier one in place: the last in log order stays.
    auto [it, fresh] = index.try_emplace(w->rel, out.size());
    if (fresh) out.push_back({w->rel, w->agent, w->at});
    else out[it->second] = {w->rel, w->agent, w->at};
  }
  // Stable, so notes with equal times keep the order in which they entered out.
  std::stable_sort(out.begin(), out.end(), [](const NoteWrite& a, const NoteWrite& b) { return a.at > b.at; });
  return out;
}

std::pair<std::optional<std::string>, std::optional<std::string>> write_change(const fs::path& vault,
                                                                               std::string_view rel,
                                                                               std::optional<std::int64_t> before,
                                                                               std::int64_t at) {
  return agent_log::texts(vault, rel, before, at);
}

Tail tail(const fs::path& vault, std::uint64_t offset) {
  const auto path = agent_log::log_path(vault);
  // Reading from the byte before the offset tells whether the offset still
  // stands at a line start.
  auto slice = fileio::read_file_from(path, offset > 0 ? offset - 1 : 0);
  // An unreadable log sends the follower back to 0, to read from the start next time.
  if (!slice) return {{}, 0};
  std::uint64_t start = offset;
  std::string_view chunk = slice->bytes;
  bool at_line_start = true;
  // An offset equal to the size is not past the end: the slice holds just the byte before it, the
  // chunk is empty once that byte is dropped, and the same offset is returned.
  if (offset > slice->size) {
    start = 0;
    slice = fileio::read_file_from(path, 0);
    if (!slice) return {{}, 0};
    chunk = slice->bytes;
  } else if (offset > 0) {
    at_line_start = !chunk.empty() && chunk.front() == '\n';
    chunk.remove_prefix(std::min<std::size_t>(1, chunk.size()));
  }

  std::size_t skipped = 0;
  if (!at_line_start) {
    // A trim shortened the file under this offset: the rest of this line
    // belongs to some other record.
    auto nl = chunk.find('\n');
    // No line start is in sight yet, so the position stays and the next call looks again.
    if (nl == std::string_view::npos) return {{}, start};
    skipped = nl + 1;
    chunk.remove_prefix(skipped);
  }
  auto last = chunk.rfind('\n');
  if (last == std::string_view::npos) return {{}, start + skipped};
  auto taken = chunk.substr(0, last + 1);
  // The offset counts raw bytes, as lossy_utf8 may change the length. From offset 100, a 50-byte
  // chunk whose last newline is at index 39 has 40 bytes parsed and gives 140.
  return {agent_log::parse_lines(fileio::lossy_utf8(taken)), start + skipped + taken.size()};
}

std::vector<Event> recent(const fs::path& vault, std::size_t limit) {
  auto events = agent_log::read_events(vault);
  // Reversed before the cut, so that the oldest records are the ones dropped.
  std::reverse(events.begin(), events.end());
  if (events.size() > limit) events.erase(events.begin() + static_cast<std::ptrdiff_t>(limit), events.end());
  return events;
}

}  // namespace vaskel::agent_activity
