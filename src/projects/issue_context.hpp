// The lines of a note around one issue line, for the board's side panel: the
// issue's section cut to a window of lines, with the note's revision token,
// and the write of an edited window under a revision check.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.hpp"

namespace vaskel::issue_context {

namespace fs = std::filesystem;

inline constexpr std::size_t kBefore = 80;
inline constexpr std::size_t kAfter = 160;

struct IssueContext {
  std::size_t start = 0;
  std::size_t end = 0;   // exclusive
  std::size_t line = 0;  // as asked for
  std::optional<std::string> heading;
  std::string text;
  std::string rev;
  bool operator==(const IssueContext&) const = default;
};

// {"start", "end", "line", "heading", "text", "rev"} in this order.
nlohmann::ordered_json to_json(const IssueContext& c);
void to_json(nlohmann::ordered_json& j, const IssueContext& c);

// The window of a note's text (pure; `read` adds the file).
IssueContext window(std::string_view text, std::size_t line);

Result<IssueContext> read(const fs::path& vault, std::string_view rel, std::size_t line);

// Replaces lines [start, end) by the content's lines when `rev` still is the
// note's; the new rev. Never a checkpoint.
Result<std::string> write(const fs::path& vault, std::string_view rel, std::size_t start, std::size_t end,
                          std::string_view rev, std::string_view content);

}  // namespace vaskel::issue_context
