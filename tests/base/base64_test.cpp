// Base64: decoding data URLs and bare text, encoding with padding.
#include "base/base64.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

using namespace vaskel;

namespace {

const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);

std::string decoded(std::string_view text) {
  auto r = base64::decode(text);
  EXPECT_TRUE(r) << text;
  return r ? *r : std::string("<error>");
}

}  // namespace

TEST(Base64, DecodesTheTextAfterTheLastCommaAndSkipsBlanksAndPadding) {
  const std::string b64 = base64::encode(kPng);
  EXPECT_EQ(decoded("data:image/png;base64," + b64), kPng);
  EXPECT_EQ(decoded(b64), kPng);
  struct Case {
    std::string_view in, out;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"aGVs\nbG8=", "hello"},   // line feed
           {"aGVs\r\nbG8", "hello"},  // CRLF, no padding
           {"aG=Vs bG\t8", "hello"},  // "=" and blanks anywhere
           {"aGk", "hi"},             // last group of three: two bytes
           {"aA", "h"},               // of two: one byte
           {"aGVsx", "hel"},          // a stray last character is dropped
           {"", ""},
           {"a,b,", ""},
       })
    EXPECT_EQ(decoded(c.in), c.out) << c.in;
}

TEST(Base64, RefusesBytesOutsideTheStandardAlphabet) {
  for (std::string_view bad : {"ab-c", "ab_c", "ab\vc", "abé"}) {
    auto r = base64::decode(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error(), AppError::invalid_input("invalid base64 image"));
  }
}

TEST(Base64, EncodesWithPaddingAndRoundTrips) {
  EXPECT_EQ(base64::encode(""), "");
  EXPECT_EQ(base64::encode("h"), "aA==");
  EXPECT_EQ(base64::encode("hi"), "aGk=");
  EXPECT_EQ(base64::encode("hel"), "aGVs");
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  EXPECT_EQ(decoded(base64::encode(all)), all);
}
