/*
 * Pins which words parse to a Level, which text a Level shows, and how levels compare. Several
 * spellings lead to one level, but a level has a single display text, so the two tables need not
 * mirror each other.
 */
#include "agents/access.hpp"

#include <gtest/gtest.h>

namespace vaskel::agents {
namespace {

TEST(CliLevel, ParseAcceptsExactWordsOnly) {
  struct Case {
    const char* word;
    std::optional<Level> want;
  };
  // Words match whole and by exact case: "read-only" parses, while "read_only", "READ" and " full"
  // give nullopt. The empty word is refused too, not taken as off.
  const Case cases[] = {
      {"off", Level::off},          {"read", Level::read},   {"readonly", Level::read},
      {"read-only", Level::read},   {"write", Level::write}, {"readwrite", Level::write},
      {"read-write", Level::write}, {"full", Level::full},   {"destructive", Level::full},
      {"Read", std::nullopt},       {"READ", std::nullopt},  {"read only", std::nullopt},
      {"read_only", std::nullopt},  {"", std::nullopt},      {"none", std::nullopt},
      {" full", std::nullopt},      {"full ", std::nullopt}, {"Off", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(Level::parse(c.word), c.want) << "word: '" << c.word << "'";
}

TEST(CliLevel, DisplayTextsAndOrder) {
  EXPECT_EQ(Level(Level::off).text(), "off");
  EXPECT_EQ(Level(Level::read).text(), "read-only");
  EXPECT_EQ(Level(Level::write).text(), "read & write");
  EXPECT_EQ(Level(Level::full).text(), "full access");
  EXPECT_LT(Level(Level::off), Level::read);
  EXPECT_LT(Level(Level::read), Level::write);
  EXPECT_LT(Level(Level::write), Level::full);
  // The smaller of two levels is the narrower one, so min works as a cap.
  EXPECT_EQ(std::min(Level(Level::full), Level(Level::write)), Level::write);
  EXPECT_EQ(Level(), Level::off);
}

}  // namespace
}  // namespace vaskel::agents
