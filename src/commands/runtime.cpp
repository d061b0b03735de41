#include "commands/runtime.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include "base/thread_pool.hpp"

namespace vaskel::commands {

namespace {

struct Runtime {
  asio::thread_pool tasks{4};
  asio::thread_pool blocking{8};
  std::mutex mu;
  std::condition_variable idle;
  std::size_t running = 0;
  bool large_since_idle = false;

  void start(asio::thread_pool& pool, std::function<void()> fn) {
    {
      std::lock_guard lock(mu);
      ++running;
    }
    asio::post(pool, [this, fn = std::move(fn)] {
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
