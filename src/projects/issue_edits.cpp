/*
 * Edits single task lines of a note, each addressed by its line number and the text the caller
 * last saw. The edits hand a change to rewrite, which locks the vault, reads the note, runs the
 * change on its lines and saves only if the note still reads the same. Inside the change,
 * check_line comes first and turns down a line that has moved or differs. Code that rebuilds a
 * line carries over its carriage return.
 */
#include "projects/issue_edits.hpp"

#include "base/fileio.hpp"
#include "base/utf8.hpp"
#include "base/util.hpp"
#include "text/revision.hpp"
#include "vault/agent_log.hpp"
#include "vault/notes.hpp"
#include "vault/vault_guard.hpp"

namespace vaskel::issues {

namespace {

// The lines of a note as strings, to be edited in place.
std::vector<std::string> owned_lines(std::string_view text) {
  // The lines become strings of their own, so they outlive text: read_lines passes a note that
  // lives only for the call.
  const auto lines = util::split_lines(text);
  return {lines.begin(), lines.end()};
}

constexpr std::string_view kDoneMark = "\u2713";
constexpr std::string_view kCanceledMark = "\u2717";
constexpr std::string_view kDoneByMark = "\u2713by:";
// An outside writer that keeps changing the note between our read and our
// write is given up on after this many tries rather than overwritten.
constexpr int kTries = 4;

// Newlines go between lines only, so a final newline survives as an empty last line: "a" and ""
// give "a\n".
std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
  }
  return out;
}

template <typename Words>
std::string join_words(const Words& words) {
  std::string out;
  for (const auto& w : words) {
    if (!out.empty()) out += ' ';
    out += w;
  }
  return out;
}

std::string_view cr_of(std::string_view line) { return line.ends_with('\r') ? "\r" : ""; }

// Prefix, box, one space, the trimmed text, and the line's carriage return.
std::string full_rewrite(std::string_view line, const TaskLine& task, IssueStatus status, std::string_view text) {
  std::string out(line.substr(0, task.box_offset));
  out += status_box(status);
  out += ' ';
  out += util::trim(text);
  out += cr_of(line);
  return out;
}

// True for any stamp but the created one, which has to survive status changes.
bool is_closing_stamp(std::string_view w) {
  const auto s = stamp_token(w);
  return s && s->kind != StampKind::Created;
}

bool blank(std::string_view line) { return util::trim_start(line).empty(); }

bool starts_with_letter(std::string_view s) {
  std::size_t i = 0;
  return !s.empty() && utf8::is_alphabetic(utf8::next(s, i));
}

}  // namespace

Result<std::vector<std::string>> read_lines(const fs::path& vault, std::string_view rel) {
  return owned_lines(VTRY(notes::read_note(vault, rel)));
}

Status save(const fs::path& vault, std::string_view rel, const std::vector<std::string>& lines, bool checkpoint) {
  return notes::write_note_with_history(vault, rel, joined(lines), checkpoint);
}

// Needs an index in range, a line that parses as a task and exactly the same text. A task that has
// shifted to another line is an error; it is not searched for.
Result<TaskLine> check_line(const std::vector<std::string>& lines, std::size_t line, std::string_view text) {
  if (line < lines.size())
    if (auto task = task_line(lines[line]); task && task->text == text) return std::move(*task);
  return fail(AppError::invalid_input("task no longer exists"));
}

// Counted in bytes, so a tab is 1.
std::size_t indent_of(std::string_view line) { return line.size() - util::trim_start(line).size(); }

// The index just past the lines nested under this one, which end at a blank line or at one
// indented no deeper. With indents 2, 4, 6, 2 and index 0 the result is 3. index must be in range.
std::size_t block_end(const std::vector<std::string>& lines, std::size_t index) {
  const std::size_t depth = indent_of(lines[index]);
  std::size_t end = index + 1;
  while (end < lines.size() && !blank(lines[end]) && indent_of(lines[end]) > depth) ++end;
  return end;
}

Status rewrite(const fs::path& vault, std::string_view rel, bool checkpoint, const LineChange& change) {
  // A refused path ends here, before the lock is taken or the note is read.
  VCHECK(vault_guard::contained_rel(vault, rel));
  // Other processes' edits of the vault wait until this one is written.
  const auto held = VTRY(notes::lock(vault));
  // Each round starts from a fresh read, so the change may run up to four times and must work only
  // from the lines it is given.
  for (int attempt = 1;; ++attempt) {
    const std::string base = VTRY(notes::read_note(vault, rel));
    auto lines = owned_lines(base);
    // False from the change means there is nothing to write and counts as success; an error leaves
    // without saving.
    if (!VTRY(change(lines))) return {};
    // The note may have changed while the edit was made: write only over
    // the text the edit was made on.
    const std::string now = VTRY(notes::read_note(vault, rel));
    if (now == base) return save(vault, rel, lines, checkpoint);
    // After the last try the caller gets the result of checking the newer text against the older
    // text's revision.
    if (attempt == kTries) return revision::check(rel, now, revision::of(base));
  }
}

