// Libraries loaded on first use: a missing one ends the process with a
// message naming it, as the loader does for a library linked at start-up.
#include <gtest/gtest.h>

#include <cstring>

#include "base/dynlib.hpp"

using namespace vaskel;

TEST(DynlibDeathTest, MissingLibraryOrFunctionEndsTheProcessNamingIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(dynlib::require("libvaskel-never-installed.so.0", "f"), ::testing::ExitedWithCode(127),
              "cannot load f from libvaskel-never-installed.so.0");
  EXPECT_EXIT(dynlib::require("libc.so.6", "vaskel_no_such_function"), ::testing::ExitedWithCode(127),
              "cannot load vaskel_no_such_function from libc.so.6");
  auto len = dynlib::require_fn<decltype(&std::strlen)>("libc.so.6", "strlen");
  EXPECT_EQ(len("four"), 4u);
}
