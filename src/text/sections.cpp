/*
 * Turns a note into a list of headings with line ranges, and rewrites the lines of one such range.
 * outline() builds the list, find() picks an entry from it, and read() and edit() take that entry
 * together with the text. They share the line numbering of lines_of(), so an entry fits only the
 * text it was made from, and after an edit the outline has to be built again. Lines are handled as
 * views and copied when join_lines() builds the result.
 */
#include "text/sections.hpp"

#include <fmt/core.h>

#include "base/util.hpp"

namespace vaskel::sections {

void to_json(nlohmann::json& j, const Heading& h) {
  j = nlohmann::json{{"level", h.level}, {"title", h.title}, {"line", h.line}, {"lines", h.lines}};
}

Result<Mode> Mode::parse(std::string_view word) {
  if (word.empty()) return Mode(Replace);
  // The index of the word becomes the Kind, so reordering only one of the two would map words to
  // the wrong mode.
  for (std::size_t i = 0; i < kModeWords.size(); ++i)
    if (word == kModeWords[i]) return Mode(static_cast<Kind>(i));
  return fail(AppError::invalid_input("mode must be replace, append or prepend"));
}

std::vector<std::string_view> lines_of(std::string_view text) {
  if (text.ends_with('\n')) text.remove_suffix(1);
  return util::split_lines(text);
}

std::optional<char> fence_marker(std::string_view line) {
  const std::string_view t = util::trim_start(line);
  if (t.starts_with("```")) return '`';
  if (t.starts_with("~~~")) return '~';
  return std::nullopt;
}

namespace {

// The outline's own fence test: at most three bytes of indent.
std::optional<char> strict_fence(std::string_view line) {
  const std::string_view t = util::trim_start(line);
  // The indent is measured as the bytes trim_start() removed, so a tab counts as one.
  if (line.size() - t.size() > 3) return std::nullopt;
  return fence_marker(t);
}

// The line after its front matter, or 0 when the text has none.
std::size_t front_matter_end(const std::vector<std::string_view>& lines) {
  if (lines.size() < 2 || util::trim_end(lines[0]) != "---") return 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string_view t = util::trim_end(lines[i]);
    if (t == "---" || t == "...") return i + 1;
  }
  return 0;
}

std::optional<Heading> heading_of(std::string_view line, std::size_t number) {
  for (int k = 0; k < 3 && line.starts_with(' '); ++k) line.remove_prefix(1);
  std::size_t hashes = 0;
  while (hashes < line.size() && line[hashes] == '#') ++hashes;
  if (hashes < 1 || hashes > 6) return std::nullopt;
  // "#tag" is no heading, but a line of nothing but "##" is one, with an empty title.
  if (hashes < line.size() && line[hashes] != ' ' && line[hashes] != '\t') return std::nullopt;
  std::string_view title = util::trim(line.substr(hashes));
  while (title.ends_with('#')) title.remove_suffix(1);
  title = util::trim_end(title);
  return Heading{static_cast<std::uint8_t>(hashes), std::string(title), number, 1};
}

bool blank(std::string_view line) { return util::trim(line).empty(); }

bool list_item(std::string_view line) {
  const std::string_view t = util::trim_start(line);
  if (t.starts_with("- ") || t.starts_with("* ") || t.starts_with("+ ")) return true;
  // Every byte before the first ". " must be a digit: "12. x" is an item, "a. x" and "see 1. x"
  // are not.
  const std::size_t dot = t.find(". ");
  if (dot == std::string_view::npos || dot == 0) return false;
  for (std::size_t i = 0; i < dot; ++i)
    if (t[i] < '0' || t[i] > '9') return false;
  return true;
}

std::string join_lines(const std::vector<std::string_view>& lines, bool final_newline) {
  std::size_t size = lines.size() + 1;
  for (auto l : lines) size += l.size();
  std::string out;
  out.reserve(size);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out.push_back('\n');
    out.append(lines[i]);
  }
  if (final_newline) out.push_back('\n');
  return out;
}

}  // namespace

std::vector<Heading> outline(std::string_view text) {
  const auto lines = lines_of(text);
  std::vector<Heading> out;
  char fence = 0;  // the open fence's character, 0 outside a fence
  for (std::size_t i = front_matter_end(lines); i < lines.size(); ++i) {
    if (const auto f = strict_fence(lines[i])) {
      // Only the character that opened the fence closes it, so a "~~~" line inside a backtick
      // fence is content.
      if (fence == 0) fence = *f;
      else if (fence == *f) fence = 0;
      continue;
    }
    if (fence != 0) continue;
    if (auto h = heading_of(lines[i], i)) out.push_back(std::move(*h));
  }
  // A section ends at the next heading of the same or a higher rank; the
  // stack holds the headings whose end is not known yet, deepest on top.
  std::vector<std::size_t> open;
  for (std::size_t k = 0; k < out.size(); ++k) {
    while (!open.empty() && out[open.back()].level >= out[k].level) {
      out[open.back()].lines = out[k].line - out[open.back()].line;
      open.pop_back();
    }
    open.push_back(k);
  }
  for (std::size_t k : open) out[k].lines = lines.size() - out[k].line;
  return out;
}

