// Issues are Markdown task lines inside ordinary notes. This is the reading
// half: which lines are tasks, what their words mean, and how a note's lines
// become Issue records. The grammar is a file format shared with the front
// end and with agents writing lines by hand, so every test here is exact.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.hpp"

namespace vaskel::issues {

// Declaration order indexes the written boxes.
enum class IssueStatus : std::uint8_t { Todo, Doing, Done, Canceled };
// Declaration order is the rank: urgent first.
enum class Priority : std::uint8_t { Urgent, High, Medium, Low };

// The words of the statuses and priorities, in the enums' order: the one
// list behind the JSON forms, the command arguments and the agent tools.
inline constexpr std::array<std::string_view, 4> kStatusWords = {"todo", "doing", "done", "canceled"};
inline constexpr std::array<std::string_view, 4> kPriorityWords = {"urgent", "high", "medium", "low"};

// "todo", "doing", "done", "canceled".
std::string_view status_word(IssueStatus s);
// "[ ]", "[/]", "[x]", "[-]".
std::string_view status_box(IssueStatus s);
// Exactly the four JSON words.
std::optional<IssueStatus> status_from_word(std::string_view word);

// "urgent", "high", "medium", "low".
std::string_view priority_word(Priority p);
// "!urgent", "!high", "!medium", "!low".
std::string_view priority_text(Priority p);
// Exactly the four JSON words ("med" is none).
std::optional<Priority> priority_from_word(std::string_view word);

// JSON readers: a string holding one of the words, else the reader's
// unknown-variant error naming the accepted words.
Result<IssueStatus> status_from_json(const nlohmann::json& j);
Result<Priority> priority_from_json(const nlohmann::json& j);

void to_json(nlohmann::json& j, IssueStatus s);
void to_json(nlohmann::ordered_json& j, IssueStatus s);
void to_json(nlohmann::json& j, Priority p);
void to_json(nlohmann::ordered_json& j, Priority p);

struct ListItem {
  std::size_t indent = 0;      // bytes of leading white space
  std::size_t body_start = 0;  // indent + 2
  std::string_view body;       // the rest of the line after the bullet and its space
};
// A "-", "*" or "+" bullet followed by a space, after any white space.
std::optional<ListItem> list_body(std::string_view line);

struct TaskLine {
  std::string text;
  std::size_t indent = 0;
  std::size_t box_offset = 0;  // indent + 2; edits splice the line here
  IssueStatus status = IssueStatus::Todo;
};
std::optional<TaskLine> task_line(std::string_view line);

// ---- Word tests ----

std::optional<Priority> priority_token(std::string_view word);

enum class StampKind : std::uint8_t { Created, Done, Canceled };
struct Stamp {
  StampKind kind = StampKind::Created;
  std::string date;
  bool operator==(const Stamp&) const = default;
};
std::optional<Stamp> stamp_token(std::string_view word);
// The name after "+".
std::optional<std::string> agent_token(std::string_view word);
// The name after "✓by:".
std::optional<std::string> done_by_token(std::string_view word);

struct Tokens {
  std::string title;
  std::optional<Priority> priority;
  std::optional<std::string> due;
  std::vector<std::string> tags;
  std::optional<std::string> agent;
  std::optional<std::string> done_by;
  std::optional<std::string> created;
  std::optional<std::string> closed;
  bool operator==(const Tokens&) const = default;
};
// The words of a text, split at runs of Unicode white space.
std::vector<std::string_view> words(std::string_view text);

Tokens tokens(std::string_view text);

struct Issue {
  std::string rel;
  std::size_t line = 0;
  std::string text;
  std::string title;
  IssueStatus status = IssueStatus::Todo;
  std::optional<Priority> priority;
  std::optional<std::string> due;
  std::vector<std::string> tags;
  std::optional<std::string> agent;
  std::optional<std::string> done_by;
  std::optional<std::string> created;
  std::optional<std::string> closed;
  std::vector<std::string> notes;
  std::size_t depth = 0;
  bool operator==(const Issue&) const = default;
};

// Keys in field order ("doneBy" for done_by); absent options as null.
nlohmann::ordered_json to_json(const Issue& issue);
void to_json(nlohmann::ordered_json& j, const Issue& issue);

// Every task line of the note in line order, with nesting and notes.
std::vector<Issue> parse_issues(std::string_view rel, std::string_view text);

// An agent or client name made fit for tokens and the agent log: trimmed,
// inner white space turned into "-", everything but letters, digits, "-",
// "/" and "_" dropped. May be empty.
std::string claim_name(std::string_view name);

// The local time as "%Y-%m-%dT%H:%M".
std::string now_stamp();

// The trimmed text with its created stamp, and for Done or Canceled its
// closing stamp, all from one reading of the clock.
std::string new_issue_text(std::string_view text, IssueStatus status);
// The same with a given stamp.
std::string new_issue_text(std::string_view text, IssueStatus status, std::string_view stamp);

}  // namespace vaskel::issues
