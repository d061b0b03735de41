/*
 * Checks that parse_version turns text into three numbers, reading absent ones as zero, or into
 * nothing, and that the results compare number by number.
 */
#include "updater/version.hpp"

#include <gtest/gtest.h>

namespace vaskel::updater {
namespace {

TEST(UpdaterVersion, ReadsOneToThreeNumbersWithAnOptionalV) {
  struct Case {
    const char* text;
    std::optional<std::array<std::uint32_t, 3>> parts;
  } cases[] = {
      {"0.17.0", {{0, 17, 0}}},  {"v1.2.3", {{1, 2, 3}}}, {"2", {{2, 0, 0}}},        {"2.5", {{2, 5, 0}}},
      {"10.0.01", {{10, 0, 1}}}, {"", std::nullopt},      {"v", std::nullopt},       {"1..2", std::nullopt},
      {"1.2.", std::nullopt},    {".1", std::nullopt},    {"1.2.3.4", std::nullopt}, {"1.2.3-beta", std::nullopt},
      {"-1.0.0", std::nullopt},  {"1.x.0", std::nullopt}, {" 1.0.0", std::nullopt},  {"1234567890.0.0", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto v = parse_version(c.text);
    // Stops the test on a mismatch, so c.parts is not dereferenced below for a row that wants no
    // version.
    ASSERT_EQ(v.has_value(), c.parts.has_value()) << c.text;
    if (v) {
      EXPECT_EQ(v->parts, *c.parts) << c.text;
    }
  }
}

TEST(UpdaterVersion, OrdersByNumberNotByText) {
  // Dereferences the result unchecked, so pass only text that parses.
  auto v = [](const char* t) { return *parse_version(t); };
  // Compared as text, "0.10.0" would come first, since '1' sorts before '9'.
  EXPECT_GT(v("0.10.0"), v("0.9.0"));
  EXPECT_GT(v("0.17.1"), v("0.17.0"));
  EXPECT_GT(v("1.0.0"), v("0.99.99"));
  EXPECT_EQ(v("0.17"), v("0.17.0"));
  EXPECT_EQ(v("v0.17.0"), v("0.17.0"));
  EXPECT_LT(v("0.13.1"), v("0.14.0"));
  EXPECT_EQ(v("0.5").text(), "0.5.0");
}

}  // namespace
}  // namespace vaskel::updater