// Rebuilds a task's words for a new status. Closing stamps and done-by words are taken out, and
// agent words stay only while Doing. A closed status then gets one closing stamp at the end,
// followed for Done by the done-by word. So "Fix +bot" set to Done becomes Fix, the check mark
// with the stamp, and the done-by mark with the name agent_token reads.
std::vector<std::string> restamped(const std::vector<std::string_view>& words, IssueStatus status,
                                   std::string_view stamp) {
  const bool done = status == IssueStatus::Done;
  const bool closed = done || status == IssueStatus::Canceled;

  std::optional<std::string> done_by;
  if (done)
    for (const auto w : words)
      if (auto name = agent_token(w) ? agent_token(w) : done_by_token(w)) {
        done_by = std::move(name);
        break;
      }

  std::string closing;
  if (closed) {
    const StampKind kind = done ? StampKind::Done : StampKind::Canceled;
    // A stamp of the same kind is reused, so closing a task again the same way keeps its first
    // time.
    for (const auto w : words)
      if (auto s = stamp_token(w); s && s->kind == kind) {
        closing = std::string(w);
        break;
      }
    if (closing.empty()) closing = std::string(done ? kDoneMark : kCanceledMark) + std::string(stamp);
  }

  std::vector<std::string> out;
  for (const auto w : words) {
    if (is_closing_stamp(w) || done_by_token(w)) continue;
    if (status != IssueStatus::Doing && agent_token(w)) continue;
    out.emplace_back(w);
  }
  if (closed) out.push_back(std::move(closing));
  if (done_by) out.push_back(std::string(kDoneByMark) + *done_by);
  return out;
}

Status set_issue_status(const fs::path& vault, std::string_view rel, std::size_t line, std::string_view text,
                        IssueStatus status, bool checkpoint) {
  return rewrite(vault, rel, checkpoint, [&](std::vector<std::string>& lines) -> Result<bool> {
    const auto task = VTRY(check_line(lines, line, text));
    const std::string next = join_words(restamped(words(text), status, now_stamp()));
    std::string& l = lines[line];
    // With the words unchanged only the box can differ. Its three bytes are swapped and the rest
    // of the line stays as it was; if the status matches too, nothing is written.
    if (next == text) {
      if (status == task.status) return false;
      l = l.substr(0, task.box_offset) + std::string(status_box(status)) + l.substr(task.box_offset + 3);
    } else {
      l = full_rewrite(l, task, status, next);
    }
    return true;
  });
}

Status claim_issue(const fs::path& vault, std::string_view rel, std::size_t line, std::string_view text,
                   std::string_view agent, bool checkpoint) {
  const std::string name = claim_name(agent);
  // Checked before the note is touched; an empty name is refused as well.
  if (!starts_with_letter(name)) return fail(AppError::invalid_input("agent name must start with a letter"));
  VCHECK(rewrite(vault, rel, checkpoint, [&](std::vector<std::string>& lines) -> Result<bool> {
    const auto task = VTRY(check_line(lines, line, text));
    std::vector<std::string_view> kept;
    // Earlier agents, done-by words and closing stamps go, so a claimed task names one agent: "Fix
    // +a" claimed by b becomes "Fix +b". If no words are left, full_rewrite trims the leading
    // space.
    for (const auto w : words(text))
      if (!agent_token(w) && !done_by_token(w) && !is_closing_stamp(w)) kept.push_back(w);
    const std::string next = join_words(kept) + " +" + name;
    lines[line] = full_rewrite(lines[line], task, IssueStatus::Doing, next);
    return true;
  }));
  // Reached only when the rewrite succeeded, so a failed claim leaves no record. The title comes
  // from the text as it was before the claim.
  agent_log::record_claim(vault, name, rel, tokens(text).title);
  return {};
}

Status set_issue_priority(const fs::path& vault, std::string_view rel, std::size_t line, std::string_view text,
                          std::optional<Priority> priority, bool checkpoint) {
  return rewrite(vault, rel, checkpoint, [&](std::vector<std::string>& lines) -> Result<bool> {
    const auto task = VTRY(check_line(lines, line, text));
    std::vector<std::string_view> kept;
    for (const auto w : words(text))
      if (!priority_token(w)) kept.push_back(w);
    // The new priority goes last, wherever the old one stood; without a value the old one is just
    // removed. If that gives the same text, the note is not written.
    if (priority) kept.push_back(priority_text(*priority));
    const std::string next = join_words(kept);
    if (next == text) return false;
    lines[line] = full_rewrite(lines[line], task, task.status, next);
    return true;
  });
}

Status replace_issue_text(const fs::path& vault, std::string_view rel, std::size_t line, std::string_view text,
                          std::string_view new_text) {
  const auto next = util::trim(new_text);
  // A newline would split the task in two and shift the lines below it.
  if (next.empty() || next.find('\n') != std::string_view::npos)
    return fail(AppError::invalid_input("invalid task text"));
  return rewrite(vault, rel, false, [&](std::vector<std::string>& lines) -> Result<bool> {
    const auto task = VTRY(check_line(lines, line, text));
    std::string& l = lines[line];
    // Everything through the three-byte box stays, so indent and status are kept. cr_of still sees
    // the old line, as the right side is built before it is assigned.
    l = l.substr(0, task.box_offset + 3) + " " + std::string(next) + std::string(cr_of(l));
    return true;
  });
}

Status add_issue_note(const fs::path& vault, std::string_view rel, std::size_t line, std::string_view text,
                      std::string_view note, bool checkpoint) {
  const auto item = util::trim(note);
  if (item.empty() || item.find('\n') != std::string_view::npos)
    return fail(AppError::invalid_input("a decision must be one line"));
  return rewrite(vault, rel, checkpoint, [&](std::vector<std::string>& lines) -> Result<bool> {
    const auto task = VTRY(check_line(lines, line, text));
    const std::string& l = lines[line];
    // The note goes two spaces deeper than the task, so block_end counts it as part of the task
    // from then on.
    std::string inserted = l.substr(0, task.indent) + "  - " + std::string(item) + std::string(cr_of(l));
    // Goes after the lines already nested there, so notes stand in the order they were added. The
    // text is built beforehand because the insert can move the strings and invalidate l.
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(block_end(lines, line)), std::move(inserted));
    return true;
  });
}

}  // namespace vaskel::issues
