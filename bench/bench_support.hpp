// What the benchmarks share: the cached synthetic vault, timing and child
// processes. Benchmarks print their own results; none of this is a test.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "genvault.hpp"

namespace bench {

struct Vault {
  std::filesystem::path root;  // holds notes/ and .vaskel/
  genvault::Summary summary;
};

// The vault of `notes` notes generated from `seed`, made once and kept under
// the build folder (or $VASKEL_BENCH_CACHE) for later runs. Shared by every
// benchmark: one that writes must work on a copy_vault() of it.
Vault cached_vault(int notes, std::uint64_t seed);

// A private copy of a vault; `to` is replaced.
void copy_vault(const std::filesystem::path& from, const std::filesystem::path& to);

template <class F>
double seconds(F&& f) {
  auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct Stats {
  double median = 0, min = 0, max = 0;
  std::size_t runs = 0;
};
Stats stats(std::vector<double> samples);

// "  name       median 12.34 ms  min ...  max ...  (N runs)"
void print_stats(const char* name, const Stats& s);

// Runs argv (looked up on PATH) in `cwd` with standard output to /dev/null
// and waits; the exit status, or -1 when it could not be started.
int run_quiet(const std::vector<std::string>& argv, const std::filesystem::path& cwd);

// Options every benchmark accepts: --notes N --seed S --reps N.
struct Options {
  int notes = 10000;
  std::uint64_t seed = 1;
  int reps = 15;
};
Options parse_options(int argc, char** argv, Options defaults = {});

}  // namespace bench
