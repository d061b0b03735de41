/*
 * Moves a function object to the heap so that GLib can carry it as a plain pointer, call it
 * through run_once and free it through destroy.
 */
#include "desktop/main_thread.hpp"

namespace vaskel::desktop {

namespace {

gboolean run_once(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  // Ends the source after one call; otherwise the loop would call again.
  return G_SOURCE_REMOVE;
}

void destroy(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void on_main(std::function<void()> fn) {
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_once, new std::function<void()>(std::move(fn)), destroy);
}

void later_on_main(std::function<void()> fn) {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_once, new std::function<void()>(std::move(fn)), destroy);
}

bool is_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

}  // namespace vaskel::desktop
