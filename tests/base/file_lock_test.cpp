/*
 * Exercises FileLock from three sides: a forked child probes whether the lock shuts out other
 * processes, nested takes show that one thread may hold it twice, and competing threads must enter
 * one at a time.
 */
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <thread>

#include "base/file_lock.hpp"
#include "support/tempdir.hpp"

using namespace vaskel;
using vaskel::testing::TempDir;

namespace {

// What another process sees: whether it could take the lock at once.
bool free_for_another_process(const std::filesystem::path& file) {
  // The child opens the file itself because flock belongs to the open file description, and an
  // inherited descriptor would share the parent's lock. It leaves by _exit so that no test
  // teardown runs twice.
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ::_exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
  }
  int st = 0;
  ::waitpid(pid, &st, 0);
  return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

}  // namespace

TEST(FileLock, HeldAgainstOtherProcessesUntilReleased) {
  TempDir d;
  const auto file = d / "x.lock";
  {
    auto lock = FileLock::take(file);
    ASSERT_TRUE(lock);
    EXPECT_FALSE(free_for_another_process(file));
    {
      // The same thread takes it again at once, and keeps it when the
      // inner turn ends.
      auto inner = FileLock::take(file);
      ASSERT_TRUE(inner);
    }
    EXPECT_FALSE(free_for_another_process(file));
  }
  // The probe opens without O_CREAT, so this also needs the lock file to still exist after
  // release.
  EXPECT_TRUE(free_for_another_process(file));
}

TEST(FileLock, ThreadsTakeTurns) {
  TempDir d;
  const auto file = d / "x.lock";
  std::atomic<int> inside{0};
  std::atomic<int> most{0};
  auto worker = [&] {
    for (int i = 0; i < 50; ++i) {
      auto lock = FileLock::take(file);
      ASSERT_TRUE(lock);
      const int now = ++inside;
      most = std::max(most.load(), now);
      // Staying inside for a while gives an overlap time to show: a second thread entering now
      // would count 2.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      --inside;
    }
  };
  std::thread a(worker), b(worker), c(worker);
  a.join();
  b.join();
  c.join();
  EXPECT_EQ(most.load(), 1);
}

TEST(FileLock, RefusesWhatIsNoFile) {
  TempDir d;
  std::filesystem::create_directories(d / "dir.lock");
  EXPECT_FALSE(FileLock::take(d / "dir.lock"));
  std::filesystem::create_symlink(d / "elsewhere", d / "link.lock");
  EXPECT_FALSE(FileLock::take(d / "link.lock")) << "never created through a link";
  EXPECT_FALSE(std::filesystem::exists(d / "elsewhere"));
}
