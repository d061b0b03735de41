// The vault's agent activity log, `.vaskel/agent-log.jsonl`: one compact
// JSON record a line, appended by every process that serves agents, read back
// by the desktop application. Writers never report failures: a record that
// cannot be written is lost and the caller's operation goes on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace vaskel::history {
struct SnapshotMeta;
}

namespace vaskel::agent_log {

namespace fs = std::filesystem;

inline constexpr std::uintmax_t kMaxLogBytes = 1'048'576;

// The log file of a vault.
fs::path log_path(const fs::path& vault);

// One record of the log; `record` holds the kind.
struct Event {
  struct Claim {
    std::int64_t at = 0;
    std::string agent;
    std::string rel;
    std::string title;
    bool operator==(const Claim&) const = default;
  };
  struct Write {
    std::int64_t at = 0;
    std::string agent;
    std::string rel;
    std::optional<std::int64_t> before;
    bool operator==(const Write&) const = default;
  };
  struct Call {
    std::int64_t at = 0;
    std::string agent;
    std::string tool;
    std::optional<std::string> rel;
    bool ok = false;
    bool operator==(const Call&) const = default;
  };
  struct Status {
    std::int64_t at = 0;
    std::string agent;
    std::string text;
    bool operator==(const Status&) const = default;
  };

  std::variant<Claim, Write, Call, Status> record;

  // "claim", "write", "call" or "status".
  std::string_view kind() const;
  std::int64_t at() const;
  const std::string& agent() const;
  template <typename T>
  const T* as() const {
    return std::get_if<T>(&record);
  }

  bool operator==(const Event&) const = default;
};

// {"kind":..., then the fields in declared order}; absent options as null.
nlohmann::ordered_json to_json(const Event& e);
// Hook for `nlohmann::ordered_json j = events;`.
void to_json(nlohmann::ordered_json& j, const Event& e);
// The record's line without its "\n": compact JSON, every control character
// escaped, invalid UTF-8 replaced.
std::string to_line(const Event& e);
// One line read as a record; nullopt for anything that is not a valid one.
std::optional<Event> parse_line(std::string_view line);

// Appends the record and keeps the file under its cap. Never fails.
void append(const fs::path& vault, const Event& e);

// The thread's current agent: none outside as_agent.
std::optional<std::string> current_agent();

namespace detail {
// Sets the thread's current agent for its lifetime and puts the previous one
// back on destruction, also when the operation throws.
class AgentScope {
 public:
  explicit AgentScope(std::string_view agent);
  ~AgentScope();
  AgentScope(const AgentScope&) = delete;
  AgentScope& operator=(const AgentScope&) = delete;

 private:
  std::optional<std::string> saved_;
};
}  // namespace detail

// Runs `op` with the thread's current agent set to the cleaned name ("agent"
// when nothing is left of it) and returns its result unchanged.
template <typename F>
decltype(auto) as_agent(std::string_view agent, F&& op) {
  detail::AgentScope scope(agent);
  return std::forward<F>(op)();
}

// A "claim" record for the cleaned name, whatever the thread's agent.
void record_claim(const fs::path& vault, std::string_view agent, std::string_view rel, std::string_view title);
// The following record only when the thread has a current agent.
void record_write(const fs::path& vault, std::string_view rel, std::optional<std::int64_t> before);
void record_status(const fs::path& vault, std::string_view text);
void record_call(const fs::path& vault, std::string_view tool, std::optional<std::string> rel, bool ok);

// ---- Readers. None fails: a missing or unreadable log has no records. ----

// Every valid record, in file order.
std::vector<Event> read_events(const fs::path& vault);
// The valid records of the text's lines ("\n" ends a line, a "\r" before it
// is dropped, a last line without "\n" counts).
std::vector<Event> parse_lines(std::string_view text);

// The agent of the last "write" line of the note whose `at` is at or after
// now - window_ms.
std::optional<std::string> last_writer(const fs::path& vault, std::string_view rel, std::int64_t window_ms);

// Fills in the agent of each snapshot whose text an agent's write produced.
void attribute(const fs::path& vault, std::string_view rel, std::vector<history::SnapshotMeta>& snapshots);

// The note's text before and after one write: before from the snapshot
// `before` (empty text when none), after from the next snapshot or the note.
std::pair<std::optional<std::string>, std::optional<std::string>> texts(const fs::path& vault, std::string_view rel,
                                                                        std::optional<std::int64_t> before,
                                                                        std::int64_t at);

struct TaskChange {
  std::string rel;
  std::optional<std::string> before;
  std::optional<std::string> after;
  bool operator==(const TaskChange&) const = default;
};
nlohmann::ordered_json to_json(const TaskChange& c);
void to_json(nlohmann::ordered_json& j, const TaskChange& c);

// The notes the agent wrote between its latest claim of the issue and the
// issue's closing time t (plus two minutes); none when it never claimed it.
std::optional<std::vector<TaskChange>> task_changes(const fs::path& vault, std::string_view agent, std::string_view rel,
                                                    std::string_view title, std::int64_t t);

}  // namespace vaskel::agent_log
