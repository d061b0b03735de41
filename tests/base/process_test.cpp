#include "base/process.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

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
TEST(ProcessRunDetached, WaitsForTheChildAlone) {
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
    auto r = process::run_detached(c.argv);
    ASSERT_TRUE(r) << c.argv.back();
    EXPECT_EQ(*r, c.status) << c.argv.back();
  }
  // The child's own child is still running when the call returns.
  TempDir d;
  auto r = process::run_detached({"sh", "-c", "sleep 60 & echo $! > \"$0\"", (d / "pid").string()});
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, 0);
  const pid_t left = std::stoi(d.read("pid"));
  EXPECT_EQ(::kill(left, 0), 0) << "returned before the program it left running ended";
  ::kill(left, SIGKILL);
  EXPECT_EQ(process::run_detached({"no-such-program-here"}).error().kind(), ErrorKind::io);
}

// In the stdio MCP server our stdout is the protocol stream: a child that
// printed to it would corrupt it, and one left holding it would keep the
// client from seeing the end of the stream.
TEST(ProcessRunDetached, KeepsTheChildOffOurStdinAndStdout) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  const int saved = ::dup(1);
  ASSERT_GE(saved, 0);
  ASSERT_EQ(::dup2(fds[1], 1), 1);
  TempDir d;
  auto r = process::run_detached(
      {"sh", "-c", "echo stray; read line; echo \"$line\"; sleep 60 & echo $! > \"$0\"", (d / "pid").string()});
  ::dup2(saved, 1);
  ::close(saved);
  ::close(fds[1]);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(*r, 0);
  // The write end is now held only by whoever inherited our stdout: a read
  // that sees end of file at once means nobody did, and nothing was written.
  char buf[64];
  EXPECT_EQ(::read(fds[0], buf, sizeof buf), 0);
  ::close(fds[0]);
  ::kill(std::stoi(d.read("pid")), SIGKILL);
}
