// The scanners under the link grammar, where they promise more than the
// grammar's own tests show: bounds that let them skip work.
#include "links/link_scan.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/utf8.hpp"
#include "base/util.hpp"

using namespace vaskel;

TEST(LinkScanKeys, NoCharacterLowerCasesToLessThanAThirdOfItsBytes) {
  // equals_key and the graph skip candidates more than three times longer
  // than a key; that is sound only while this holds for every character.
  std::size_t worst_num = 1, worst_den = 1;
  for (char32_t c = 1; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string one;
    utf8::append(one, c);
    const std::size_t lowered = util::lower(one).size();
    ASSERT_TRUE(link_scan::may_lower_to(one.size(), lowered)) << std::hex << static_cast<unsigned>(c);
    if (one.size() * worst_den > lowered * worst_num) {
      worst_num = one.size();
      worst_den = lowered;
    }
  }
  EXPECT_EQ(worst_num, 3u);  // U+212A KELVIN SIGN to "k", and its kin
  EXPECT_EQ(worst_den, 1u);
  EXPECT_TRUE(link_scan::equals_key("\xe2\x84\xaa\xe2\x84\xaa", "kk"));
  EXPECT_FALSE(
      link_scan::equals_key("\xe2\x84\xaa\xe2\x84\xaa"
                            "a",
                            "kk"));
}

TEST(LinkScanWikiTargets, OverlappingOpenersShareTheirEnd) {
  auto targets = [](std::string_view line) {
    std::vector<std::string> out;
    link_scan::for_each_wiki_target(line, [&](std::size_t s, std::size_t e) {
      out.emplace_back(line.substr(s, e - s));
      return true;
    });
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(targets("[[[[a]]"), (V{"[[a", "a"}));
  EXPECT_EQ(targets("[[ a | b ]] [[ c ]]"), (V{"a", "c"}));
  EXPECT_EQ(targets("[[ [[ x  ]]"), (V{"[[ x", "x"}));
  EXPECT_EQ(targets("[[   ]] [[|y]]"), (V{"", ""}));
  EXPECT_EQ(targets("[[a|[[b]]"), (V{"a", "b"}));
  EXPECT_EQ(targets("[[\xe3\x80\x80x\xe3\x80\x80]]"), (V{"x"}));  // ideographic blanks trimmed
  EXPECT_EQ(targets("[[open"), V{});
}

TEST(LinkScanAngles, DestinationsInBrackets) {
  using O = std::optional<std::string_view>;
  EXPECT_EQ(link_scan::angle_destination("<my note.md>"), O("my note.md"));
  EXPECT_EQ(link_scan::angle_destination("  <a (b>  \"t\""), O("a (b"));
  EXPECT_EQ(link_scan::angle_destination("<>"), O(""));
  EXPECT_EQ(link_scan::angle_destination("<a>b"), std::nullopt);
  EXPECT_EQ(link_scan::angle_destination("<a<b>"), std::nullopt);
  EXPECT_EQ(link_scan::angle_destination("<a"), std::nullopt);
  EXPECT_EQ(link_scan::angle_destination("a>"), std::nullopt);
}
