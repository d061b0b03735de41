// Open tasks: Markdown task lines with an empty box, anywhere in any note,
// and ticking one off. A simpler reading than the issue grammar: only the
// empty box counts, a quote prefix is allowed, no tokens are read.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.hpp"

namespace vaskel::tasks {

namespace fs = std::filesystem;

struct OpenTask {
  std::string rel;
  std::string title;     // the note's file stem
  std::size_t line = 0;  // 0-based, in the text split at line feeds
  std::string text;
  bool operator==(const OpenTask&) const = default;
};

// {"line", "rel", "text", "title"} (generic JSON keeps keys sorted).
void to_json(nlohmann::json& j, const OpenTask& t);

// The task text when the line is an open task line, else nothing.
std::optional<std::string> open_task_text(std::string_view line);

// The open tasks of one note's text, in line order, fenced code skipped.
std::vector<OpenTask> tasks_of(const std::string& rel, std::string_view text);

// Every open task of the vault, sorted by lower-cased rel, then line.
Result<std::vector<OpenTask>> open_tasks(const fs::path& vault);

// Ticks the box of `line` when that line is still the open task `text`;
// invalid_input "task no longer exists" otherwise, and nothing is written.
Status complete_task(const fs::path& vault, std::string_view rel, std::size_t line, std::string_view text);

}  // namespace vaskel::tasks
