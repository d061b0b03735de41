/*
 * Finds the parts of a note that a link rewrite works on, as byte offsets. The span collectors
 * search each candidate range from link_scan on its own and add its start, so offsets count from
 * the start of the body. Each span's text is a view into that body, which must outlive it.
 */
#include "links/rewrite_scan.hpp"

#include "links/link_scan.hpp"

namespace vaskel::link_rewrite::scan {

namespace {

// A line without trailing "\r", blanks or tabs.
std::string_view bare_line(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  return line;
}

}  // namespace

std::size_t front_matter_end(std::string_view text) {
  std::size_t index = 0, result = 0;
  bool open = false;
  link_scan::for_each_line(text, [&](std::size_t s, std::size_t e) {
    const std::string_view line = bare_line(text.substr(s, e - s));
    if (index == 0) {
      open = line == "---";
    } else if (index >= 2 && line == "---") {
      // In "---\na: 1\n---\nx" the closing line ends at 12, so the result is 13, the offset of
      // "x".
      result = e < text.size() ? e + 1 : e;
      return false;
    }
    ++index;
    // A first line other than "---" stops the walk with the result still 0.
    return open;
  });
  return result;
}

std::vector<HrefSpan> markdown_spans(std::string_view body) {
  std::vector<HrefSpan> out;
  link_scan::for_each_candidate_span(body, [&](std::size_t ls, std::size_t le) {
    const std::string_view line = body.substr(ls, le - ls);
    link_scan::for_each_href(line, [&](std::size_t s, std::size_t e) {
      out.push_back({line.substr(s, e - s), ls + s, ls + e});
      return true;
    });
  });
  return out;
}

std::vector<WikiSpan> wiki_spans(std::string_view body) {
  std::vector<WikiSpan> out;
  link_scan::for_each_candidate_span(body, [&](std::size_t ls, std::size_t le) {
    const std::string_view line = body.substr(ls, le - ls);
    std::size_t i = 0;
    for (;;) {
      const std::size_t open = link_scan::find_pair(line, i, '[', '[');
      if (open == link_scan::npos) break;
      const std::size_t start = open + 2;
      const std::size_t close = line.find("]]", start);
      if (close == link_scan::npos) break;
      const std::size_t bar = line.substr(start, close - start).find('|');
      // In "[[Note|alias]]" close is 12 and bar, counted from start, is 4: the span is 2 to 6 and
      // the search resumes at 14.
      const std::size_t end = bar == link_scan::npos ? close : start + bar;
      out.push_back({line.substr(start, end - start), ls + start, ls + end});
      i = close + 2;
    }
  });
  return out;
}

}  // namespace vaskel::link_rewrite::scan
