#include "base/process.hpp"

#include <gtest/gtest.h>

#include <signal.h>

#include <string>

#include "support/tempdir.hpp"

using namespace vaskel;
using vaskel::testing::TempDir;

TEST(ProcessRun, CapturesTheOutputAndTheStatus) {
  auto r = process::run({"sh", "-c", "printf 'a b'; exit 3"});
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->out, "a b");
  EXPECT_EQ(r->status, 3);
  auto killed = process::run({"sh", "-c", "kill -9 $$"});
  ASSERT_TRUE(killed);
  EXPECT_EQ(killed->status, -1);
  EXPECT_EQ(process::run({"no-such-program-here"}).error().kind(), ErrorKind::io);
  EXPECT_FALSE(process::run({}));
}

// Nothing is read from the child, so a program it leaves running (holding
// the caller's streams) does not hold the caller up.
TEST(ProcessRunInheriting, WaitsForTheChildAlone) {
  struct Case {
    std::vector<std::string> argv;
    int status;
  };
  for (const Case& c : {
           Case{{"true"}, 0},
           Case{{"false"}, 1},
           Case{{"sh", "-c", "exit 7"}, 7},
           Case{{"sh", "-c", "kill -9 $$"}, -1},
       }) {
    auto r = process::run_inheriting(c.argv);
    ASSERT_TRUE(r) << c.argv.back();
    EXPECT_EQ(*r, c.status) << c.argv.back();
  }
  // The child's own child is still running when the call returns.
  TempDir d;
  auto r = process::run_inheriting({"sh", "-c", "sleep 60 & echo $! > \"$0\"", (d / "pid").string()});
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, 0);
  const pid_t left = std::stoi(d.read("pid"));
  EXPECT_EQ(::kill(left, 0), 0) << "returned before the program it left running ended";
  ::kill(left, SIGKILL);
  EXPECT_EQ(process::run_inheriting({"no-such-program-here"}).error().kind(), ErrorKind::io);
}
