/*
 * Takes a benchmark through its setup and reporting: it reads the options, finds or builds the
 * vault, runs child processes and turns timings into printed figures. A finished vault is
 * recognised by its stamp file, so a later run with the same note count, seed and generator
 * version reuses the folder. Setup errors end the process through die(), while a failed child is
 * reported as -1 for the caller to judge.
 */
#include "bench_support.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

extern char** environ;

namespace bench {
namespace fs = std::filesystem;

namespace {

// An empty VASKEL_BENCH_CACHE counts as unset, so the cache falls back to the folder compiled in.
fs::path cache_dir() {
  if (const char* env = std::getenv("VASKEL_BENCH_CACHE"); env && *env) return env;
  return VASKEL_BENCH_CACHE_DIR;
}

[[noreturn]] void die(const std::string& msg) {
  std::fprintf(stderr, "bench: %s\n", msg.c_str());
  std::exit(1);
}

// The stamp written last into a finished vault; its summary lets later runs
// report the size without walking the files.
constexpr const char* kStamp = ".genvault-complete";

// False for a missing or short stamp and for one from another generator version. s may then be
// partly filled, so use it only after true.
bool read_stamp(const fs::path& dir, genvault::Summary& s) {
  std::ifstream in(dir / kStamp);
  int version = -1;
  in >> version >> s.notes >> s.folders >> s.projects >> s.other_files >> s.bytes >> s.links;
  return in && version == genvault::kVersion;
}

}  // namespace

Vault cached_vault(int notes, std::uint64_t seed) {
  fs::path base = cache_dir();
  std::string key =
      "vault-n" + std::to_string(notes) + "-s" + std::to_string(seed) + "-v" + std::to_string(genvault::kVersion);
  fs::path dir = base / key;
  Vault v{dir, {}};
  if (read_stamp(dir, v.summary)) return v;

  std::fprintf(stderr, "bench: generating %d notes (seed %llu) into %s ...\n", notes,
               static_cast<unsigned long long>(seed), dir.c_str());
  std::error_code ec;
  fs::create_directories(base, ec);
  // Built aside and renamed, so an interrupted run never leaves a half vault
  // that looks finished.
  fs::path tmp = base / (key + ".tmp-" + std::to_string(::getpid()));
  fs::remove_all(tmp, ec);
  auto sum = genvault::generate(tmp, notes, seed);
  if (!sum) die(sum.error());
  {
    std::ofstream out(tmp / kStamp);
    out << genvault::kVersion << ' ' << sum->notes << ' ' << sum->folders << ' ' << sum->projects << ' '
        << sum->other_files << ' ' << sum->bytes << ' ' << sum->links << '\n';
    if (!out) die("cannot write the stamp in " + tmp.string());
  }
  // A rename cannot replace a folder that has content, so a leftover without a valid stamp goes
  // first.
  fs::remove_all(dir, ec);
  fs::rename(tmp, dir, ec);
  if (ec) {
    fs::remove_all(tmp, ec);
    // Another run may have put its vault there meanwhile. If its stamp reads well, it was made
    // from the same key and serves just as well.
    if (!read_stamp(dir, v.summary)) die("cannot put the vault at " + dir.string());
    return v;
  }
  v.summary = *sum;
  return v;
}

void copy_vault(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::remove_all(to, ec);
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  if (ec) die("cannot copy " + from.string() + " to " + to.string() + ": " + ec.message());
}

// Sorts its own copy, so the caller's order stays. No samples give runs == 0.
Stats stats(std::vector<double> samples) {
  Stats s;
  if (samples.empty()) return s;
  std::sort(samples.begin(), samples.end());
  std::size_t n = samples.size();
  s.runs = n;
  s.min = samples.front();
  s.max = samples.back();
  // An even count averages the two middle samples: 1, 2, 4, 9 gives 3.
  s.median = n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
  return s;
}

void print_stats(const char* name, const Stats& s) {
  std::printf("  %-12s median %9.3f ms   min %9.3f ms   max %9.3f ms   (%zu runs)\n", name, s.median * 1e3, s.min * 1e3,
              s.max * 1e3, s.runs);
}

// argv must hold at least the program name. The redirect and the change of folder happen in the
// child, so this process keeps its own; standard error still shows.
int run_quiet(const std::vector<std::string>& argv, const fs::path& cwd) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  // A child ended by a signal has no exit status and also gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Options parse_options(int argc, char** argv, Options o) {
  auto number = [&](std::string_view text, auto& out) {
    // The whole text must be a number that fits: 12x, an empty value and a negative seed all stop
    // the program.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    if (ec != std::errc() || end != text.data() + text.size()) die("not a number: " + std::string(text));
  };
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (i + 1 >= argc) die("usage: " + std::string(argv[0]) + " [--notes N] [--seed S] [--reps N]");
    std::string_view v = argv[++i];
    if (a == "--notes") number(v, o.notes);
    else if (a == "--seed") number(v, o.seed);
    else if (a == "--reps") number(v, o.reps);
    else die("unknown option " + std::string(a));
  }
  if (o.notes < 1 || o.reps < 1) die("--notes and --reps must be at least 1");
  return o;
}

}  // namespace bench
