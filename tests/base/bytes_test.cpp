#include "base/bytes.hpp"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

namespace vaskel::bytes {
namespace {

TEST(BytesFind, Table) {
  struct Case {
    std::string_view hay;
    std::size_t from;
    std::string_view needle;
  };
  const Case cases[] = {
      {"", 0, ""},
      {"abc", 3, ""},
      {"abc", 4, ""},
      {"abc", 4, "a"},
      {"abc", 0, "abcd"},
      {"abc", 1, "a"},
      {"garden", 0, "garden"},
      {"gardegarden", 0, "garden"},
      // First and last bytes agree at many places, the middle does not.
      {"gxxxn gxxxn gxxxn gxxxn gxxxn garden", 0, "garden"},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", 0, "aab"},
      {"abababababababababababababababababab", 3, "ba"},
      {"no needle in this rather long haystack of text", 0, "zz"},
      {"two letters at the very end of the haystack xy", 0, "xy"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(find(c.hay, c.from, c.needle), c.hay.find(c.needle, c.from))
        << "\"" << c.hay << "\" from " << c.from << " for \"" << c.needle << "\"";
}

// Every position of the needle, every start, across block edges and the
// tail that the blocks leave.
TEST(BytesFind, EveryOffsetAndStart) {
  for (std::string_view needle : {"q", "qz", "qaz", "quartz", "a needle of some twenty bytes"}) {
    for (std::size_t at = 0; at < 70; ++at) {
      std::string hay(at, 'q');
      hay += needle;
      hay.append(40, 'z');
      for (std::size_t from = 0; from <= hay.size() + 1; from += 3)
        ASSERT_EQ(find(hay, from, needle), std::string_view(hay).find(needle, from))
            << "needle \"" << needle << "\" at " << at << " from " << from;
    }
  }
}

TEST(BytesCount, MatchesACountOverTheRange) {
  std::string s;
  for (int i = 0; i < 300; ++i) s += (i % 7 == 0) ? '\n' : static_cast<char>('a' + i % 26);
  for (std::size_t from : {0u, 1u, 15u, 16u, 17u, 100u})
    for (std::size_t to : {0u, 16u, 33u, 250u, 300u, 400u}) {
      const std::size_t end = std::min<std::size_t>(to, s.size());
      const std::size_t want =
          from < end ? static_cast<std::size_t>(std::count(s.begin() + from, s.begin() + end, '\n')) : 0;
      EXPECT_EQ(count(s, from, to, '\n'), want) << from << ".." << to;
    }
  // Long enough for the per-lane tallies to be summed more than once.
  const std::string lines(10000, '\n');
  EXPECT_EQ(count(lines, 0, lines.size(), '\n'), 10000u);
  EXPECT_EQ(count(lines, 3, 9000, '\n'), 8997u);
  EXPECT_EQ(count(lines, 0, lines.size(), 'x'), 0u);
}

}  // namespace
}  // namespace vaskel::bytes
