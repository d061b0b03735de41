// A small fixed pool of worker threads. Whole-vault reads (searches, tag
// lists) fan the files of one walk out over it and put the results back in
// walk order; blocking command work may run on it too.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace vaskel {

// Sets malloc up so that memory a vault-wide job or a large request freed
// can be given back, without the pool's workers queueing on one arena's
// lock. Called first thing in main, before any thread exists.
void limit_malloc_arenas();

class TaskGroup;

class ThreadPool {
 public:
  // `threads` workers; 0 means one per hardware thread (at least one).
  explicit ThreadPool(std::size_t threads = 0);
  // Runs the jobs already queued, then joins the workers.
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  std::size_t size() const { return workers_.size(); }

  // Queues `f` and returns the future of its result; an exception thrown by
  // `f` arrives through the future.
  template <class F>
  auto submit(F&& f) -> std::future<std::invoke_result_t<std::decay_t<F>&>> {
    using R = std::invoke_result_t<std::decay_t<F>&>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(f));
    std::future<R> fut = task->get_future();
    post([task] { (*task)(); });
    return fut;
  }

  // Calls body(i) for every i in [0, n) and returns when all calls are done.
  // The calling thread runs calls too, so this never waits on a pool that is
  // busy (or on itself, when called from a worker): idle workers only help.
  // Indexes are handed out in small ascending batches; `grain` is the batch
  // size (0 picks one). The first exception thrown by a body is rethrown
  // here after every started call has ended; indexes not yet started are
  // then skipped.
  void parallel_for(std::size_t n, const std::function<void(std::size_t)>& body, std::size_t grain = 0);

  // The process-wide pool, made on first use with one worker per hardware
  // thread.
  static ThreadPool& shared();

 private:
  friend class TaskGroup;
  void post(std::function<void()> job);
  void run_worker();

  std::vector<std::thread> workers_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  std::size_t running_ = 0;  // jobs being run by workers
  bool stopping_ = false;
};

// Copies n bytes from src to dst, spread over the shared pool when n is
// megabytes: writing a large reply into memory just allocated is mostly the
// page faults of that memory, and cores take those side by side.
void copy_bytes(char* dst, const char* src, std::size_t n);

// Hands the heap's free pages back to the system. glibc keeps what a
// thread's arena once held (tens of MB per worker after a vault-wide job)
// until told; the servers call it after a large job, one that took at
// least kLargeJob (small ones are not worth the walk over the heap).
void release_free_memory();
inline constexpr std::chrono::milliseconds kLargeJob{25};

// Tasks handed to the pool one by one while the caller goes on (walking a
// folder, say) and awaited together. wait() runs every task that no worker
// has started yet on the calling thread, so it never depends on a free
// worker, even when called from inside a pool job.
class TaskGroup {
 public:
  explicit TaskGroup(ThreadPool& pool = ThreadPool::shared());
  // Waits for the tasks still running; their exceptions are dropped.
  ~TaskGroup();
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  void run(std::function<void()> task);
  // Returns when every task has ended; rethrows the first exception thrown
  // by one of them. The group can be used again afterwards.
  void wait();

 private:
  struct State;
  struct Item;
  ThreadPool& pool_;
  std::shared_ptr<State> state_;
  std::vector<std::shared_ptr<Item>> items_;
};

}  // namespace vaskel
