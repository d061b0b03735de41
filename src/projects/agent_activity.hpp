// What the activity view shows of the agent log: the newest records, a
// follower of the growing file, the latest agent write of each note, and the
// text before and after one write. Readers only; none fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "vault/agent_log.hpp"

namespace vaskel::agent_activity {

namespace fs = std::filesystem;
using agent_log::Event;

struct NoteWrite {
  std::string rel;
  std::string agent;
  std::int64_t at = 0;
  bool operator==(const NoteWrite&) const = default;
};
nlohmann::ordered_json to_json(const NoteWrite& w);
void to_json(nlohmann::ordered_json& j, const NoteWrite& w);

struct Tail {
  std::vector<Event> events;
  std::uint64_t offset = 0;
  bool operator==(const Tail&) const = default;
};
nlohmann::ordered_json to_json(const Tail& t);
void to_json(nlohmann::ordered_json& j, const Tail& t);

// The latest "write" line of each note whose `at` is after `since`, largest
// `at` first.
std::vector<NoteWrite> writes_since(const fs::path& vault, std::int64_t since);

// The note's text before and after one write (agent_log::texts).
std::pair<std::optional<std::string>, std::optional<std::string>> write_change(const fs::path& vault,
                                                                               std::string_view rel,
                                                                               std::optional<std::int64_t> before,
                                                                               std::int64_t at);

// The complete records from `offset` on, and where the next read starts. A
// line still being written is left for the next call; an offset past the end
// (the log was trimmed) starts again at 0, and one that a trim left inside a
// line moves on to the next line start.
Tail tail(const fs::path& vault, std::uint64_t offset);

// The newest `limit` records, newest first.
std::vector<Event> recent(const fs::path& vault, std::size_t limit);

}  // namespace vaskel::agent_activity
