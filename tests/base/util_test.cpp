#include <gtest/gtest.h>

#include "base/util.hpp"

using namespace vaskel;

TEST(UtilSanitizeName, Table) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"Plan", "Plan"},
      {"  Hello   world . ", "Hello world"},
      {"a/b:c", "a b c"},
      {"a\"b*c<d>e?f\\g|h", "a b c d e f g h"},
      {"...", "Untitled"},
      {"   ", "Untitled"},
      {"", "Untitled"},
      {"/:/", "Untitled"},
      {".hidden", "hidden"},
      {"..hidden..", "hidden"},
      {"a. .", "a."},  // the dot ending a word stays
      {". a .", "a"},
      // Never a leading dot, which would hide the note from every walk,
      // however dots and blanks alternate before the name.
      {". .x", "x"},
      {"../../x", "x"},
      {". . . .x", "x"},
      {" . .\t.x", "x"},
      {".\xe3\x80\x80.x", "x"},  // ideographic space between the dots
      {". . .", "Untitled"},
      {"./.", "Untitled"},
      {"tab\tand\nnew\rline", "tab and new line"},
      {"a\x01\x1f"
       "b",
       "a b"},
      {"a\x7f"
       "b",
       "a b"},
      {"a\xc2\x9f"
       "b",
       "a b"},  // C1 control
      {"a\xc2\x85"
       "b",
       "a b"},  // NEL
      {"a\xc2\xa0"
       "b",
       "a b"},  // no-break space is white space
      {"a\xe3\x80\x80\xe2\x80\x83"
       "b",
       "a b"},  // ideographic space, em space
      {"\xe3\x80\x80", "Untitled"},
      {"Caf\xc3\xa9 \xe2\x98\x95", "Caf\xc3\xa9 \xe2\x98\x95"},
      {"\xe7\xac\x94\xe8\xae\xb0", "\xe7\xac\x94\xe8\xae\xb0"},
      {"a\xff"
       "b",
       "a\xef\xbf\xbd"
       "b"},  // invalid bytes never pass through
  };
  for (const auto& c : cases) EXPECT_EQ(util::sanitize_name(c.in), c.out) << "input: " << c.in;
}

TEST(UtilLower, FullUnicodeCaseMapping) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"", ""},
      {"Hello WORLD 42", "hello world 42"},
      {"\xc3\x80\xc3\x89t\xc3\x89", "\xc3\xa0\xc3\xa9t\xc3\xa9"},  // ÀÉtÉ
      {"\xc4\xb0", "i\xcc\x87"},                                   // İ -> i + combining dot
      {"\xce\xa3\xce\x91\xce\xa3", "\xcf\x83\xce\xb1\xcf\x82"},    // ΣΑΣ -> σας (final sigma)
      {"Stra\xc3\x9f"
       "e",
       "stra\xc3\x9f"
       "e"},
      {"\xd0\x9f\xd1\x80\xd0\xb8", "\xd0\xbf\xd1\x80\xd0\xb8"},  // При
      {"A\xff", "a\xef\xbf\xbd"},
  };
  for (const auto& c : cases) EXPECT_EQ(util::lower(c.in), c.out) << "input: " << c.in;
}

TEST(UtilTrim, UnicodeWhiteSpaceAtBothEnds) {
  EXPECT_EQ(util::trim(" \t x y \n"), "x y");
  EXPECT_EQ(util::trim("\xe3\x80\x80x\xc2\xa0"), "x");
  EXPECT_EQ(util::trim(" \xe3\x80\x80 "), "");
  EXPECT_EQ(util::trim_start("  x "), "x ");
  EXPECT_EQ(util::trim_end("  x "), "  x");
  EXPECT_EQ(util::trim("\xff "), "\xff");
  EXPECT_TRUE(util::is_white_space(0x2028));
  EXPECT_FALSE(util::is_white_space(0x200B));  // zero width space is not White_Space
}

TEST(UtilNowMs, MillisecondsSinceEpoch) {
  const auto t = util::now_ms();
  EXPECT_GT(t, 1'600'000'000'000);  // after 2020
  EXPECT_LT(t, 4'100'000'000'000);  // and not in seconds or microseconds
}

TEST(UtilSplitLines, KeepsEveryPiece) {
  struct Case {
    std::string text;
    std::vector<std::string_view> lines;
  };
  const Case cases[] = {
      {"", {""}}, {"a", {"a"}}, {"a\n", {"a", ""}}, {"\n\n", {"", "", ""}}, {"a\r\nb", {"a\r", "b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(util::split_lines(c.text), c.lines) << c.text;
}

TEST(UtilSplitLines, SplitsLikeEditors) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(util::split_lines("", util::LineEnds::editor), V{});
  EXPECT_EQ(util::split_lines("a\r\nb\n", util::LineEnds::editor), (V{"a", "b"}));
  EXPECT_EQ(util::split_lines("a\n\nb", util::LineEnds::editor), (V{"a", "", "b"}));
  EXPECT_EQ(util::split_lines("a\rb", util::LineEnds::editor), (V{"a\rb"}));
}
