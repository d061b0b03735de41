#include "base/thread_pool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace vaskel {
namespace {

TEST(ThreadPool, ParallelForCallsEveryIndexOnce) {
  ThreadPool pool(4);
  for (std::size_t n : {0u, 1u, 7u, 1000u}) {
    std::vector<std::atomic<int>> seen(n);
    pool.parallel_for(n, [&](std::size_t i) { seen[i].fetch_add(1); });
    for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(seen[i].load(), 1) << "n=" << n << " i=" << i;
  }
}

// Sizes below, at and past the point where the copy is spread over the
// pool, none a whole number of its blocks.
TEST(ThreadPool, CopyBytesCopiesEveryByte) {
  for (std::size_t n : {std::size_t{0}, std::size_t{5}, (std::size_t{2} << 20) - 1, (std::size_t{7} << 20) + 3}) {
    std::vector<char> src(n), dst(n + 2, '#');
    for (std::size_t i = 0; i < n; ++i) src[i] = static_cast<char>(i * 131 + i / 4096);
    copy_bytes(dst.data() + 1, src.data(), n);
    EXPECT_TRUE(std::equal(src.begin(), src.end(), dst.begin() + 1)) << n;
    EXPECT_EQ(dst.front(), '#') << n;
    EXPECT_EQ(dst.back(), '#') << n;
  }
}

TEST(ThreadPool, SubmitCarriesValuesAndExceptions) {
  ThreadPool pool(2);
  auto a = pool.submit([] { return 41 + 1; });
  auto b = pool.submit([]() -> int { throw std::runtime_error("boom"); });
  EXPECT_EQ(a.get(), 42);
  EXPECT_THROW(b.get(), std::runtime_error);
}

TEST(ThreadPool, ParallelForRethrowsTheFirstFailure) {
  ThreadPool pool(3);
  std::atomic<int> ran{0};
  EXPECT_THROW(pool.parallel_for(
                   100,
                   [&](std::size_t i) {
                     ran.fetch_add(1);
                     if (i == 10) throw std::runtime_error("bad index");
                   },
                   1),
               std::runtime_error);
  // The pool stays usable afterwards.
  std::atomic<int> after{0};
  pool.parallel_for(50, [&](std::size_t) { after.fetch_add(1); });
  EXPECT_EQ(after.load(), 50);
}

// A body that itself fans out on the same pool: the caller always works on
// its own indexes, so a fully busy pool cannot deadlock.
TEST(ThreadPool, NestedParallelForOnABusyPoolCompletes) {
  ThreadPool pool(2);
  std::atomic<long> sum{0};
  pool.parallel_for(
      8, [&](std::size_t) { pool.parallel_for(100, [&](std::size_t j) { sum.fetch_add(static_cast<long>(j)); }); }, 1);
  EXPECT_EQ(sum.load(), 8L * 4950);
}

TEST(ThreadPool, ParallelForFromInsideASubmittedJob) {
  ThreadPool pool(1);  // the only worker runs the job that fans out
  auto f = pool.submit([&] {
    std::vector<int> v(200);
    pool.parallel_for(v.size(), [&](std::size_t i) { v[i] = static_cast<int>(i); });
    return std::accumulate(v.begin(), v.end(), 0);
  });
  EXPECT_EQ(f.get(), 199 * 200 / 2);
}

TEST(ThreadPool, DestructorRunsQueuedJobs) {
  std::atomic<int> done{0};
  {
    ThreadPool pool(1);
    for (int i = 0; i < 20; ++i) pool.submit([&] { done.fetch_add(1); });
  }
  EXPECT_EQ(done.load(), 20);
}

TEST(TaskGroup, RunsEveryTaskAndWaits) {
  ThreadPool pool(3);
  TaskGroup group(pool);
  std::vector<int> out(100, 0);
  for (int i = 0; i < 100; ++i) group.run([&out, i] { out[static_cast<std::size_t>(i)] = i * 2; });
  group.wait();
  for (int i = 0; i < 100; ++i) EXPECT_EQ(out[static_cast<std::size_t>(i)], i * 2);
}

// The only worker is busy with the job that waits: the group must run its
// own tasks on the waiting thread instead of waiting for a free worker.
TEST(TaskGroup, WaitInsideTheOnlyWorkerRunsTheTasksItself) {
  ThreadPool pool(1);
  auto f = pool.submit([&] {
    TaskGroup group(pool);
    std::atomic<int> n{0};
    for (int i = 0; i < 10; ++i) group.run([&] { n.fetch_add(1); });
    group.wait();
    return n.load();
  });
  EXPECT_EQ(f.get(), 10);
}

TEST(TaskGroup, WaitRethrowsAndTheGroupCanBeReused) {
  ThreadPool pool(2);
  TaskGroup group(pool);
  group.run([] { throw std::runtime_error("task failed"); });
  group.run([] {});
  EXPECT_THROW(group.wait(), std::runtime_error);
  std::atomic<int> n{0};
  group.run([&] { n.fetch_add(1); });
  group.wait();
  EXPECT_EQ(n.load(), 1);
}

}  // namespace
}  // namespace vaskel
