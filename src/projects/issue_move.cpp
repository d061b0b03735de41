/*
 * Both edits hand a callback to issues::rewrite, which supplies the note's lines and saves them
 * when the callback returns true. Each callback first confirms that its line numbers still point
 * at the expected tasks, then treats a task and its deeper-indented lines as one block. Since the
 * callback may run again on fresh text, it works everything out anew from the lines it is given.
 */
#include "projects/issue_move.hpp"

#include <vector>

#include "projects/issue_edits.hpp"
#include "text/issues.hpp"

namespace vaskel::issue_move {

Status move_issue(const fs::path& vault, std::string_view rel, std::size_t line, std::string_view text,
                  std::size_t target_line, std::string_view target_text, bool after, bool checkpoint) {
  return issues::rewrite(vault, rel, checkpoint, [&](std::vector<std::string>& lines) -> Result<bool> {
    const auto task = VTRY(issues::check_line(lines, line, text));
    const auto target = VTRY(issues::check_line(lines, target_line, target_text));
    if (task.indent != target.indent) return fail(AppError::invalid_input("tasks are nested differently"));
    const std::size_t end = issues::block_end(lines, line);
    if (target_line >= line && target_line < end)
      return fail(AppError::invalid_input("cannot move a task into itself"));
    std::size_t dest = after ? issues::block_end(lines, target_line) : target_line;
    // Inserting at either edge of the block would give back the same order, so no write happens.
    if (dest == end || dest == line) return false;

    const auto first = lines.begin() + static_cast<std::ptrdiff_t>(line);
    const auto last = lines.begin() + static_cast<std::ptrdiff_t>(end);
    std::vector<std::string> block(std::make_move_iterator(first), std::make_move_iterator(last));
    lines.erase(first, last);
    // Erasing shifts later lines up: a two-line block at 3 aimed at 8 goes in at 6. A destination
    // above the block keeps its index.
    if (dest > line) dest -= block.size();
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(dest), std::make_move_iterator(block.begin()),
                 std::make_move_iterator(block.end()));
    return true;
  });
}

Result<std::size_t> remove_issue_notes(const fs::path& vault, std::string_view rel, std::size_t line,
                                       std::string_view text) {
  std::size_t removed = 0;
  VCHECK(issues::rewrite(vault, rel, false, [&](std::vector<std::string>& lines) -> Result<bool> {
    VCHECK(issues::check_line(lines, line, text));
    const std::size_t end = issues::block_end(lines, line);
    std::vector<std::string> kept(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(line) + 1);
    // Reset because a rerun would otherwise add to the count of the abandoned attempt.
    removed = 0;
    for (std::size_t i = line + 1; i < end;) {
      if (!issues::task_line(lines[i])) {
        ++removed;
        ++i;
        continue;
      }
      // A nested block never reaches past its parent's, which ends at a line
      // indented no deeper than the parent.
      const std::size_t nested = std::min(issues::block_end(lines, i), end);
      for (; i < nested; ++i) kept.push_back(std::move(lines[i]));
    }
    // Some lines may be moved from by now, which is harmless only because false means they are not
    // written.
    if (removed == 0) return false;
    for (std::size_t i = end; i < lines.size(); ++i) kept.push_back(std::move(lines[i]));
    lines = std::move(kept);
    return true;
  }));
  return removed;
}

}  // namespace vaskel::issue_move
