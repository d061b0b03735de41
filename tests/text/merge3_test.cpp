/*
 * Checks three-way merging by whole texts and, below that, the hunks that turn the base into one
 * side. A merge gives text when the two sides' changes keep apart and nullopt when they clash or
 * the texts are too large to compare. The large case also shows that an unchanged side is
 * recognised before any table is needed.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/util.hpp"
#include "text/merge3.hpp"

using namespace vaskel;

namespace {

// Ends each line with a newline, the last one included, so removing the first line leaves a
// well-formed rest.
std::string numbered(const std::string& prefix, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += prefix + std::to_string(i) + "\n";
  return out;
}

}  // namespace

TEST(Merge3, Table) {
  struct Case {
    const char* name;
    std::string base, mine, theirs;
    std::optional<std::string> expected;
  };
  // Changes must leave at least one base line between them. Replacing line b covers 1 to 2 and
  // replacing line c covers 2 to 3; they share boundary 2, so the merge refuses even though no
  // line was changed twice. Identical changes are not a clash and go in once.
  const Case cases[] = {
      {"first and last line changed apart", "a\nb\nc", "A\nb\nc", "a\nb\nC", "A\nb\nC"},
      {"same line changed differently", "a\nb\nc", "a\nX\nc", "a\nY\nc", std::nullopt},
      {"same change on both sides is applied once", "a\nb\nc\nd\ne", "a\nX\nc\nd\ne", "a\nX\nc\nd\nE", "a\nX\nc\nd\nE"},
      {"adjacent lines touch at a boundary", "a\nb\nc\nd", "a\nB\nc\nd", "a\nb\nC\nd", std::nullopt},
      {"different insertions at one place", "a\nb", "a\nX\nb", "a\nY\nb", std::nullopt},
      {"final newline survives", "a\nb\n", "A\nb\n", "a\nb\nc\n", "A\nb\nc\n"},
      {"edit and an appended line", "t\nx\ny\n", "T\nx\ny\n", "t\nx\ny\nz\n", "T\nx\ny\nz\n"},
      {"edit and a deletion elsewhere", "a\nb\nc\nd\ne", "A\nb\nc\nd\ne", "a\nb\nc\ne", "A\nb\nc\ne"},
      {"deletions on both sides apart", "a\nb\nc\nd\ne", "b\nc\nd\ne", "a\nb\nc\nd", "b\nc\nd"},
      {"theirs equal to base gives mine", "a", "b", "a", "b"},
      {"mine equal to base gives theirs", "a", "a", "b", "b"},
      {"mine equal to theirs", "a", "b", "b", "b"},
      {"empty base replaced on both sides", "", "a", "b", std::nullopt},
      {"CRLF lines compared as bytes", "a\r\nb\r\nc", "A\r\nb\r\nc", "a\r\nb\r\nc\r\nd", "A\r\nb\r\nc\r\nd"},
  };
  for (const auto& c : cases) EXPECT_EQ(merge3::merge(c.base, c.mine, c.theirs), c.expected) << c.name;
}

TEST(Merge3, HunksAreAbsoluteAndTieInsertsFirst) {
  using H = merge3::Hunk;
  struct Case {
    const char* name;
    std::vector<std::string_view> base, other;
    std::vector<H> expected;
  };
  // A hunk holds the first base line it replaces, the one after the last, and the new lines.
  // Positions count from the start of the base even after a common prefix, hence 2 and 3 in the
  // first row. Equal bounds mean an insertion, and no new lines mean a deletion.
  const Case cases[] = {
      {"replacement after a common prefix", {"p", "q", "a", "s"}, {"p", "q", "b", "s"}, {H{2, 3, {"b"}}}},
      {"pure insertion", {"a", "b"}, {"a", "x", "b"}, {H{1, 1, {"x"}}}},
      {"pure deletion", {"a", "b", "c"}, {"a", "c"}, {H{1, 2, {}}}},
      {"swap: the tie inserts before deleting", {"a", "b"}, {"b", "a"}, {H{0, 0, {"b"}}, H{1, 2, {}}}},
      {"no change", {"a"}, {"a"}, {}},
  };
  for (const auto& c : cases) {
    auto h = merge3::hunks(c.base, c.other);
    // An empty list means no change, while nullopt means the comparison was refused, so the two
    // must be told apart before the value is read.
    ASSERT_TRUE(h.has_value()) << c.name;
    EXPECT_EQ(*h, c.expected) << c.name;
  }
}

TEST(Merge3, TooLargeToCompare) {
  // 2,001 distinct base lines against theirs reversed: the middles are far
  // above the table's limit, so the merge gives up instead of guessing.
  const std::string base = numbered("l", 2001);
  std::string reversed;
  for (int i = 2000; i >= 0; --i) reversed += "l" + std::to_string(i) + "\n";
  // Mine has to differ from the base, here in its first line, or theirs would simply be taken and
  // the limit never reached.
  const std::string mine = "changed\n" + base.substr(base.find('\n') + 1);
  EXPECT_EQ(merge3::merge(base, mine, reversed), std::nullopt);

  auto base_lines = util::split_lines(base);
  auto other_lines = util::split_lines(reversed);
  EXPECT_EQ(merge3::hunks(base_lines, other_lines), std::nullopt);

  // When one side did not change, the other wins without any comparison.
  EXPECT_EQ(merge3::merge(base, base, reversed), reversed);
  EXPECT_EQ(merge3::merge(base, reversed, base), reversed);
}
