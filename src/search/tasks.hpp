// Open tasks: Markdown task lines with an empty box, anywhere in any note,
// and ticking one off. A simpler reading than the issue grammar: only the
// empty box counts, a quote prefix is allowed, no tokens are read.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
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

// The open tasks of one note, held compactly for notes with very many: the
// rel and title once, the texts end to end in one buffer.
struct NoteTasks {
  struct Task {
    std::size_t line = 0;
    std::size_t end = 0;  // the text is texts[previous task's end, end)
  };
  std::string rel;
  std::string title;
  std::string texts;
  std::vector<Task> tasks;

  std::string_view text(std::size_t i) const;
};

// The notes that hold open tasks, in walk order.
Result<std::vector<NoteTasks>> open_tasks_by_note(const fs::path& vault);

// fn(note, task index) for every task of `notes` in the order of open_tasks.
void for_each_in_order(const std::vector<NoteTasks>& notes,
                       const std::function<void(const NoteTasks&, std::size_t)>& fn);

// Ticks the box of `line` when that line is still the open task `text`;
// invalid_input "task no longer exists" otherwise, and nothing is written.
Status complete_task(const fs::path& vault, std::string_view rel, std::size_t line, std::string_view text);

}  // namespace vaskel::tasks
