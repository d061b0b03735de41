/*
 * Checks two helpers for starting the program: a store that keeps one object per type, and a
 * function that runs a job on its own thread with a large stack. A type registered twice or a job
 * that throws ends the process, so those cases run as death tests in a child process.
 */
#include "app/startup.hpp"

#include <pthread.h>

#include <gtest/gtest.h>

#include "session/app_state.hpp"
#include "session/self_writes.hpp"

namespace vaskel::app {
namespace {

struct Counter {
  int n = 0;
};

TEST(StateStore, KeepsOneObjectPerTypeInRegistrationOrder) {
  StateStore store;
  auto& state = store.manage(std::make_unique<AppState>());
  store.manage(std::make_unique<SelfWrites>());
  // The store gets only a reference here. Being static, the object outlives it.
  static Counter shared;
  store.share(shared);
  EXPECT_EQ(store.try_get<AppState>(), &state);
  EXPECT_EQ(store.try_get<Counter>(), &shared);
  EXPECT_EQ(store.try_get<int>(), nullptr);
  EXPECT_EQ(store.names(), (std::vector<std::string>{"vaskel::AppState", "vaskel::SelfWrites",
                                                     "vaskel::app::(anonymous namespace)::Counter"}));
}

TEST(StateStoreDeathTest, ATypeRegisteredTwiceStopsTheProgram) {
  // This style starts the test binary afresh for the child instead of only forking it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        StateStore store;
        store.manage(std::make_unique<AppState>());
        store.manage(std::make_unique<AppState>());
      },
      "state for type 'vaskel::AppState' is already being managed");
}

TEST(LargeStack, RunsTheJobOnANamedThreadWithEightMebibytes) {
  std::size_t stack = 0;
  char name[32] = {};
  bool other_thread = false;
  const auto caller = pthread_self();
  // The job writes to locals of this test, which are read right after the call, so the call must
  // not return before the job is done.
  run_on_large_stack("vaskel-context", [&] {
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    pthread_getname_np(pthread_self(), name, sizeof name);
    other_thread = !pthread_equal(caller, pthread_self());
  });
  EXPECT_EQ(stack, 8u * 1024 * 1024);
  EXPECT_STREQ(name, "vaskel-context");
  EXPECT_TRUE(other_thread);
}

TEST(LargeStackDeathTest, AFailedJobEndsTheProcessWith101) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(run_on_large_stack("vaskel-context", [] { throw std::runtime_error("table is corrupt"); }),
              ::testing::ExitedWithCode(101),
              "the generated application context failed during its creation: table is corrupt");
}

}  // namespace
}  // namespace vaskel::app
