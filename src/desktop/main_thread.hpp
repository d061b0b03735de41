// The GTK main loop owns every window and web view; other threads reach
// them only by posting work to it.
#pragma once

#include <functional>
#include <future>
#include <memory>
#include <type_traits>

#include <glib-object.h>

namespace vaskel::desktop {

// Runs `fn` on the main loop: now when called there, else as soon as the
// loop gets to it.
void on_main(std::function<void()> fn);

// Runs `fn` on the main loop at its next turn, never re-entrantly.
void later_on_main(std::function<void()> fn);

bool is_main_thread();

// Runs `fn` on the main loop and waits for its result. The main loop never
// waits for a worker, so this cannot deadlock.
template <typename F>
auto on_main_and_wait(F fn) -> std::invoke_result_t<F> {
  using R = std::invoke_result_t<F>;
  if (is_main_thread()) return fn();
  auto done = std::make_shared<std::promise<R>>();
  auto result = done->get_future();
  on_main([done, fn = std::move(fn)]() mutable {
    if constexpr (std::is_void_v<R>) {
      fn();
      done->set_value();
    } else {
      done->set_value(fn());
    }
  });
  return result.get();
}

// Owning handles for GObject references and GLib strings.
struct GObjectUnref {
  void operator()(void* p) const {
    if (p) g_object_unref(p);
  }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

}  // namespace vaskel::desktop
