#include "base/thread_pool.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>

#include <malloc.h>

namespace vaskel {

ThreadPool::ThreadPool(std::size_t threads) {
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  workers_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) workers_.emplace_back([this] { run_worker(); });
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  for (auto& t : workers_) t.join();
}

void ThreadPool::post(std::function<void()> job) {
  {
    std::lock_guard lock(mu_);
    jobs_.push_back(std::move(job));
  }
  cv_.notify_one();
}

void ThreadPool::run_worker() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;  // stopping, and nothing left to run
      job = std::move(jobs_.front());
      jobs_.pop_front();
      ++running_;
    }
    // Jobs posted by submit carry their own exceptions in their futures;
    // a helper of parallel_for records its own. Nothing escapes here.
    job();
    job = nullptr;
    std::lock_guard lock(mu_);
    --running_;
  }
}

namespace {

// The trim walks the whole heap and the pages it frees fault back in on
// the next large job: it waits for a quiet second, so calls that come back
// to back (an agent's loop, a benchmark) never wait on it.
constexpr std::chrono::seconds kQuiet{1};

struct Trimmer {
  std::mutex mu;
  std::condition_variable cv;
  std::optional<std::chrono::steady_clock::time_point> due;
  bool started = false;

  void run() {
    std::unique_lock lock(mu);
    for (;;) {
      cv.wait(lock, [&] { return due.has_value(); });
      const auto when = *due;
      if (cv.wait_until(lock, when, [&] { return due != when; })) continue;
      due.reset();
      lock.unlock();
      ::malloc_trim(0);
      lock.lock();
    }
  }
};

}  // namespace

void release_free_memory() {
  // Never destroyed: its thread runs until the process ends.
  static Trimmer* t = new Trimmer;
  std::lock_guard lock(t->mu);
  t->due = std::chrono::steady_clock::now() + kQuiet;
  if (!t->started) {
    t->started = true;
    std::thread([] { t->run(); }).detach();
  }
  t->cv.notify_one();
}

namespace {

// Shared between the caller of parallel_for and its helpers. A helper that
// starts after the caller returned finds no batch left and never touches
// `body`, which lives only as long as the call.
struct ForState {
  std::size_t n = 0;
  std::size_t grain = 1;
  std::size_t batches = 0;
  const std::function<void(std::size_t)>* body = nullptr;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex mu;
  std::condition_variable cv;
  std::size_t done = 0;
  std::exception_ptr error;

  // Claims and runs batches until none is left.
  void run() {
    for (;;) {
      const std::size_t b = next.fetch_add(1, std::memory_order_relaxed);
      if (b >= batches) return;
      if (!failed.load(std::memory_order_relaxed)) {
        const std::size_t lo = b * grain;
        const std::size_t hi = std::min(n, lo + grain);
        try {
          for (std::size_t i = lo; i < hi; ++i) (*body)(i);
        } catch (...) {
          std::lock_guard lock(mu);
          if (!error) error = std::current_exception();
          failed.store(true, std::memory_order_relaxed);
        }
      }
      bool all = false;
      {
        std::lock_guard lock(mu);
        all = ++done == batches;
      }
      if (all) cv.notify_all();
    }
  }
};

}  // namespace

void ThreadPool::parallel_for(std::size_t n, const std::function<void(std::size_t)>& body, std::size_t grain) {
  if (n == 0) return;
  const std::size_t threads = workers_.size() + 1;
  if (grain == 0) grain = std::max<std::size_t>(1, n / (threads * 8));
  auto st = std::make_shared<ForState>();
  st->n = n;
  st->grain = grain;
  st->batches = (n + grain - 1) / grain;
  st->body = &body;
  const std::size_t helpers = std::min(workers_.size(), st->batches - 1);
  for (std::size_t i = 0; i < helpers; ++i) post([st] { st->run(); });
  st->run();
  std::unique_lock lock(st->mu);
  st->cv.wait(lock, [&] { return st->done == st->batches; });
  if (st->error) std::rethrow_exception(st->error);
}

struct TaskGroup::State {
  std::mutex mu;
  std::condition_variable cv;
  std::size_t unfinished = 0;
  std::exception_ptr error;

  void finish(const std::exception_ptr& e) {
    std::lock_guard lock(mu);
    if (e && !error) error = e;
    if (--unfinished == 0) cv.notify_all();
  }
};

struct TaskGroup::Item {
  std::function<void()> task;
  std::atomic<bool> taken{false};

  // Runs the task unless someone else already took it.
  void claim_and_run(State& st) {
    if (taken.exchange(true, std::memory_order_acq_rel)) return;
    std::exception_ptr e;
    try {
      task();
    } catch (...) {
      e = std::current_exception();
    }
    task = nullptr;
    st.finish(e);
  }
};

TaskGroup::TaskGroup(ThreadPool& pool) : pool_(pool), state_(std::make_shared<State>()) {}

TaskGroup::~TaskGroup() {
  try {
    wait();
  } catch (...) {
  }
}

void TaskGroup::run(std::function<void()> task) {
  auto item = std::make_shared<Item>();
  item->task = std::move(task);
  {
    std::lock_guard lock(state_->mu);
    ++state_->unfinished;
  }
  items_.push_back(item);
  pool_.post([st = state_, item] { item->claim_and_run(*st); });
}

void TaskGroup::wait() {
  for (auto& item : items_) item->claim_and_run(*state_);
  items_.clear();
  std::unique_lock lock(state_->mu);
  state_->cv.wait(lock, [&] { return state_->unfinished == 0; });
  if (auto e = std::exchange(state_->error, nullptr)) std::rethrow_exception(e);
}

// glibc gives each thread that allocates an arena of its own, up to eight
// per core, and a trim cannot give back what the live blocks scattered over
// all of them hold: after a few vault-wide jobs a process kept twice what
// one such job needs, and a server thread kept what its largest request
// once took. Two arenas shared by all threads kept it near that, but queued
// the pool's workers on the two arenas' locks, which cost a third of a
// search. So: about one arena per core, so that each worker mostly has one
// to itself; fixed thresholds, since glibc's own grow with every large
// block freed (to 32 MB mapped directly, 64 MB kept on top of each arena)
// and then let every arena keep tens of MB; blocks from 1 MB up mapped and
// unmapped on their own, so a large request or note never lands in an
// arena; and what a job left free in the arenas goes back with the trim
// after it (release_free_memory).
void limit_malloc_arenas() {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  ::mallopt(M_ARENA_MAX, static_cast<int>(cores) + 2);
  ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 1 << 20);
}

void copy_bytes(char* dst, const char* src, std::size_t n) {
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  if (n < 2 * kBlock) {
    if (n > 0) std::memcpy(dst, src, n);
    return;
  }
  ThreadPool::shared().parallel_for((n + kBlock - 1) / kBlock,
                                    [&](std::size_t b) {
                                      const std::size_t at = b * kBlock;
                                      std::memcpy(dst + at, src + at, std::min(kBlock, n - at));
                                    },
                                    1);
}

ThreadPool& ThreadPool::shared() {
  static ThreadPool pool;
  return pool;
}

}  // namespace vaskel
