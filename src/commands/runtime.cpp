#include "commands/runtime.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "base/thread_pool.hpp"

namespace vaskel::commands {

namespace {

// Workers are made as jobs arrive and no idle one is there, up to a cap, and
// leave after a quiet spell. A command task blocks its worker while it waits
// for its pool work or dialog, and a blocking job may wait a minute on the
// user's upload command: with a fixed handful of workers, a few such waits
// would hold up every other command.
class ElasticPool {
 public:
  explicit ElasticPool(std::size_t cap) : cap_(cap) {}

  void post(std::function<void()> job) {
    std::unique_lock lock(mu_);
    jobs_.push_back(std::move(job));
    if (idle_ > jobs_.size() - 1) {
      cv_.notify_one();
      return;
    }
    if (threads_ >= cap_) return;  // a worker takes it when one is free
    ++threads_;
    lock.unlock();
    try {
      std::thread([this] { work(); }).detach();
    } catch (const std::system_error&) {
      // Out of threads: the workers there are take the queue; with none
      // left the caller runs it, so no command waits forever.
      lock.lock();
      --threads_;
      while (threads_ == 0 && !jobs_.empty()) {
        auto next = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        next();
        lock.lock();
      }
    }
  }

 private:
  void work() {
    std::unique_lock lock(mu_);
    for (;;) {
      ++idle_;
      const bool got = cv_.wait_for(lock, kLinger, [&] { return !jobs_.empty(); });
      --idle_;
      if (!got) {
        --threads_;
        return;
      }
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      lock.lock();
    }
  }

  static constexpr std::chrono::seconds kLinger{10};
  const std::size_t cap_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  std::size_t threads_ = 0;
  std::size_t idle_ = 0;
};

struct Runtime {
  ElasticPool tasks{256};
  ElasticPool blocking{512};
  std::mutex mu;
  std::condition_variable idle;
  std::size_t running = 0;
  bool large_since_idle = false;

  void start(ElasticPool& pool, std::function<void()> fn) {
    {
      std::lock_guard lock(mu);
      ++running;
    }
    pool.post([this, fn = std::move(fn)] {
      const auto t0 = std::chrono::steady_clock::now();
      try {
        fn();
      } catch (...) {
        // A task that escapes with an exception has nobody to tell; the
        // dispatcher already turns handler exceptions into answers.
      }
      const bool large = std::chrono::steady_clock::now() - t0 >= kLargeJob;
      bool trim = false;
      {
        std::lock_guard lock(mu);
        large_since_idle = large_since_idle || large;
        if (--running == 0) {
          idle.notify_all();
          trim = std::exchange(large_since_idle, false);
        }
      }
      // What a vault-wide command and its workers took goes back.
      if (trim) release_free_memory();
    });
  }
};

Runtime& runtime() {
  static Runtime* rt = new Runtime();  // lives until exit; pools outlive statics
  return *rt;
}

}  // namespace

void spawn_task(std::function<void()> task) { runtime().start(runtime().tasks, std::move(task)); }
void spawn_blocking(std::function<void()> work) { runtime().start(runtime().blocking, std::move(work)); }

void drain() {
  auto& rt = runtime();
  std::unique_lock lock(rt.mu);
  rt.idle.wait(lock, [&] { return rt.running == 0; });
}

}  // namespace vaskel::commands
