// Issue lines, headings and sections, tags, tasks and the readers of front
// matter: what every reading must hold whatever the note holds.
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/util.hpp"
#include "fuzz/fuzz.hpp"
#include "links/backlinks.hpp"
#include "links/mentions.hpp"
#include "links/rewrite_scan.hpp"
#include "projects/issue_context.hpp"
#include "search/previews.hpp"
#include "search/tags.hpp"
#include "search/tasks.hpp"
#include "text/issues.hpp"
#include "text/plain_line.hpp"
#include "text/sections.hpp"

namespace {

using namespace vaskel;

// The text split at every line feed, a last piece after a final one included.
std::vector<std::string_view> pieces(std::string_view text) {
  // Gives one piece more than there are line feeds, so the list is never empty: "a\n" gives "a"
  // and "". A carriage return stays in its piece.
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t nl = text.find('\n', start);
    out.push_back(text.substr(start, nl == std::string_view::npos ? nl : nl - start));
    if (nl == std::string_view::npos) return out;
    start = nl + 1;
  }
}

}  // namespace

// Checks both directions: each issue has to stand on a line that reads as the same task when taken
// alone, and each task line outside a fence has to turn up as an issue.
VASKEL_FUZZ_TARGET(issue_lines) {
  const auto lines = pieces(input);
  const auto found = issues::parse_issues("P/Tasks.md", input);
  std::size_t previous = 0;
  for (std::size_t k = 0; k < found.size(); ++k) {
    const auto& issue = found[k];
    FUZZ_CHECK(issue.line < lines.size(), "issue line inside the note");
    // The first issue has no predecessor to compare with. From then on the lines have to rise
    // strictly, so one line cannot give two issues.
    FUZZ_CHECK(k == 0 || issue.line > previous, "issues in line order");
    previous = issue.line;
    const auto task = issues::task_line(lines[issue.line]);
    FUZZ_CHECK(task && task->text == issue.text && task->status == issue.status, "the issue is its line's task");
    // So the first issue has depth 0, and the second at most 1.
    FUZZ_CHECK(issue.depth <= k, "an issue nests under earlier issues only");
    const auto tok = issues::tokens(issue.text);
    FUZZ_CHECK(tok.title == issue.title && tok.tags == issue.tags, "tokens as parsed");
    for (const auto& tag : issue.tags) FUZZ_CHECK(!tag.empty() && util::lower(tag) == tag, "tags lower-cased");
  }
  // Every task line outside fenced code is an issue.
  std::set<std::size_t> at;
  for (const auto& issue : found) at.insert(issue.line);
  // Either mark flips the state, so "~~~" also closes a block opened with "```". The issue parser
  // has to follow this same rule, or the check below fails.
  bool fenced = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view rest = util::trim_start(lines[i]);
    if (rest.starts_with("```") || rest.starts_with("~~~")) {
      fenced = !fenced;
      continue;
    }
    // Tests one direction only: a task line within a fence is skipped here, whether or not it was
    // read.
    if (!fenced && issues::task_line(lines[i])) FUZZ_CHECK(at.contains(i), "task line " + std::to_string(i) + " read");
  }
  for (auto w : issues::words(input)) FUZZ_CHECK(!w.empty(), "words are not empty");
  (void)issues::claim_name(input);
}

