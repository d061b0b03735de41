// The asynchronous run time of the command layer: a pool that runs command
// tasks and a separate pool for blocking file work and dialogs, so tasks
// waiting on the disk or the user never starve one another.
#pragma once

#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>

#include "base/error.hpp"

namespace vaskel::commands {

// Starts a command task.
void spawn_task(std::function<void()> task);
// Runs blocking work on the blocking pool.
void spawn_blocking(std::function<void()> work);
// Waits for every task and blocking job started so far (dev host exit, tests).
void drain();

// Lets go of a large value on the blocking pool, so that an answer goes out
// without waiting for tens of thousands of frees.
template <typename T>
void drop_later(T&& value) {
  auto held = std::make_shared<std::decay_t<T>>(std::forward<T>(value));
  spawn_blocking([held = std::move(held)]() mutable { held.reset(); });
}

// Runs the work on the blocking pool and waits for its result. A work that
// throws instead of returning becomes kind other with the failure's text.
template <typename F>
auto off_main(F&& work) -> std::invoke_result_t<F> {
  using R = std::invoke_result_t<F>;
  auto promise = std::make_shared<std::promise<R>>();
  auto future = promise->get_future();
  spawn_blocking([promise, work = std::forward<F>(work)]() mutable {
    try {
      promise->set_value(work());
    } catch (const std::exception& e) {
      promise->set_value(fail(AppError::other(e.what())));
    } catch (...) {
      promise->set_value(fail(AppError::other("blocking task failed")));
    }
  });
  return future.get();
}

}  // namespace vaskel::commands
