/*
 * Cuts a window of lines around one line of a note and puts an edited window back. window takes
 * its bounds from the innermost section, or from the stretch before the first heading, and
 * attaches a revision of the whole text. write expects that start, end and rev again and refuses
 * when the note has changed since. Both count lines through sections::lines_of, so their indexes
 * agree.
 */
#include "projects/issue_context.hpp"

#include <algorithm>
#include <vector>

#include "base/util.hpp"
#include "projects/issue_edits.hpp"
#include "text/revision.hpp"
#include "text/sections.hpp"
#include "vault/notes.hpp"

namespace vaskel::issue_context {

namespace {

// Three dots may close a front matter block but not open one.
bool is_fence_line(std::string_view line, bool closing) {
  const auto t = util::trim_end(line);
  return t == "---" || (closing && t == "...");
}

// The first line after a front matter block; 0 when there is none.
std::size_t after_front_matter(const std::vector<std::string_view>& lines) {
  if (lines.size() <= 1 || !is_fence_line(lines[0], false)) return 0;
  for (std::size_t k = 1; k < lines.size(); ++k)
    if (is_fence_line(lines[k], true)) return k + 1;
  // An opening fence that is never closed counts as no front matter.
  return 0;
}

}  // namespace

nlohmann::ordered_json to_json(const IssueContext& c) {
  nlohmann::ordered_json j;
  j["start"] = c.start;
  j["end"] = c.end;
  j["line"] = c.line;
  j["heading"] = c.heading ? nlohmann::ordered_json(*c.heading) : nlohmann::ordered_json(nullptr);
  j["text"] = c.text;
  j["rev"] = c.rev;
  return j;
}

void to_json(nlohmann::ordered_json& j, const IssueContext& c) { j = to_json(c); }

IssueContext window(std::string_view text, std::size_t line) {
  const auto lines = sections::lines_of(text);
  const std::size_t n = lines.size();
  // A line past the end is moved to the last one, while c.line keeps the number asked for. This
  // relies on lines_of giving at least one line.
  const std::size_t at = std::min(line, n - 1);

  IssueContext c;
  c.line = line;
  std::size_t lower = 0;
  std::size_t upper = n;
  const auto headings = sections::outline(text);
  const sections::Heading* inner = nullptr;
  // The last match wins: of the nested sections around the line, the one whose heading stands
  // lowest is the innermost.
  for (const auto& h : headings)
    if (h.line <= at && at < h.line + h.lines) inner = &h;
  if (inner) {
    lower = inner->line;
    upper = inner->line + inner->lines;
    c.heading = inner->title;
  } else {
    for (const auto& h : headings)
      if (h.line > at) {
        upper = h.line;
        break;
      }
    // When the line asked for is itself in the front matter, the window starts at that line, so it
    // is not cut away.
    if (const std::size_t k = after_front_matter(lines); k > 0) lower = std::min(k, at);
  }
  c.start = std::max(at >= kBefore ? at - kBefore : 0, lower);
  c.end = std::min(at + kAfter + 1, upper);
  for (std::size_t i = c.start; i < c.end; ++i) {
    if (i > c.start) c.text += '\n';
    c.text += lines[i];
  }
  c.rev = revision::of(text);
  return c;
}

Result<IssueContext> read(const fs::path& vault, std::string_view rel, std::size_t line) {
  const std::string text = VTRY(notes::read_note(vault, rel));
  return window(text, line);
}

Result<std::string> write(const fs::path& vault, std::string_view rel, std::size_t start, std::size_t end,
                          std::string_view rev, std::string_view content) {
  // Held until the function returns, so the read, the revision check and the write happen under
  // one lock.
  const auto held = VTRY(notes::lock(vault));
  const std::string current = VTRY(notes::read_note(vault, rel));
  VCHECK(revision::check(rel, current, rev));
  // The join below puts newlines only between lines, so the final one has to be remembered and
  // added back.
  const bool final_lf = current.ends_with('\n');
  const auto lines = sections::lines_of(current);
  // start equal to end is allowed and inserts the content without removing a line.
  if (end < start || end > lines.size()) return fail(AppError::invalid_input("the range is outside the note"));

  const auto replacement = util::split_lines(content);
  std::vector<std::string_view> out(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(start));
  out.insert(out.end(), replacement.begin(), replacement.end());
  out.insert(out.end(), lines.begin() + static_cast<std::ptrdiff_t>(end), lines.end());
  std::string next;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i > 0) next += '\n';
    next += out[i];
  }
  if (final_lf) next += '\n';
  VCHECK(notes::write_note_with_history(vault, rel, next, /*checkpoint=*/false));
  return revision::of(next);
}

}  // namespace vaskel::issue_context
