/*
 * Compares line_diff::diff with exact expected output, then probes the size limit from both sides.
 * Small texts in a table fix the hunk headers, the two lines of context and the order of deletions
 * and insertions. The large cases are built with numbered() so that one extra line decides between
 * a real comparison and a wholesale replacement.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/line_diff.hpp"

using namespace vaskel;

namespace {

// Covers `from` up to but not including `to`, with no newline at the end, so the result has
// exactly to - from lines and can be joined to others with explicit newlines.
std::string numbered(const std::string& prefix, int from, int to) {
  std::string out;
  for (int i = from; i < to; ++i) {
    if (i > from) out += '\n';
    out += prefix + std::to_string(i);
  }
  return out;
}

}  // namespace

TEST(LineDiff, Table) {
  struct Case {
    const char* name;
    std::string old_text, new_text, expected;
  };
  const Case cases[] = {
      {"equal texts", "a\nb\n", "a\nb\n", ""},
      {"appended line", "a", "a\nb", "@@ -1,1 +1,2 @@\n a\n+b\n"},
      {"final newline is an ordinary line", "a\n", "b\n", "@@ -1,2 +1,2 @@\n-a\n+b\n \n"},
      {"tie deletes first", "a\nb", "b\na", "@@ -1,2 +1,2 @@\n-a\n b\n+a\n"},
      {"replaced with empty text", "a", "", "@@ -1,1 +1,1 @@\n-a\n+\n"},
      {"carriage return is part of the line", "a\r\nb", "a\nb", "@@ -1,2 +1,2 @@\n-a\r\n+a\n b\n"},
      {"changes on lines 1 and 7 of ten: two hunks", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10", "x\n2\n3\n4\n5\n6\ny\n8\n9\n10",
       "@@ -1,3 +1,3 @@\n-1\n+x\n 2\n 3\n"
       "@@ -5,5 +5,5 @@\n 5\n 6\n-7\n+y\n 8\n 9\n"},
      {"changes on lines 1 and 6 of ten: one hunk", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10", "x\n2\n3\n4\n5\ny\n7\n8\n9\n10",
       "@@ -1,8 +1,8 @@\n-1\n+x\n 2\n 3\n 4\n 5\n-6\n+y\n 7\n 8\n"},
      {"deletion in the middle keeps counters apart", "a\nb\nc\nd\ne\nf\ng\nh", "a\nb\nc\nd\nf\ng\nh",
       "@@ -3,5 +3,4 @@\n c\n d\n-e\n f\n g\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(line_diff::diff(c.old_text, c.new_text), c.expected) << c.name;
}

TEST(LineDiff, MiddlesAboveTheCellLimitAreReplacedWhole) {
  // 2,001 x 2,000 middle lines: one cell too many for the table. The common
  // lines would be found with a table; without one they are not.
  const std::string common = numbered("c", 0, 1999);
  // The first lines differ, and so do the last ones (Y against c1998), so no common line at either
  // end can shrink the middles below the intended size.
  const std::string old_text = "X\n" + common + "\nY";
  const std::string new_text = "Z\n" + common;
  const std::string out = line_diff::diff(old_text, new_text);

  std::string expected = "@@ -1,2001 +1,2000 @@\n-X\n";
  for (int i = 0; i < 1999; ++i) expected += "-c" + std::to_string(i) + "\n";
  expected += "-Y\n+Z\n";
  for (int i = 0; i < 1999; ++i) expected += "+c" + std::to_string(i) + "\n";
  EXPECT_EQ(out, expected);
}

TEST(LineDiff, MiddlesAtTheCellLimitAreCompared) {
  // 2,000 x 2,000 is exactly the limit: the table is built and the common
  // lines come out as context.
  const std::string common = numbered("c", 0, 1998);
  const std::string old_text = "X\n" + common + "\nY";
  const std::string new_text = "Z\n" + common + "\nW";
  EXPECT_EQ(line_diff::diff(old_text, new_text),
            "@@ -1,3 +1,3 @@\n-X\n+Z\n c0\n c1\n"
            "@@ -1998,3 +1998,3 @@\n c1996\n c1997\n-Y\n+W\n");
}

// The two lengths alone decide: no line is shared in either pair, yet 2,000 by 2,000 still gets a
// table.
TEST(LineDiff, LcsTableRefusesTooManyCells) {
  std::vector<std::string_view> a(2001, "a"), b(2000, "b"), c(2000, "c");
  EXPECT_FALSE(line_diff::LcsTable::build(a, b).has_value());
  EXPECT_TRUE(line_diff::LcsTable::build(b, c).has_value());
}
