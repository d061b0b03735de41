#include "platform/fs_watcher.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "support/tempdir.hpp"

using namespace vaskel;
using vaskel::testing::TempDir;
namespace fs = std::filesystem;

namespace {

constexpr auto kDeadline = std::chrono::seconds(20);  // a limit for failing, not a measurement

// What the watcher handed over, with a gate that can hold its thread in the
// handler, as a slow consumer would.
struct Recorder {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<fs::path> paths;
  bool hold = false;
  bool holding = false;

  void operator()(std::vector<fs::path> batch) {
    std::unique_lock lock(mu);
    paths.insert(paths.end(), batch.begin(), batch.end());
    holding = hold;
    cv.notify_all();
    cv.wait(lock, [&] { return !hold; });
    holding = false;
  }

  bool wait_for(const std::function<bool(const fs::path&)>& wanted) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, kDeadline, [&] {
      for (const auto& p : paths)
        if (wanted(p)) return true;
      return false;
    });
  }
};

bool inside(const fs::path& p, const fs::path& dir) {
  auto [d, _] = std::mismatch(dir.begin(), dir.end(), p.begin(), p.end());
  return d == dir.end();
}

std::size_t kernel_queue_limit() {
  std::ifstream in("/proc/sys/fs/inotify/max_queued_events");
  std::size_t n = 0;
  if (!(in >> n) || n == 0) n = 16384;
  return n;
}

void touch(const fs::path& p) {
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << p;
  ::close(fd);
}

}  // namespace

TEST(FsWatcher, ReportsChangesInFoldersCreatedLater) {
  TempDir d;
  auto rec = std::make_shared<Recorder>();
  auto w = platform::FsWatcher::start(d.path(), [rec](std::vector<fs::path> b) { (*rec)(std::move(b)); });
  ASSERT_TRUE(w) << w.error().message();
  fs::create_directories(d / "a" / "b");
  ASSERT_TRUE(rec->wait_for([&](const fs::path& p) { return p == d / "a"; }));
  // The nested folder was made before its parent's watch may have existed:
  // it is watched all the same.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  touch(d / "a" / "b" / "n.md");
  EXPECT_TRUE(rec->wait_for([&](const fs::path& p) { return p == d / "a" / "b" / "n.md"; }));
}

// When the consumer falls behind and the kernel's queue overflows, events
// are lost, a new folder's creation among them. The watcher must still say
// that something changed, and must go on to watch that folder, or every
// later change inside it would go unreported.
TEST(FsWatcher, AnOverflowedQueueIsReportedAndFoldersMadeMeanwhileAreWatched) {
  TempDir d;
  fs::create_directories(d / "notes" / "flood");
  auto rec = std::make_shared<Recorder>();
  auto w = platform::FsWatcher::start(d.path(), [rec](std::vector<fs::path> b) { (*rec)(std::move(b)); });
  ASSERT_TRUE(w) << w.error().message();

  {
    std::lock_guard lock(rec->mu);
    rec->hold = true;
  }
  touch(d / "notes" / "first.md");
  {
    std::unique_lock lock(rec->mu);
    ASSERT_TRUE(rec->cv.wait_for(lock, kDeadline, [&] { return rec->holding; }));
  }
  // More events than the kernel keeps, then the folder whose creation is
  // lost with them.
  const std::size_t flood = kernel_queue_limit() + 64;
  for (std::size_t i = 0; i < flood; ++i) touch(d / "notes" / "flood" / std::to_string(i));
  fs::create_directories(d / "notes" / "late");
  {
    std::lock_guard lock(rec->mu);
    rec->hold = false;
    rec->paths.clear();
  }
  rec->cv.notify_all();

  EXPECT_TRUE(rec->wait_for([&](const fs::path& p) { return inside(p, d / "notes"); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  {
    std::lock_guard lock(rec->mu);
    rec->paths.clear();
  }
  touch(d / "notes" / "late" / "n.md");
  EXPECT_TRUE(rec->wait_for([&](const fs::path& p) { return p == d / "notes" / "late" / "n.md"; }));
}
