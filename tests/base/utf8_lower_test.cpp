#include <gtest/gtest.h>

#include <string>

#include "base/utf8.hpp"

using namespace vaskel;

// lower_chars against lowering one character at a time: runs of ASCII of
// every length up to a few blocks, with the bytes around 'A' and 'Z', then
// a character outside ASCII or a malformed byte, so that every block size
// of the fast path meets its end at every offset.
TEST(Utf8LowerChars, SameAsOneCharacterAtATime) {
  const std::string ascii = "@AZ[`az{Hello, World! 0123456789 MIXED case TEXT";
  for (std::string_view tail : {"", "\xc3\x84", "\xe2\x84\xaa", "\xf0\x9f\x98\x80", "\xff"}) {
    for (std::size_t len = 0; len < 140; ++len) {
      std::string s;
      for (std::size_t i = 0; i < len; ++i) s += ascii[i % ascii.size()];
      s += tail;
      s += "AfterWARDS";
      std::string want;
      for (std::size_t i = 0; i < s.size();) utf8::append(want, utf8::lower_char(utf8::next(s, i)));
      utf8::Buffer buf;
      const utf8::Lowered got = utf8::lower_chars(s, buf);
      ASSERT_EQ(got.text, want) << "length " << len << " before \"" << tail << "\"";
    }
  }
}
