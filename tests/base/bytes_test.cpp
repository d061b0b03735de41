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

// find_nocase against lower-casing the haystack and searching it: letters
// of either case match, nothing else does (bytes whose 0x20 bit alone
// differs from a letter's, as "@" from "`" or "[" from "{", stay apart),
// at every offset across the blocks and the tail.
TEST(BytesFindNocase, MatchesLettersOfEitherCaseOnly) {
  auto reference = [](std::string hay, std::size_t from, std::string_view needle) {
    for (char& c : hay)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return std::string_view(hay).find(needle, from);
  };
  struct Case {
    std::string_view hay, needle;
  };
  const Case cases[] = {
      {"Ladder Archive", "ladder archive"},
      {"LADDER ARCHIVE", "ladder archive"},
      {"ladder@archive", "ladder`archive"},
      {"x[y", "x{y"},
      {"x{y", "x{y"},
      {"\xc3\x84"
       "ber",
       "\xc3\xa4"
       "ber"},
      {"abc", "abcd"},
      {"", "a"},
      {"zzzq", "q"},
      {"Q", "q"},
      {"a-b a_b", "a_b"},
      {"ab\nAB", "b\na"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(find_nocase(c.hay, 0, c.needle), reference(std::string(c.hay), 0, c.needle))
        << "\"" << c.hay << "\" for \"" << c.needle << "\"";
  for (std::string_view needle : {"q", "qz", "q-z", "quartz", "a needle of some twenty bytes", "zzzzq"}) {
    const NocaseNeedle prepared{std::string(needle)};
    for (std::size_t at = 0; at < 70; ++at) {
      std::string hay(at, 'Q');
      for (std::size_t i = 0; i < needle.size(); ++i)
        hay += i % 2 ? static_cast<char>(needle[i] >= 'a' && needle[i] <= 'z' ? needle[i] - 32 : needle[i]) : needle[i];
      hay.append(40, 'z');
      for (std::size_t from = 0; from <= hay.size() + 1; from += 3) {
        const std::size_t want = from > hay.size() ? npos : reference(hay, from, needle);
        ASSERT_EQ(find_nocase(hay, from, needle), want) << "needle \"" << needle << "\" at " << at << " from " << from;
        ASSERT_EQ(prepared.find_in(hay, from), want) << "prepared \"" << needle << "\" at " << at << " from " << from;
      }
    }
  }
}

// The first "xy" or "uv" by a plain search, for comparison.
std::size_t first_of_pairs(std::string_view s, std::size_t from, std::string_view one, std::string_view two) {
  return std::min(s.find(one, from), s.find(two, from));
}

// Pairs at every offset across the 16- and 64-byte blocks and the tail
// they leave, with decoys: a first byte alone, a second byte alone, and a
// first byte as the text's last byte with nothing after it.
TEST(BytesFindPair, EveryOffsetAndStart) {
  for (std::size_t len = 0; len < 150; ++len) {
    for (std::size_t at = 0; at + 1 < len + 2; ++at) {
      std::string s(len, 'a');
      for (std::size_t k = 0; k < len; k += 7) s[k] = ']';  // decoys: "]" not before "("
      for (std::size_t k = 3; k < len; k += 11) s[k] = '(';
      if (at + 1 < len) {
        s[at] = ']';
        s[at + 1] = '(';
      } else if (len > 0) {
        s[len - 1] = ']';  // a pair cut off by the end
      }
      for (std::size_t from = 0; from <= len + 1; from += (len < 20 ? 1 : 5)) {
        const std::string_view v = s;
        ASSERT_EQ(find_pair(v, from, ']', '('), v.find("](", from))
            << "len " << len << " at " << at << " from " << from;
        ASSERT_EQ(find_either_pair(v, from, ']', '(', '[', '['), first_of_pairs(v, from, "](", "[["))
            << "len " << len << " at " << at << " from " << from;
      }
    }
  }
}

TEST(BytesFindPair, EitherPairWhicheverComesFirst) {
  struct Case {
    std::string_view s;
    std::size_t from;
  };
  const std::string far = std::string(200, 'x') + "[[" + std::string(100, 'y') + "](";
  const std::string near = std::string(70, '[') + "x](";  // "[[" at every start
  const Case cases[] = {
      {"", 0},     {"[", 0},   {"[[", 0}, {"[[", 1},  {"](", 0},  {"a](b[[c", 0}, {"a](b[[c", 2}, {"a[[b](c", 0},
      {"[]([", 0}, {"[[[", 1}, {far, 0},  {far, 201}, {far, 202}, {near, 0},      {near, 69},
  };
  for (const Case& c : cases)
    EXPECT_EQ(find_either_pair(c.s, c.from, ']', '(', '[', '['), first_of_pairs(c.s, c.from, "](", "[["))
        << "\"" << c.s << "\" from " << c.from;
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
