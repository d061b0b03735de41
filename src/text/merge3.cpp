/*
 * Compares two edited texts with their base line by line and builds one text that holds both sets
 * of changes. merge() asks hunks() for the changes of each side, gives up when changes of the two
 * sides touch without being equal, and then copies the base, putting the hunks in as it goes.
 * Hunks hold views rather than copies, so the text they were cut from must stay alive until the
 * result is joined.
 */
#include "text/merge3.hpp"

#include <algorithm>

#include "base/util.hpp"
#include "text/line_diff.hpp"

namespace vaskel::merge3 {

std::optional<std::vector<Hunk>> hunks(std::span<const std::string_view> base,
                                       std::span<const std::string_view> other) {
  const auto t = line_diff::trim(base, other);
  const auto a = base.subspan(t.prefix, t.a_mid);
  const auto b = other.subspan(t.prefix, t.b_mid);
  const auto table = line_diff::LcsTable::build(a, b);
  if (!table) return std::nullopt;

  std::vector<Hunk> out;
  std::optional<Hunk> open;
  auto close = [&] {
    if (open) out.push_back(std::move(*open));
    open.reset();
  };
  auto at_change = [&](std::size_t x) -> Hunk& {
    if (!open) open = Hunk{t.prefix + x, t.prefix + x, {}};
    return *open;
  };
  std::size_t x = 0, y = 0;
  // Equal lines close the open hunk; a line found on one side only extends it. Base [a, b, c]
  // against [a, X, c] leaves b against X once the equal ends are trimmed: X is taken first, as an
  // insertion at 1, then b as a deletion, which gives {1, 2, {X}}.
  while (x < a.size() || y < b.size()) {
    if (x < a.size() && y < b.size() && a[x] == b[y]) {
      close();
      ++x, ++y;
    } else if (x < a.size() && (y == b.size() || table->at(x, y + 1) < table->at(x + 1, y))) {
      at_change(x).end += 1;
      ++x;
    } else {
      at_change(x).lines.push_back(b[y]);
      ++y;
    }
  }
  close();
  return out;
}

std::optional<std::string> merge(std::string_view base, std::string_view mine, std::string_view theirs) {
  if (mine == theirs || theirs == base) return std::string(mine);
  if (base == mine) return std::string(theirs);

  const auto base_lines = util::split_lines(base);
  const auto mine_lines = util::split_lines(mine);
  const auto theirs_lines = util::split_lines(theirs);
  auto ours = hunks(base_lines, mine_lines);
  if (!ours) return std::nullopt;
  auto others = hunks(base_lines, theirs_lines);
  if (!others) return std::nullopt;

  // Both comparisons include equality, so [1, 2) and [2, 3) count as touching although they share
  // no line.
  auto touches = [](const Hunk& p, const Hunk& q) { return q.end >= p.start && p.end >= q.start; };
  for (const Hunk& p : *ours) {
    auto q = std::find_if(others->begin(), others->end(), [&](const Hunk& h) { return touches(p, h); });
    // An equal hunk is the same edit made on both sides. No second one can touch p then, since
    // hunks of one side lie at least a line apart.
    if (q != others->end() && !(*q == p)) return std::nullopt;
  }

  std::vector<const Hunk*> apply;
  for (const Hunk& p : *ours) apply.push_back(&p);
  for (const Hunk& q : *others)
    if (std::find(ours->begin(), ours->end(), q) == ours->end()) apply.push_back(&q);
  std::stable_sort(apply.begin(), apply.end(), [](const Hunk* l, const Hunk* r) {
    return l->start != r->start ? l->start < r->start : l->end < r->end;
  });

  std::vector<std::string_view> result;
  result.reserve(base_lines.size());
  std::size_t pos = 0;
  for (const Hunk* h : apply) {
    result.insert(result.end(), base_lines.begin() + static_cast<std::ptrdiff_t>(pos),
                  base_lines.begin() + static_cast<std::ptrdiff_t>(h->start));
    result.insert(result.end(), h->lines.begin(), h->lines.end());
    pos = h->end;
  }
  result.insert(result.end(), base_lines.begin() + static_cast<std::ptrdiff_t>(pos), base_lines.end());

  std::string out;
  std::size_t total = result.empty() ? 0 : result.size() - 1;
  for (auto l : result) total += l.size();
  out.reserve(total);
  for (std::size_t i = 0; i < result.size(); ++i) {
    if (i) out += '\n';
    out += result[i];
  }
  return out;
}

}  // namespace vaskel::merge3
