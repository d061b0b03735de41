// What the desktop start-up does without a display: the store of shared
// state objects (one per type, for the whole run) and the thread with a large
// stack on which the application context is built.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace vaskel::app {

// The full name of a type, as "vaskel::AppState".
std::string type_name(const std::type_info& type);

class StateStore {
 public:
  // Registering a type a second time is fatal.
  template <typename T>
  T& manage(std::unique_ptr<T> object) {
    T& ref = *object;
    add(typeid(T), std::shared_ptr<void>(std::move(object)));
    return ref;
  }

  // An object that lives for the whole process already, registered by
  // reference; the store never frees it.
  template <typename T>
  T& share(T& object) {
    add(typeid(T), std::shared_ptr<void>(&object, [](void*) {}));
    return object;
  }

  template <typename T>
  T* try_get() const {
    return static_cast<T*>(find(typeid(T)));
  }

  // Names in registration order.
  std::vector<std::string> names() const;

 private:
  struct Entry {
    std::type_index type;
    std::string name;
    std::shared_ptr<void> object;
  };
  void add(const std::type_info& type, std::shared_ptr<void> object);
  void* find(const std::type_info& type) const;
  std::vector<Entry> entries_;
};

inline constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

// Runs the job on a new thread with an 8 MiB stack, named `name`, and waits
// for it. A thread that cannot be created is fatal. A job that fails with an
// exception prints one line saying the generated application context failed
// during its creation and ends the process with status 101.
void run_on_large_stack(const char* name, const std::function<void()>& job);

}  // namespace vaskel::app
