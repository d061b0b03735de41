/*
 * Turns two texts into a unified diff by way of a list of line operations. trim takes off the
 * equal ends, LcsTable measures the middles that remain, and diff walks that table forward to
 * choose deletions and insertions, then marks the lines near a change and prints each marked run
 * as a hunk. The operations hold views into the input texts, so no line is copied before the
 * output is written.
 */
#include "text/line_diff.hpp"

#include <algorithm>

#include <fmt/core.h>

#include "base/util.hpp"

namespace vaskel::line_diff {

// The suffix may use only what the prefix left of the shorter list. For {x, x} against {x} the
// prefix is 1 and the suffix 0; counting x twice would make b_mid wrap below zero.
Trimmed trim(std::span<const std::string_view> a, std::span<const std::string_view> b) {
  Trimmed t;
  const std::size_t shorter = std::min(a.size(), b.size());
  while (t.prefix < shorter && a[t.prefix] == b[t.prefix]) ++t.prefix;
  while (t.suffix < shorter - t.prefix && a[a.size() - 1 - t.suffix] == b[b.size() - 1 - t.suffix]) ++t.suffix;
  t.a_mid = a.size() - t.prefix - t.suffix;
  t.b_mid = b.size() - t.prefix - t.suffix;
  return t;
}

std::optional<LcsTable> LcsTable::build(std::span<const std::string_view> a, std::span<const std::string_view> b) {
  const std::size_t n = a.size();
  const std::size_t m = b.size();
  // Dividing avoids overflow in n * m. With n = 2000 the limit is m = 2000; 2001 gives no table.
  if (n != 0 && m > kMaxCells / n) return std::nullopt;
  // With one side empty the walk never consults the table; a row or column
  // of a huge text would be the only allocation, so make none.
  if (n == 0 || m == 0) return LcsTable(0, {});
  const std::size_t width = m + 1;
  // The extra row and column stay zero as the base case, and filling from the end means the cells
  // at x + 1 and y + 1 are ready when read.
  std::vector<std::uint32_t> cells((n + 1) * width, 0);
  for (std::size_t x = n; x-- > 0;) {
    for (std::size_t y = m; y-- > 0;) {
      std::uint32_t& c = cells[x * width + y];
      if (a[x] == b[y]) c = cells[(x + 1) * width + y + 1] + 1;
      else c = std::max(cells[(x + 1) * width + y], cells[x * width + y + 1]);
    }
  }
  return LcsTable(width, std::move(cells));
}

namespace {

enum class Tag { context, deletion, insertion };

struct Op {
  Tag tag;
  std::string_view line;
};

constexpr std::size_t kContext = 2;

}  // namespace

std::string diff(std::string_view old_text, std::string_view new_text) {
  if (old_text == new_text) return {};
  const auto a = util::split_lines(old_text);
  const auto b = util::split_lines(new_text);
  const Trimmed t = trim(a, b);
  const auto a_mid = std::span(a).subspan(t.prefix, t.a_mid);
  const auto b_mid = std::span(b).subspan(t.prefix, t.b_mid);

  std::vector<Op> ops;
  // An upper bound: each old line appears once, plus at most every new middle line.
  ops.reserve(a.size() + t.b_mid);
  for (std::size_t i = 0; i < t.prefix; ++i) ops.push_back({Tag::context, a[i]});
  if (auto table = LcsTable::build(a_mid, b_mid)) {
    std::size_t x = 0, y = 0;
    while (x < a_mid.size() || y < b_mid.size()) {
      if (x < a_mid.size() && y < b_mid.size() && a_mid[x] == b_mid[y]) {
        ops.push_back({Tag::context, a_mid[x]});
        ++x, ++y;
      } else if (x == a_mid.size()) {
        // The tests for a finished side come before any table lookup, because the table for an
        // empty side has no cells to read.
        ops.push_back({Tag::insertion, b_mid[y++]});
      } else if (y == b_mid.size()) {
        ops.push_back({Tag::deletion, a_mid[x++]});
      } else if (table->at(x + 1, y) >= table->at(x, y + 1)) {
        // Ties go to the deletion, so a replaced line prints its old form before the new one.
        ops.push_back({Tag::deletion, a_mid[x++]});
      } else {
        ops.push_back({Tag::insertion, b_mid[y++]});
      }
    }
  } else {
    // Without a table the whole middle is replaced, which is still a correct diff but may be
    // longer than needed.
    for (auto l : a_mid) ops.push_back({Tag::deletion, l});
    for (auto l : b_mid) ops.push_back({Tag::insertion, l});
  }
  for (std::size_t i = a.size() - t.suffix; i < a.size(); ++i) ops.push_back({Tag::context, a[i]});

  // An operation is shown when a change lies within two positions of it.
  std::vector<bool> marked(ops.size(), false);
  for (std::size_t i = 0; i < ops.size(); ++i) {
    if (ops[i].tag == Tag::context) continue;
    // Clamped because i - kContext would wrap around for the first two positions.
    const std::size_t lo = i >= kContext ? i - kContext : 0;
    const std::size_t hi = std::min(ops.size() - 1, i + kContext);
    for (std::size_t k = lo; k <= hi; ++k) marked[k] = true;
  }

  std::string out;
  std::size_t old_line = 0, new_line = 0;
  std::size_t i = 0;
  while (i < ops.size()) {
    if (!marked[i]) {
      ++old_line, ++new_line;  // only context is unmarked
      ++i;
      continue;
    }
    // Overlapping windows merge, so changes with up to four context lines between them share one
    // hunk.
    std::size_t end = i;
    std::size_t old_count = 0, new_count = 0;
    while (end < ops.size() && marked[end]) {
      if (ops[end].tag != Tag::insertion) ++old_count;
      if (ops[end].tag != Tag::deletion) ++new_count;
      ++end;
    }
    out += fmt::format("@@ -{},{} +{},{} @@\n", old_line + 1, old_count, new_line + 1, new_count);
    for (std::size_t k = i; k < end; ++k) {
      out += ops[k].tag == Tag::context ? ' ' : ops[k].tag == Tag::deletion ? '-' : '+';
      out += ops[k].line;
      out += '\n';
    }
    old_line += old_count;
    new_line += new_count;
    i = end;
  }
  return out;
}

}  // namespace vaskel::line_diff
