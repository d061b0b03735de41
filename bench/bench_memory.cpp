// Memory given back after vault-wide commands, and their speed in the same
// run: a dev host on the generated vault answers one full search (its peak
// then is what a fresh process needs), then twelve rounds of full search,
// quick search, backlinks of the most linked note, tags, the link graph and
// the tree; its resident memory a moment afterwards is set against that
// first peak. The searches, backlinks and tags are timed in every round
// against ripgrep doing the same reading of the notes folder, run in turn
// with them so a change of machine load hits both alike. Each vault size
// runs in turn; the machine's load is printed with each.
//
//   bench_memory [--notes N[,N...]] [--reps R] [--devhost PATH] [--baseline PATH]
//
// --notes defaults to 10000,100000; --devhost to $VASKEL_DEVHOST, else the
// build's dev host (a tree built with tests has one).
// --baseline runs a second dev host (another build's) in the same rounds,
// each command right after this one's, and prints this one's time against
// it as well.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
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
    // Close-on-exec, so that a second host started later does not hold this
    // one's input open (it would then never see its end).
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) std::exit(1);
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
    // Only the bytes not yet looked at are searched for the line's end: a
    // reply of a large vault is tens of MB, read 64 kB at a time.
    std::size_t seen = 0;
    for (;;) {
      if (const auto nl = buf_.find('\n', seen); nl != std::string::npos) {
        const bool event = buf_.rfind("{\"ok\":", 0) != 0;
        const bool ok = buf_.rfind("{\"ok\":true", 0) == 0;
        buf_.erase(0, nl + 1);
        seen = 0;
        if (event) continue;
        return ok;
      }
      seen = buf_.size();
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

// "load 3.46 3.18 6.74" from /proc/loadavg: what uptime prints.
std::string load_text() {
  std::ifstream in("/proc/loadavg");
  double a = 0, b = 0, c = 0;
  in >> a >> b >> c;
  char out[64];
  std::snprintf(out, sizeof out, "load %.2f %.2f %.2f", a, b, c);
  return out;
}

struct Timed {
  std::string command;
  nlohmann::json args;
  std::vector<std::string> rg;
  std::vector<double> theirs;
  std::vector<std::vector<double>> ours;  // per host
};

struct Memory {
  long fresh_peak = 0, after = 0, after_peak = 0;
};

// The most linked note of the vault, for its backlinks; empty on failure.
std::string most_linked(const fs::path& vault) {
  const auto g = vaskel::graph::link_graph(vault);
  if (!g) return {};
  std::map<std::string, int> incoming;
  for (const auto& e : g->edges) ++incoming[e.to];
  std::string hub;
  int most = 0;
  for (const auto& [rel, n] : incoming)
    if (n > most) hub = rel, most = n;
  return hub;
}

// One vault size: false when a command failed.
bool run_size(const std::vector<std::string>& hosts, int notes, const bench::Options& opt) {
  bench::Vault v = bench::cached_vault(notes, opt.seed);
  const std::string load_before = load_text();

  const fs::path home = fs::temp_directory_path() / ("vaskel-bench-memory-" + std::to_string(::getpid()));
  fs::create_directories(home);
  ::setenv("HOME", home.c_str(), 1);
  // The vault is opened read-mostly, but activation writes its data folder:
  // every host works on a copy of its own.
  std::vector<fs::path> copies;
  for (std::size_t h = 0; h < hosts.size(); ++h) {
    copies.push_back(home / ("vault" + std::to_string(h)));
    bench::copy_vault(v.root, copies.back());
  }

  const std::string hub = most_linked(v.root);
  if (hub.empty()) {
    std::fprintf(stderr, "bench_memory: link_graph failed\n");
    return false;
  }
  std::string hub_stem = hub.substr(hub.rfind('/') + 1);
  hub_stem = hub_stem.substr(0, hub_stem.size() - 3);
  std::string hub_pattern = "\\[\\[";
  for (char c : hub_stem) {
    if (std::string_view("\\.+*?()|[]{}^$#&-~").find(c) != std::string_view::npos) hub_pattern += '\\';
    hub_pattern += c;
  }

  std::vector<Timed> timed{
      {"search_vault", {{"query", "garden"}}, {"rg", "-c", "-i", "garden", "notes"}, {}, {}},
      {"search_notes", {{"query", "gar"}, {"limit", 12}}, {"rg", "-c", "-i", "gar", "notes"}, {}, {}},
      {"note_backlinks", {{"rel", hub}}, {"rg", "-l", hub_pattern, "notes"}, {}, {}},
      {"list_tags", nlohmann::json::object(), {"rg", "-c", "#", "notes"}, {}, {}},
  };
  for (auto& t : timed) t.ours.resize(hosts.size());

  bool ok = true;
  std::vector<Memory> mem(hosts.size());
  {
    std::vector<std::unique_ptr<Host>> running;
    for (std::size_t h = 0; h < hosts.size(); ++h) running.push_back(std::make_unique<Host>(hosts[h], copies[h]));
    const nlohmann::json query = {{"query", "garden"}};
    for (std::size_t h = 0; h < hosts.size(); ++h) {
      ok = ok && running[h]->call("search_vault", query);
      mem[h].fresh_peak = status_kb(running[h]->pid(), "VmHWM:");
    }
    for (int i = 0; i < opt.reps && ok; ++i) {
      for (auto& t : timed) {
        for (std::size_t h = 0; h < hosts.size(); ++h)
          t.ours[h].push_back(bench::seconds([&] { ok = ok && running[h]->call(t.command, t.args); }));
        t.theirs.push_back(bench::seconds([&] { bench::run_quiet(t.rg, copies[0]); }));
      }
      for (auto& host : running) ok = ok && host->call("link_graph") && host->call("load_tree");
    }
    // Memory goes back once the host has been quiet for a second.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    for (std::size_t h = 0; h < hosts.size(); ++h) {
      mem[h].after = status_kb(running[h]->pid(), "VmRSS:");
      mem[h].after_peak = status_kb(running[h]->pid(), "VmHWM:");
    }
  }
  std::error_code ec;
  fs::remove_all(home, ec);
  if (!ok) {
    std::fprintf(stderr, "bench_memory: a command failed\n");
    return false;
  }
  std::printf("bench_memory: %d notes (%s before, %s after)\n", v.summary.notes, load_before.c_str(),
              load_text().c_str());
  for (std::size_t h = 0; h < hosts.size(); ++h) {
    const Memory& m = mem[h];
    std::printf(" %s %s\n", h == 0 ? "dev host" : "baseline", hosts[h].c_str());
    std::printf("  peak after one full search (fresh)   %8.1f MB\n", m.fresh_peak / 1024.0);
    std::printf("  resident after %2d rounds             %8.1f MB (peak %.1f MB)\n", opt.reps, m.after / 1024.0,
                m.after_peak / 1024.0);
    std::printf("  resident after / fresh peak          %8.2fx\n", static_cast<double>(m.after) / m.fresh_peak);
  }
  for (const auto& t : timed) {
    const auto b = bench::stats(t.theirs);
    const auto a = bench::stats(t.ours[0]);
    bench::print_stats(t.command.c_str(), a);
    std::printf("    ratio to rg: %.2f (rg median %.2f ms)\n", a.median / b.median, b.median * 1e3);
    if (hosts.size() > 1) {
      const auto base = bench::stats(t.ours[1]);
      std::printf("    baseline ratio to rg: %.2f (median %.2f ms); ratio to baseline: %.2f\n", base.median / b.median,
                  base.median * 1e3, a.median / base.median);
    }
  }
  std::fflush(stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> hosts{""};
  std::vector<int> sizes{10000, 100000};
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--devhost" && i + 1 < argc) {
      hosts[0] = argv[++i];
    } else if (a == "--baseline" && i + 1 < argc) {
      hosts.push_back(argv[++i]);
    } else if (a == "--notes" && i + 1 < argc) {
      sizes.clear();
      const std::string_view list = argv[++i];
      for (std::size_t at = 0; at <= list.size();) {
        std::size_t comma = list.find(',', at);
        if (comma == std::string_view::npos) comma = list.size();
        int n = 0;
        const auto [end, err] = std::from_chars(list.data() + at, list.data() + comma, n);
        if (err != std::errc() || end != list.data() + comma || n < 1) {
          std::fprintf(stderr, "bench_memory: not a note count: %s\n", argv[i]);
          return 1;
        }
        sizes.push_back(n);
        at = comma + 1;
      }
    } else {
      rest.push_back(argv[i]);
    }
  }
  if (const char* env = std::getenv("VASKEL_DEVHOST"); hosts[0].empty() && env && *env) hosts[0] = env;
#ifdef VASKEL_DEVHOST_BIN
  if (hosts[0].empty()) hosts[0] = VASKEL_DEVHOST_BIN;
#endif
  if (hosts[0].empty()) {
    std::fprintf(stderr, "bench_memory: give --devhost PATH (or set VASKEL_DEVHOST)\n");
    return 1;
  }
  const bench::Options opt =
      bench::parse_options(static_cast<int>(rest.size()), rest.data(), bench::Options{sizes.front(), 1, 12});
  ::setenv("DO_NOT_TRACK", "1", 1);
  ::unsetenv("VASKEL_VAULT");
  for (int n : sizes)
    if (!run_size(hosts, n, opt)) return 1;
  return 0;
}
