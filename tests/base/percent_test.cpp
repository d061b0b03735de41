/*
 * Compares strict percent-decoding, which refuses a text with a bad escape, with the lenient form,
 * which copies such escapes through unchanged.
 */
#include "base/percent.hpp"

#include <gtest/gtest.h>

namespace vaskel::percent {
namespace {

TEST(PercentDecode, IsStrict) {
  EXPECT_EQ(decode_strict("a%20b%2Fc"), "a b/c");
  EXPECT_EQ(decode_strict("plain"), "plain");
  EXPECT_EQ(decode_strict(""), "");
  EXPECT_EQ(decode_strict("%41%62"), "Ab");
  // "%00" is well formed but still refused, because it decodes to NUL; the lenient decoder lets it
  // through.
  for (const char* bad : {"%", "%4", "a%G0", "%00", "x%0"}) EXPECT_EQ(decode_strict(bad), std::nullopt) << bad;
}

TEST(PercentDecode, LenientKeepsWhatIsNoEscape) {
  using namespace std::string_literals;
  struct Case {
    std::string in;
    Lenient rules;
    std::string out;
  };
  // Decoding into one buffer over and over leaves nothing of an earlier
  // text behind.
  std::string reused = "what an earlier, longer decoding left in the buffer";
  // With signed_digits, "+A" is read as a signed hex number, 10, which is the newline byte. "%+G"
  // stays as it is because G is no hex digit.
  for (const Case& c : {
           Case{"a%20b%2Fc", {}, "a b/c"},
           Case{"100%", {}, "100%"},
           Case{"%zz%4", {}, "%zz%4"},
           Case{"%41%", {}, "A%"},
           Case{"x%FFy", {}, "x\xFFy"},
           Case{"%00", {}, "\0"s},
           Case{"a+b%2B", {}, "a+b+"},
           Case{"a+b%2B", {.plus_is_space = true}, "a b+"},
           Case{"%+A", {}, "%+A"},
           Case{"%+A", {.signed_digits = true}, "\n"},
           Case{"%+G", {.signed_digits = true}, "%+G"},
       }) {
    EXPECT_EQ(decode(c.in, c.rules), c.out) << c.in;
    decode_into(reused, c.in, c.rules);
    EXPECT_EQ(reused, c.out) << c.in;
  }
}

}  // namespace
}  // namespace vaskel::percent
