#include "commands/runtime.hpp"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include <gtest/gtest.h>

using namespace vaskel;
using namespace std::chrono_literals;

namespace {

constexpr auto kDeadline = 20s;  // a limit for failing, not a measurement

struct Gate {
  std::mutex mu;
  std::condition_variable cv;
  bool open = false;
  int waiting = 0;
  int done = 0;

  void pass() {
    std::unique_lock lock(mu);
    ++waiting;
    cv.notify_all();
    cv.wait(lock, [&] { return open; });
  }
  void release() {
    {
      std::lock_guard lock(mu);
      open = true;
    }
    cv.notify_all();
  }
  bool wait_until(const std::function<bool()>& pred) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, kDeadline, pred);
  }
};

}  // namespace

// Commands that wait on the user (a dialog, an upload command that takes its
// time) must not hold up the others: the tree, a search, a history list go
// on answering while a dozen of them wait.
TEST(CommandRuntime, WaitingCommandsDoNotStarveTheOthers) {
  auto gate = std::make_shared<Gate>();
  // However the test ends, the waiting commands are let go, so that no
  // worker stays blocked for the tests that follow.
  struct Release {
    std::shared_ptr<Gate> gate;
    ~Release() {
      gate->release();
      commands::drain();
    }
  } release{gate};

  constexpr int kWaiting = 24;
  for (int i = 0; i < kWaiting; ++i) {
    commands::spawn_task([gate] {
      (void)commands::off_main([gate]() -> Result<int> {
        gate->pass();
        return 0;
      });
      std::lock_guard lock(gate->mu);
      ++gate->done;
      gate->cv.notify_all();
    });
  }
  EXPECT_TRUE(gate->wait_until([&] { return gate->waiting == kWaiting; }))
      << "only " << gate->waiting << " of the waiting commands got their blocking work started";

  auto answered = std::make_shared<bool>(false);
  commands::spawn_task([gate, answered] {
    auto r = commands::off_main([]() -> Result<int> { return 7; });
    std::lock_guard lock(gate->mu);
    *answered = r && *r == 7;
    gate->cv.notify_all();
  });
  EXPECT_TRUE(gate->wait_until([&] { return *answered; })) << "a command waited behind commands that wait on the user";
  gate->release();
  EXPECT_TRUE(gate->wait_until([&] { return gate->done == kWaiting; }));
}
