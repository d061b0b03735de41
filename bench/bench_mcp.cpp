// The agent server's cost per call: round trips of tools/call (read_note and
// search_notes) over one `vaskel mcp` connection, against the same tool run
// in-process, so the difference is what the protocol and the process add;
// and the start-to-exit time of `vaskel read <note>` and `vaskel --version`
// against `cat` of the same file.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "agents/tools.hpp"
#include "bench_support.hpp"

// Keeps one server process alive for all tool calls and times each from writing the request line
// to having the reply line, next to a direct call of the same tool with the same arguments.
// Requests and replies strictly alternate, so replies are matched by order and their ids are not
// looked at. The handshake has to be the first exchange. The command line programs are measured
// afterwards, with a new process for each sample. The environment must be set before the server
// starts, because the child receives it at the spawn.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// The program measured: this build's, or $VASKEL_BIN (another build, to
// compare before and after in one run).
std::string program() {
  const char* env = std::getenv("VASKEL_BIN");
  return env && *env ? env : VASKEL_BIN;
}
using nlohmann::json;

class Server {
 public:
  // Two pipes connect the processes: in carries requests to the child's standard input, out
  // carries its standard output back. Index 0 is the reading end of each.
  explicit Server(const fs::path& vault) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) std::exit(1);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    // Without this the child would hold a writing end of its own input and never see it end, and
    // the destructor would wait forever.
    posix_spawn_file_actions_addclose(&fa, in[1]);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    std::vector<std::string> args{program(), "mcp", "--vault", vault.string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ) != 0) std::exit(1);
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  // Closing the request pipe is what tells the server to finish, so it has to come before the
  // wait. The reply pipe is closed last, so the server can still write while it shuts down.
  ~Server() {
    ::close(to_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ::close(from_);
  }

  // One request line in, its response line back.
  std::string round_trip(const std::string& line) {
    std::string msg = line + "\n";
    // A pipe may take only part of a long line, so the view moves forward by what was written
    // until nothing is left.
    for (std::string_view rest(msg); !rest.empty();) {
      const ssize_t n = ::write(to_, rest.data(), rest.size());
      if (n <= 0) std::exit(1);
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    for (;;) {
      // The buffer is searched before reading, as an earlier read may already have brought this
      // line. Whatever follows the newline stays for the next call.
      if (const auto nl = buf_.find('\n'); nl != std::string::npos) {
        std::string reply = buf_.substr(0, nl);
        buf_.erase(0, nl + 1);
        return reply;
      }
      // A longer reply is pieced together over several turns: 150000 bytes need at least three
      // reads of up to 65536.
      char chunk[1 << 16];
      const ssize_t n = ::read(from_, chunk, sizeof chunk);
      // Zero means the server closed its output; no reply can follow, so the benchmark ends here.
      if (n <= 0) std::exit(1);
      buf_.append(chunk, static_cast<std::size_t>(n));
    }
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  std::string buf_;
};

// The result is a single line without its newline, which round_trip adds.
std::string call_line(int id, const std::string& tool, const json& args) {
  return json{{"jsonrpc", "2.0"},
              {"id", id},
              {"method", "tools/call"},
              {"params", {{"name", tool}, {"arguments", args}}}}
      .dump();
}

}  // namespace

int main(int argc, char** argv) {
  bench::Options opt = bench::parse_options(argc, argv, bench::Options{10000, 1, 30});
  bench::Vault v = bench::cached_vault(opt.notes, opt.seed);

  // Usage tallies and presence files go to a home of their own.
  const fs::path home = fs::temp_directory_path() / ("vaskel-bench-mcp-" + std::to_string(::getpid()));
  fs::create_directories(home);
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("DO_NOT_TRACK", "1", 1);
  ::unsetenv("VASKEL_VAULT");

  std::string rel;
  for (const auto& e : fs::recursive_directory_iterator(v.root / "notes"))
    if (e.is_regular_file() && e.path().extension() == ".md" && e.file_size() > 1000) {
      // The tool and the command line take note paths relative to the notes folder, with forward
      // slashes.
      rel = fs::relative(e.path(), v.root / "notes").generic_string();
      break;
    }
  std::fprintf(stderr, "bench_mcp: %d notes, reading %s\n", v.summary.notes, rel.c_str());

  const json read_args = {{"path", rel}};
  const json search_args = {{"query", "garden"}, {"limit", 20}};
  using vaskel::agents::Level;

  Server server(v.root);
  server.round_trip(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"clientInfo":{"name":"bench"}}})");

  auto measure = [&](const char* name, const std::string& tool, const json& args, int calls) {
    std::vector<double> wire, local;
    // Interleaved, so a change of machine load hits both alike.
    for (int i = 0; i < calls; ++i) {
      // Built outside the timed part, so composing the request is not counted as protocol cost.
      // Ids start at 1 because the handshake used 0.
      const std::string line = call_line(i + 1, tool, args);
      wire.push_back(bench::seconds([&] { server.round_trip(line); }));
      local.push_back(bench::seconds([&] { (void)vaskel::agents::tools::call(v.root, Level::read, tool, args); }));
    }
    const auto w = bench::stats(wire), l = bench::stats(local);
    bench::print_stats((std::string(name) + " over stdio").c_str(), w);
    bench::print_stats((std::string(name) + " in-process").c_str(), l);
    // The medians are in seconds: 0.0008 over the pipe and 0.0005 in-process print as 0.300 ms.
    std::printf("  %-34s %.3f ms per call\n", (std::string(name) + " overhead (median)").c_str(),
                (w.median - l.median) * 1e3);
  };
  // Reads get twenty times as many calls as searches: with the default of 30 repetitions, 600
  // against 30.
  measure("read_note", "read_note", read_args, opt.reps * 20);
  measure("search_notes", "search_notes", search_args, opt.reps);

  std::vector<double> ours, cat;
  const fs::path file = v.root / "notes" / rel;
  for (int i = 0; i < opt.reps; ++i) {
    ours.push_back(bench::seconds([&] {
      bench::run_quiet({program(), "read", rel, "--vault", v.root.string()}, v.root);
    }));
    // Taken in turn with the command above, so both medians see the same machine load.
    cat.push_back(bench::seconds([&] { bench::run_quiet({"cat", file.string()}, v.root); }));
  }
  std::vector<double> version;
  for (int i = 0; i < opt.reps; ++i)
    version.push_back(bench::seconds([&] { bench::run_quiet({program(), "--version"}, v.root); }));
  const auto o = bench::stats(ours), c = bench::stats(cat), ver = bench::stats(version);
  bench::print_stats("vaskel read <note>", o);
  bench::print_stats("vaskel --version", ver);
  bench::print_stats("cat <note>", c);
  std::printf("  %-34s %.2fx\n", "vaskel read / cat (median)", o.median / c.median);
  std::printf("  %-34s %.2fx\n", "vaskel --version / cat (median)", ver.median / c.median);

  // With an error code the removal does not throw, so a leftover folder cannot turn a finished run
  // into a failure.
  std::error_code ec;
  fs::remove_all(home, ec);
  return 0;
}
