// Edits of a task together with the lines nested under it: reordering it
// among its siblings, and removing its plain notes while its nested tasks
// stay.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "base/error.hpp"

namespace vaskel::issue_move {

namespace fs = std::filesystem;

// Moves the task at `line` with its block to just before the task at
// `target_line`, or with `after` just after the target's block. Nothing is
// written when the block already stands there.
Status move_issue(const fs::path& vault, std::string_view rel, std::size_t line, std::string_view text,
                  std::size_t target_line, std::string_view target_text, bool after, bool checkpoint);

// Removes the non-task lines of the task's block, keeping nested tasks with
// their own blocks; the number of lines removed. Never a checkpoint.
Result<std::size_t> remove_issue_notes(const fs::path& vault, std::string_view rel, std::size_t line,
                                       std::string_view text);

}  // namespace vaskel::issue_move
