/*
 * Trashing a path that does not exist must fail with an error that carries a message.
 */
#include "platform/trash.hpp"

#include <gtest/gtest.h>

#include "support/tempdir.hpp"

using namespace vaskel;
using vaskel::testing::TempDir;

TEST(PlatformTrash, ReportsWhatGioRefuses) {
  TempDir d;
  auto r = platform::trash(d / "missing");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), ErrorKind::other);
  EXPECT_FALSE(r.error().message().empty());
}
