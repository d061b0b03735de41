/*
 * Checks day(), which takes a command's JSON arguments and returns a day as text. A given date is
 * tested for its shape alone. Without one, the date program found through PATH is run and its
 * trimmed output used, with 1970-01-01 when there is none. The tests steer this by pointing PATH
 * at an empty folder or at a script of their own.
 */
#include "agents/dates.hpp"

#include <regex>

#include <gtest/gtest.h>

#include "support/scoped_env.hpp"

namespace vaskel::agents::dates {
namespace {

using nlohmann::json;
using testing::ScopedEnv;
using testing::TempDir;

TEST(CliDates, GivenDateIsCheckedForShapeOnly) {
  EXPECT_EQ(day({{"date", "2026-10-18"}}), "2026-10-18");
  // There is no month 13, but the text has four, two and two digits with hyphens, and that is
  // enough.
  EXPECT_EQ(day({{"date", "2026-13-45"}}), "2026-13-45");
  // Two of these hold bytes outside ASCII where digits belong; only 0 to 9 count.
  for (const char* bad : {"2026-1-5", "2026/10/18", "2026-10-18 ", "20261018xx", "2026-10-1\xd9\xa3",
                          "\xef\xbc\x92\xef\xbc\x90\xef\xbc\x92\xef\xbc\x96-10-18", "abcd-ef-gh", "2026-10-180"}) {
    const auto r = day({{"date", bad}});
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().message(), "invalid input: date must look like 2026-10-18");
  }
}

TEST(CliDates, AbsentEmptyOrNonStringMeansToday) {
  const std::regex shape(R"(\d{4}-\d{2}-\d{2})");
  // Arguments that are not an object at all, such as null or an array, also mean today and are no
  // error.
  for (const json& args : {json::object(), json{{"date", ""}}, json{{"date", 20261018}}, json{{"date", nullptr}},
                           json(nullptr), json::array()}) {
    const auto r = day(args);
    ASSERT_TRUE(r) << args.dump();
    EXPECT_TRUE(std::regex_match(*r, shape)) << *r;
  }
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  EXPECT_EQ(day(json::object()), buf) << "the machine's local day";
}

TEST(CliDates, NoDateCommandGivesTheEpochDay) {
  TempDir empty;
  ScopedEnv path("PATH", empty.path().string());
  EXPECT_EQ(day(json::object()), "1970-01-01");
}

TEST(CliDates, CommandOutputIsTrimmedAndEmptyOutputFallsBack) {
  TempDir bin;
  bin.write("date", "#!/bin/sh\nprintf '  2031-02-03 \\n\\n'\nexit 3\n");
  // The script needs the execute bit to be run as a program.
  std::filesystem::permissions(bin / "date", std::filesystem::perms::owner_all);
  {
    ScopedEnv path("PATH", bin.path().string());
    EXPECT_EQ(day(json::object()), "2031-02-03") << "the exit status is not looked at";
  }
  bin.write("date", "#!/bin/sh\nprintf '  \\n'\n");
  {
    ScopedEnv path("PATH", bin.path().string());
    EXPECT_EQ(day(json::object()), "1970-01-01");
  }
}

}  // namespace
}  // namespace vaskel::agents::dates
