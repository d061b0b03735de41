#include <gtest/gtest.h>

#include <string>

#include "base/fileio.hpp"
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

// The full search reads a note as empty when lower_chars finds it is not
// UTF-8, in place of a check of its own: the two must agree on every text,
// U+FFFD as written included.
TEST(Utf8LowerChars, MalformedExactlyWhenNotUtf8) {
  const std::string_view pieces[] = {"a",
                                     "\xef\xbf\xbd",
                                     "\xc3\x84",
                                     "\xc3",
                                     "\x84",
                                     "\xe0\xa0\x80",
                                     "\xe0\x80",
                                     "\xed\xa0\x80",
                                     "\xf4\x8f\xbf\xbf",
                                     "\xf4\x90\x80\x80",
                                     "\xf0\x9f",
                                     "\xc0\xaf",
                                     "\xff",
                                     "\xe2\x84\xaa",
                                     "Z"};
  std::uint64_t seed = 5;
  for (int i = 0; i < 20000; ++i) {
    std::string s;
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    for (std::size_t n = (seed >> 33) % 6; n > 0; --n) {
      seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
      s += pieces[(seed >> 33) % std::size(pieces)];
    }
    if (i % 2) s = std::string(40, 'x') + s;  // past the blocks of ASCII
    utf8::Buffer buf;
    ASSERT_EQ(utf8::lower_chars(s, buf).malformed, !fileio::valid_utf8(s)) << s;
  }
}
