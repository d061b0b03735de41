// Where the links of a note's body stand, by byte offset, for rewriting.
// Links are found line by line with the grammar of backlinks, so exactly the
// links that backlinks and the graph see are the ones that get rewritten.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace vaskel::link_rewrite::scan {

// A Markdown href exactly as written between "(" and its matching ")"
// (untrimmed): start is the byte after "(", end the byte of ")".
struct HrefSpan {
  std::string_view text;
  std::size_t start = 0;
  std::size_t end = 0;
};

// A wiki target exactly as written between "[[" and the first "|" or "]]":
// the alias is outside the span and never changes.
struct WikiSpan {
  std::string_view text;
  std::size_t start = 0;
  std::size_t end = 0;
};

// Length of the front matter block at the top of a note, its closing line
// and that line's break included: an opening "---" line, closed by the
// first "---" line from the third line on. 0 when there is none.
std::size_t front_matter_end(std::string_view text);

// Every Markdown href of the body; an unclosed "(" ends the scan of its line.
std::vector<HrefSpan> markdown_spans(std::string_view body);

// Every wiki target of the body; on each line, after "[[" the first "]]"
// closes it and the search goes on after that "]]"; a "[[" without one ends
// the search on its line.
std::vector<WikiSpan> wiki_spans(std::string_view body);

}  // namespace vaskel::link_rewrite::scan