std::string normal(std::string_view name) {
  std::string_view t = util::trim(name);
  while (t.starts_with('#')) t.remove_prefix(1);
  return util::lower(util::trim(t));
}

Result<Heading> find(const std::vector<Heading>& headings, std::optional<std::string_view> name,
                     std::optional<std::size_t> line) {
  // A line that matches no heading fails at once; the name is not tried instead.
  if (line) {
    for (const auto& h : headings)
      if (h.line == *line) return h;
    return fail(AppError::not_found(fmt::format("no heading at line {}; call get_outline for the headings", *line)));
  }
  if (name && !util::trim(*name).empty()) {
    const std::string_view shown = util::trim(*name);
    const std::string key = normal(*name);
    std::vector<const Heading*> hits;
    for (const auto& h : headings)
      if (normal(h.title) == key) hits.push_back(&h);
    if (hits.size() == 1) return *hits.front();
    if (hits.empty())
      return fail(AppError::not_found(fmt::format("no heading \"{}\"; call get_outline for the headings", shown)));
    std::string numbers;
    for (const Heading* h : hits) {
      if (!numbers.empty()) numbers += ", ";
      numbers += std::to_string(h->line);
    }
    return fail(AppError::invalid_input(
        fmt::format("more than one heading \"{}\" (lines {}); pass line to pick one", shown, numbers)));
  }
  return fail(AppError::invalid_input("heading or line is required"));
}

std::string read(std::string_view text, const Heading& h) {
  const auto lines = lines_of(text);
  const std::size_t end = std::min(lines.size(), h.line + h.lines);
  std::vector<std::string_view> part;
  for (std::size_t i = h.line; i < end; ++i) part.push_back(lines[i]);
  return join_lines(part, false);
}

bool joins(std::string_view a, std::string_view b) {
  if (list_item(a) && list_item(b)) return true;
  return util::trim_start(a).starts_with('|') && util::trim_start(b).starts_with('|');
}

std::string edit(std::string_view text, const Heading& h, Mode mode, std::string_view content) {
  const bool final_newline = text.ends_with('\n');
  const auto lines = lines_of(text);
  // lines_of() returns at least one line, so the subtraction cannot wrap. Both bounds are clamped
  // to keep the copies below inside the text.
  const std::size_t head = std::min(h.line, lines.size() - 1);
  const std::size_t end = std::min(lines.size(), std::max(head + 1, h.line + h.lines));

  std::vector<std::string_view> fresh;
  // Blank content leaves fresh empty. Replace then clears the body, subsections included, while
  // the other modes insert nothing.
  if (!blank(content)) {
    // Only line breaks are cut from the ends, so the indent of the first line stays, as nested
    // list items need.
    std::string_view c = content;
    while (c.starts_with('\n')) c.remove_prefix(1);
    while (c.ends_with('\n')) c.remove_suffix(1);
    std::size_t start = 0;
    for (;;) {
      const std::size_t nl = c.find('\n', start);
      fresh.push_back(c.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
      if (nl == std::string_view::npos) break;
      start = nl + 1;
    }
  }

  // The body: lines head+1 .. end.
  std::size_t first = head + 1, last = end;  // first / one past the last non-blank body line
  while (first < end && blank(lines[first])) ++first;
  while (last > first && blank(lines[last - 1])) --last;
  const bool body_blank = first >= end;

  std::vector<std::string_view> out;
  out.reserve(lines.size() + fresh.size() + 2);
  auto copy = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) out.push_back(lines[i]);
  };

  // A blank body has no line to append or prepend to, so each mode rebuilds it the same way.
  // Replacing the body of "# A", "old", "# B" with "new" gives "# A", "", "new", "", "# B"; the
  // last empty line is left out when no section follows.
  if (mode == Mode::Replace || body_blank) {
    copy(0, head + 1);
    if (!fresh.empty()) {
      out.push_back("");
      out.insert(out.end(), fresh.begin(), fresh.end());
    }
    if (end < lines.size()) out.push_back("");
  } else if (mode == Mode::Append) {
    // The new lines go right behind the last non-blank line. The blank lines after it are copied
    // behind them, which keeps the distance to the next heading.
    copy(0, last);
    if (!fresh.empty()) {
      // Appending "- b" after "- a" adds no empty line, so the list stays in one piece.
      if (!joins(lines[last - 1], fresh.front())) out.push_back("");
      out.insert(out.end(), fresh.begin(), fresh.end());
    }
    copy(last, end);
  } else {
    // The blank lines under the heading stay where they are, and the new lines go in front of the
    // first non-blank one.
    copy(0, first);
    out.insert(out.end(), fresh.begin(), fresh.end());
    if (!fresh.empty() && !joins(fresh.back(), lines[first])) out.push_back("");
    copy(first, end);
  }
  copy(end, lines.size());
  return join_lines(out, final_newline);
}

}  // namespace vaskel::sections
