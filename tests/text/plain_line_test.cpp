/*
 * Checks that plain_line strips the Markdown markers from the front of a line, first on a table of
 * fixed cases and then on random lines where stripping twice must equal stripping once.
 */
#include "text/plain_line.hpp"

#include <gtest/gtest.h>

#include <random>

namespace vaskel::plain_line {
namespace {

TEST(DeepLinkPlainLine, StripsMarkersUntilNothingChanges) {
  struct Case {
    const char* in;
    const char* out;
  };
  // A box goes away together with "- " and one space, so "-  [ ] x" keeps its box. Trimming comes
  // first: "- " is already "-" when bullets are looked for, and "- [ ]" has lost the space a box
  // needs after it. Passes repeat, so "- 3. ## deep" sheds its bullet, number and hashes in turn.
  const Case cases[] = {
      {"- [ ] Buy milk", "Buy milk"},
      {"- [x] Done", "Done"},
      {"- [X] Done", "Done"},
      {"- [/] Half", "Half"},
      {"- [-] Dropped", "Dropped"},
      {"* [ ] Star task", "Star task"},
      {"> - [ ] Quoted task", "Quoted task"},
      {"> > nested quote", "nested quote"},
      {"## Heading ##", "Heading ##"},
      {"12. Item", "Item"},
      {"2024. A year", "A year"},
      {"a1. x", "a1. x"},
      {"1.2. Item", "1.2. Item"},
      {". Item", ". Item"},
      {"-item", "-item"},
      {"-  [ ] x", "[ ] x"},
      {"* [x] Done", "[x] Done"},
      {"", ""},
      {"   \t ", ""},
      {"###", ""},
      {"- ", "-"},
      {"- [ ]", "[ ]"},
      {"#hashtag start", "hashtag start"},
      {"  + plus item  ", "plus item"},
      {"1. - [ ] numbered task", "numbered task"},
      {"- 3. ## deep", "deep"},
      // Unicode white space counts: an ideographic space after the bullet.
      {"-\u3000x", "-\u3000x"},
      {"\u3000- x\u3000", "x"},
      {"- \u00a0x", "x"},
  };
  for (const auto& c : cases) EXPECT_EQ(plain_line(c.in), c.out) << "input: \"" << c.in << "\"";
}

// The result is a fixed point of the passes, so stripping it again changes
// nothing; checked over random lines built from the markers.
TEST(DeepLinkPlainLine, IsIdempotent) {
  // Some pieces are halves of a marker, so that joining them can form one: "12." followed by " "
  // makes a numbered item.
  const char* pieces[] = {"- ",  "* ", "+ ", "> ", "[ ] ", "[x] ", "#",      "## ",  "1. ",
                          "12.", " ",  "\t", "a",  "-",    ".",    "\u3000", "[/] ", "[-] "};
  // The fixed seed gives the same lines on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (int n = 0; n < 2000; ++n) {
    std::string line;
    // Zero to seven pieces, so the empty line is among the inputs.
    const int len = static_cast<int>(rng() % 8);
    for (int k = 0; k < len; ++k) line += pieces[rng() % std::size(pieces)];
    const std::string once = plain_line(line);
    EXPECT_EQ(plain_line(once), once) << "input: \"" << line << "\"";
  }
}

}  // namespace
}  // namespace vaskel::plain_line
