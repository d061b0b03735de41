// Memory given back after vault-wide commands, and their speed in the same
// run: a dev host on the generated vault answers one full search (its peak
// then is what a fresh process needs), then twelve rounds of full search,
// quick search, backlinks of the most linked note, tags, the link graph and
// the tree; its resident memory a moment afterwards is set against that
// first peak. The searches, backlinks and tags are timed in every round
// against ripgrep doing the same reading of the notes folder, run in turn
// with them so a change of machine load hits both alike.
//
//   bench_memory [--notes N] [--devhost PATH]   (default: the build's dev host)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_support.hpp"
#include "links/graph.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// kB of a /proc/<pid>/status line ("VmRSS", "VmHWM").
long status_kb(pid_t pid, const char* key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + std::strlen(key) + 1, nullptr, 10);
  return -1;
}

class Host {
 public:
  Host(const std::string& bin, const fs::path& vault) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) std::exit(1);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, in[1]);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    std::vector<std::string> args{bin, "run", "--vault", vault.string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ) != 0) {
      std::fprintf(stderr, "bench_memory: cannot start %s\n", bin.c_str());
      std::exit(1);
    }
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~Host() {
    ::close(to_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ::close(from_);
  }
  pid_t pid() const { return pid_; }

  // Sends one command and waits for its answer line; false when it failed.
  bool call(const std::string& command, const nlohmann::json& args = nlohmann::json::object()) {
    const std::string line = nlohmann::json{{"command", command}, {"args", args}}.dump() + "\n";
    if (::write(to_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return false;
    for (;;) {
      if (const auto nl = buf_.find('\n'); nl != std::string::npos) {
        const std::string reply = buf_.substr(0, nl);
        buf_.erase(0, nl + 1);
        if (reply.rfind("{\"ok\":", 0) != 0) continue;  // an event
        return reply.rfind("{\"ok\":true", 0) == 0;
      }
      char chunk[1 << 16];
      const ssize_t n = ::read(from_, chunk, sizeof chunk);
      if (n <= 0) return false;
      buf_.append(chunk, static_cast<std::size_t>(n));
    }
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  std::string buf_;
};

}  // namespace

int main(int argc, char** argv) {
  std::string devhost =
#ifdef VASKEL_DEVHOST_BIN
      VASKEL_DEVHOST_BIN;
#else
      "";
#endif
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--devhost") == 0 && i + 1 < argc) devhost = argv[++i];
    else rest.push_back(argv[i]);
  }
  if (devhost.empty()) {
    std::fprintf(stderr, "bench_memory: give --devhost PATH\n");
    return 1;
  }
  bench::Options opt = bench::parse_options(static_cast<int>(rest.size()), rest.data(), bench::Options{100000, 1, 12});
  bench::Vault v = bench::cached_vault(opt.notes, opt.seed);

  const fs::path home = fs::temp_directory_path() / ("vaskel-bench-memory-" + std::to_string(::getpid()));
  fs::create_directories(home);
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("DO_NOT_TRACK", "1", 1);
  ::unsetenv("VASKEL_VAULT");
  // The vault is opened read-mostly, but activation writes its data folder:
  // work on a copy.
  const fs::path copy = home / "vault";
  bench::copy_vault(v.root, copy);

  // The most linked note, for its backlinks.
  std::string hub;
  {
    const auto g = vaskel::graph::link_graph(v.root);
    if (!g) {
      std::fprintf(stderr, "bench_memory: link_graph failed\n");
      return 1;
    }
    std::map<std::string, int> incoming;
    for (const auto& e : g->edges) ++incoming[e.to];
    int most = 0;
    for (const auto& [rel, n] : incoming)
      if (n > most) hub = rel, most = n;
  }
  std::string hub_stem = hub.substr(hub.rfind('/') + 1);
  hub_stem = hub_stem.substr(0, hub_stem.size() - 3);
  std::string hub_pattern = "\\[\\[";
  for (char c : hub_stem) {
    if (std::string_view("\\.+*?()|[]{}^$#&-~").find(c) != std::string_view::npos) hub_pattern += '\\';
    hub_pattern += c;
  }

  struct Timed {
    std::string command;
    nlohmann::json args;
    std::vector<std::string> rg;
    std::vector<double> ours, theirs;
  };
  std::vector<Timed> timed{
      {"search_vault", {{"query", "garden"}}, {"rg", "-c", "-i", "garden", "notes"}, {}, {}},
      {"search_notes", {{"query", "gar"}, {"limit", 12}}, {"rg", "-c", "-i", "gar", "notes"}, {}, {}},
      {"note_backlinks", {{"rel", hub}}, {"rg", "-l", hub_pattern, "notes"}, {}, {}},
      {"list_tags", nlohmann::json::object(), {"rg", "-c", "#", "notes"}, {}, {}},
  };

  bool ok = true;
  long fresh_peak = 0, after = 0, after_peak = 0;
  {
    Host host(devhost, copy);
    const nlohmann::json query = {{"query", "garden"}};
    ok = ok && host.call("search_vault", query);
    fresh_peak = status_kb(host.pid(), "VmHWM:");
    for (int i = 0; i < opt.reps && ok; ++i) {
      for (auto& t : timed) {
        t.ours.push_back(bench::seconds([&] { ok = ok && host.call(t.command, t.args); }));
        t.theirs.push_back(bench::seconds([&] { bench::run_quiet(t.rg, copy); }));
      }
      ok = ok && host.call("link_graph") && host.call("load_tree");
    }
    // Memory goes back once the host has been quiet for a second.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    after = status_kb(host.pid(), "VmRSS:");
    after_peak = status_kb(host.pid(), "VmHWM:");
  }
  std::error_code ec;
  fs::remove_all(home, ec);
  if (!ok) {
    std::fprintf(stderr, "bench_memory: a command failed\n");
    return 1;
  }
  std::printf("bench_memory: %d notes, %s\n", v.summary.notes, devhost.c_str());
  std::printf("  peak after one full search (fresh)   %8.1f MB\n", fresh_peak / 1024.0);
  std::printf("  resident after %2d rounds             %8.1f MB (peak %.1f MB)\n", opt.reps, after / 1024.0,
              after_peak / 1024.0);
  std::printf("  resident after / fresh peak          %8.2fx\n", static_cast<double>(after) / fresh_peak);
  for (const auto& t : timed) {
    const auto a = bench::stats(t.ours), b = bench::stats(t.theirs);
    bench::print_stats(t.command.c_str(), a);
    std::printf("    ratio to rg: %.2f (rg median %.2f ms)\n", a.median / b.median, b.median * 1e3);
  }
  return 0;
}
