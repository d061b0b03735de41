/*
 * Pins the exact tokens that revision::of derives from a text, and how revision::check compares a
 * caller's token with that of the current text. The expected tokens are literals, so a change to
 * the hash or its format fails here.
 */
#include <gtest/gtest.h>

#include "text/revision.hpp"

using namespace vaskel;

TEST(Revision, TokenValues) {
  EXPECT_EQ(revision::of(""), "cbf29ce48422");
  EXPECT_EQ(revision::of("abc"), "e71fa2190541");
  EXPECT_EQ(revision::of("abc").size(), 12u);
  // Line ends count: a final \n or \r\n each gives a different token, so nothing is normalised
  // before hashing.
  EXPECT_NE(revision::of("abc\n"), revision::of("abc"));
  EXPECT_NE(revision::of("abc\r\n"), revision::of("abc\n"));
}

TEST(Revision, TokenIsZeroPadded) {
  // Any text whose shifted hash has leading zero nibbles must still give 12
  // digits; check the format across many texts.
  for (int i = 0; i < 5000; ++i) {
    auto t = revision::of(std::to_string(i));
    ASSERT_EQ(t.size(), 12u) << i;
    ASSERT_EQ(t.find_first_not_of("0123456789abcdef"), std::string::npos) << t;
  }
}

TEST(RevisionCheck, AcceptsAndRefuses) {
  const std::string text = "abc";
  struct Case {
    std::optional<std::string_view> expected;
    bool ok;
  };
  // An absent or blank token skips the comparison. Otherwise surrounding blanks are dropped, but
  // case and length must match: cbf29ce48422 is well formed yet belongs to the empty text, and
  // eleven correct digits are not enough.
  const Case cases[] = {
      {std::nullopt, true},
      {"", true},
      {"  \n", true},
      {"e71fa2190541", true},
      {"  e71fa2190541 ", true},
      {"e71fa2190541\n", true},
      {"E71FA2190541", false},
      {"cbf29ce48422", false},
      {"e71fa219054", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(revision::check("a.md", text, c.expected).has_value(), c.ok) << (c.expected ? *c.expected : "none");
}

TEST(RevisionCheck, ConflictMessageNamesBothTokens) {
  // The blanks and line break around the token must not reach the message.
  auto r = revision::check("dir/a.md", "abc", " cbf29ce48422\n");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), ErrorKind::conflict);
  EXPECT_EQ(r.error().message(),
            "conflict: dir/a.md changed since you read it (expected rev cbf29ce48422, now e71fa2190541). "
            "Read it again and redo the edit on the new text; do not overwrite it blindly.");
}
