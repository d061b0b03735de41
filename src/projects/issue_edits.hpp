// The writing half of the issues module: edits that change one issue line
// of a note (status, claim, priority, text) or add one note line under it.
// Every edit re-reads the note, checks that the line it was told about still
// holds the same task, and changes only that line.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "text/issues.hpp"

namespace vaskel::issues {

namespace fs = std::filesystem;

// The note's lines, split at every "\n"; joining them with "\n" gives back
// the exact text.
Result<std::vector<std::string>> read_lines(const fs::path& vault, std::string_view rel);

// The lines joined with "\n", written through the note store's history-keeping
// write with the caller's checkpoint.
Status save(const fs::path& vault, std::string_view rel, const std::vector<std::string>& lines, bool checkpoint);

// The task at `line`, when that line still is a task with exactly `text`;
// else invalid_input "task no longer exists".
Result<TaskLine> check_line(const std::vector<std::string>& lines, std::size_t line, std::string_view text);

// Byte length of a line's leading white space.
std::size_t indent_of(std::string_view line);

// The index just after the block of the task at `index`: the task line and
// the non-blank lines right after it that are indented deeper.
std::size_t block_end(const std::vector<std::string>& lines, std::size_t index);

// Reads the note's lines, lets `change` edit them (it returns false when
// nothing is to be written) and saves them. The note is read once more just
// before the write; when it changed meanwhile the change is made again on the
// fresh text, so an outside edit elsewhere in the note is never overwritten.
// The note must lie inside the notes folder, symbolic links followed.
using LineChange = std::function<Result<bool>(std::vector<std::string>& lines)>;
Status rewrite(const fs::path& vault, std::string_view rel, bool checkpoint, const LineChange& change);

// The words of a status change: closing stamps and done-by tokens dropped,
// the agent kept only for Doing, then the closing stamp (reused when one of
// the right kind was there, else made from `stamp`) and the done-by token.
std::vector<std::string> restamped(const std::vector<std::string_view>& words, IssueStatus status,
                                   std::string_view stamp);

Status set_issue_status(const fs::path& vault, std::string_view rel, std::size_t line, std::string_view text,
                        IssueStatus status, bool checkpoint);

Status claim_issue(const fs::path& vault, std::string_view rel, std::size_t line, std::string_view text,
                   std::string_view agent, bool checkpoint);

// No priority removes every priority word.
Status set_issue_priority(const fs::path& vault, std::string_view rel, std::size_t line, std::string_view text,
                          std::optional<Priority> priority, bool checkpoint);

// The whole text after the box replaced; the status stays. Never a checkpoint.
Status replace_issue_text(const fs::path& vault, std::string_view rel, std::size_t line, std::string_view text,
                          std::string_view new_text);

// A one-line list item nested under the task, after its block.
Status add_issue_note(const fs::path& vault, std::string_view rel, std::size_t line, std::string_view text,
                      std::string_view note, bool checkpoint);

}  // namespace vaskel::issues
