// The query language of the full search: words, phrases in double quotes,
// and the filters $task, $words and $updated. Reads no files: the search
// hands it the clock, each note's modification time, text and rel.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vaskel::search_query {

// Whole seconds that a span can spell (counts up to 64 bits of units);
// arithmetic beyond the range saturates at the largest value.
using Seconds = std::chrono::duration<std::uint64_t>;

struct UpdatedFilter {
  enum class Kind : std::uint8_t { Within, OlderThan, Today };
  Kind kind = Kind::Today;
  Seconds span{0};  // Within and OlderThan
  bool operator==(const UpdatedFilter&) const = default;
};

enum class TaskFilter : std::uint8_t { Open, Done };

struct QueryFilters {
  std::optional<std::pair<std::uint64_t, std::uint64_t>> words;  // least, most; both included
  std::optional<UpdatedFilter> updated;
  std::optional<TaskFilter> task;

  bool operator==(const QueryFilters&) const = default;
  bool any() const { return words || updated || task; }

  // Whether the file's modification time passes the updated filter (true
  // without one). A time in the future has age 0.
  bool accepts_mtime(std::chrono::system_clock::time_point now, std::chrono::system_clock::time_point mtime) const;
  // Whether the text's word count passes the words filter (true without one).
  bool accepts_words(std::string_view text) const;
  // Nothing without a task filter; else the 0-based line numbers of the
  // note's task lines of the asked kind, in line order.
  std::optional<std::vector<std::size_t>> task_lines(std::string_view rel, std::string_view text) const;
};

struct Parsed {
  // The search words as typed, then each phrase in double quotes, joined by
  // single spaces.
  std::string text;
  QueryFilters filters;
};

// Never fails: what cannot be read as a filter stays a search word.
Parsed parse(std::string_view query);

// The duration of "<digits>d", "<digits>w" or "<digits>m" (30 days).
std::optional<Seconds> span(std::string_view text);

// Words as the $words filter counts them: runs of letters and digits, and
// each kana, CJK ideograph or Hangul syllable on its own.
std::uint64_t word_count(std::string_view text);

}  // namespace vaskel::search_query
