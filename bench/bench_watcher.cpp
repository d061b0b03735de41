// How long an outside change to a note takes to reach the front end as
// vaskel-vault-changed, against the one second the desktop promises: the
// watcher waits for 400 ms without events before it reports, so the ratio
// is expected near 0.4. The editor's own save, between the outside writes,
// must never be reported: the count of such reports is printed too.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <thread>

#include <unistd.h>

#include "bench_support.hpp"
#include "commands/note_commands.hpp"
#include "platform/scripted.hpp"
#include "session/app_state.hpp"
#include "session/self_writes.hpp"
#include "session/watcher.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
  // No generated vault: the watcher gets a folder of its own (--notes is unused).
  bench::Options opt = bench::parse_options(argc, argv, bench::Options{.notes = 1, .seed = 1, .reps = 10});
  const fs::path root = fs::temp_directory_path() / ("vaskel-bench-watcher-" + std::to_string(::getpid()));
  fs::create_directories(root / "notes");
  fs::create_directories(root / ".vaskel");

  std::mutex mu;
  std::condition_variable cv;
  int events = 0;
  vaskel::platform::ScriptedShell shell([&](std::string_view name, const auto&, const auto&) {
    if (name != "vaskel-vault-changed") return;
    std::lock_guard lock(mu);
    ++events;
    cv.notify_all();
  });
  vaskel::AppState state;
  vaskel::SelfWrites self_writes;
  (void)state.set_root(root);
  vaskel::watcher::spawn(state, &self_writes, shell.events(), root);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  auto wait_for = [&](int count, std::chrono::milliseconds limit) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, limit, [&] { return events >= count; });
  };

  std::vector<double> latency;
  int own_reports = 0;
  for (int i = 0; i < opt.reps; ++i) {
    const auto start = Clock::now();
    std::ofstream(root / "notes" / ("outside-" + std::to_string(i) + ".md")) << "written elsewhere " << i << "\n";
    if (!wait_for(i + 1 + own_reports, std::chrono::seconds(10))) {
      std::fprintf(stderr, "bench_watcher: no report within 10 s\n");
      return 1;
    }
    latency.push_back(std::chrono::duration<double>(Clock::now() - start).count());

    // The editor's save of the same note, then a quiet spell longer than a batch.
    const int before = events;
    const std::string rel = "outside-" + std::to_string(i) + ".md";
    (void)vaskel::commands::save_note(state, self_writes, rel, "saved by the editor\n", std::nullopt);
    if (wait_for(before + 1, std::chrono::milliseconds(1200))) ++own_reports;
  }
  fs::remove_all(root);

  const auto s = bench::stats(latency);
  bench::print_stats("outside change -> vaskel-vault-changed", s);
  std::printf("editor saves reported: %d of %d\n", own_reports, opt.reps);
  std::printf("watcher latency/1 s ratio: %.2f\n", s.median / 1.0);
  return own_reports == 0 ? 0 : 1;
}