VASKEL_FUZZ_TARGET(sections) {
  const auto lines = sections::lines_of(input);
  const auto outline = sections::outline(input);
  for (std::size_t k = 0; k < outline.size(); ++k) {
    const auto& h = outline[k];
    FUZZ_CHECK(h.level >= 1 && h.level <= 6, "level 1 to 6");
    // The heading's own line is counted, so lines is at least 1, and h.line + h.lines is the line
    // just behind the section. For a section that runs to the end it equals the number of lines.
    FUZZ_CHECK(h.line < lines.size() && h.lines >= 1 && h.line + h.lines <= lines.size(), "section inside the note");
    FUZZ_CHECK(k == 0 || h.line > outline[k - 1].line, "headings in line order");
    // A section ends at the next heading of the same or a higher rank.
    for (std::size_t j = k + 1; j < outline.size() && outline[j].line < h.line + h.lines; ++j)
      FUZZ_CHECK(outline[j].level > h.level, "a section holds only deeper headings");
    const std::string read = sections::read(input, h);
    FUZZ_CHECK(read.starts_with(lines[h.line]), "a section starts with its heading");
    // Each mode edits the original input and not the result of the mode before, so h stays valid
    // for all three.
    for (auto mode : {sections::Mode::Replace, sections::Mode::Append, sections::Mode::Prepend}) {
      const std::string edited = sections::edit(input, h, mode, "- new line\n");
      // Everything before the heading stays as it was.
      const auto after = sections::lines_of(edited);
      // Has to come before the loop, which reads after[h.line]. The loop includes that index, so
      // the heading itself is compared too.
      FUZZ_CHECK(after.size() > h.line, "the heading survives an edit");
      for (std::size_t i = 0; i <= h.line; ++i) FUZZ_CHECK(after[i] == lines[i], "lines before the section kept");
    }
    // Headings may share a title, so a hit by name need not be h itself; its normalised title has
    // to agree, and no hit is accepted too. A line belongs to one heading, so the search by line
    // must give exactly h.
    auto hit = sections::find(outline, h.title, std::nullopt);
    if (hit) FUZZ_CHECK(sections::normal(hit->title) == sections::normal(h.title), "found by name");
    auto by_line = sections::find(outline, std::nullopt, h.line);
    FUZZ_CHECK(by_line && *by_line == h, "found by line");
  }
  // One probe in the middle of the note: with 5 lines this is index 2.
  const std::size_t line = lines.size() / 2;
  const auto window = issue_context::window(input, line);
  FUZZ_CHECK(window.start <= window.end && window.end <= lines.size(), "context window inside the note");
}

VASKEL_FUZZ_TARGET(tags_tasks) {
  const auto tags = tags::extract_tags(input);
  std::set<std::string> seen;
  for (const auto& t : tags) {
    FUZZ_CHECK(!t.empty(), "no empty tag");
    // A false second from insert means that the tag was already given once.
    FUZZ_CHECK(seen.insert(t).second, "each tag once: " + t);
  }
  const auto lines = pieces(input);
  const auto tasks = tasks::tasks_of("Notes/A.md", input);
  for (std::size_t k = 0; k < tasks.size(); ++k) {
    FUZZ_CHECK(tasks[k].line < lines.size(), "task inside the note");
    FUZZ_CHECK(k == 0 || tasks[k].line > tasks[k - 1].line, "tasks in line order");
    // Reads the line by itself, so the text of a task cannot depend on the lines around it.
    const auto text = tasks::open_task_text(lines[tasks[k].line]);
    FUZZ_CHECK(text && *text == tasks[k].text, "the task is its line's");
    // The rel is fixed as "Notes/A.md", so the title has to be "A" for any text.
    FUZZ_CHECK(tasks[k].title == "A", "title from the rel");
  }
  for (std::string_view line : util::split_lines(input, util::LineEnds::editor)) {
    (void)plain_line::plain_line(line);
    const std::string snippet = backlinks::snippet(line);
    // Three bytes cover the ellipsis, be it the one character U+2026 or three dots.
    FUZZ_CHECK(snippet.size() <= line.size() + 3, "a snippet is no longer than its line and the ellipsis");
  }
}

// The front matter readers: each has its own rule, and each must stay
// inside the text and agree with itself.
VASKEL_FUZZ_TARGET(front_matter) {
  const std::size_t end = link_rewrite::scan::front_matter_end(input);
  FUZZ_CHECK(end <= input.size(), "inside the text");
  // An end of 0 is taken as no front matter, and the two checks are left out. It also keeps end -
  // 1 from wrapping.
  if (end > 0) {
    FUZZ_CHECK(input.starts_with("---"), "front matter opens with ---");
    // The closing line may be the last of the text and lack a line break, so an end at the size of
    // the input passes as well.
    FUZZ_CHECK(end == input.size() || input[end - 1] == '\n', "front matter ends at a line break");
  }
  const auto lines = pieces(input);
  const auto prose = mentions::prose_lines(input);
  for (const auto& p : prose) {
    FUZZ_CHECK(p.index < lines.size(), "prose line inside the text");
    // A prefix is enough: pieces leaves a carriage return before the line feed in place, and the
    // prose line may come without it.
    FUZZ_CHECK(lines[p.index].starts_with(p.text), "prose line is its line");
  }
  const std::string head = previews::head_of(input);
  FUZZ_CHECK(head.size() <= input.size(), "a preview is a part of the text");
  for (const auto& h : sections::outline(input)) FUZZ_CHECK(h.line < lines.size(), "heading inside the text");
  (void)tags::extract_tags(input);
}
