// The agent server on one very large note: time and peak memory of a
// `vaskel mcp` process that answers one list_tasks (a note of --tasks open
// tasks) or one get_outline (a note of --mb megabytes), against the same
// process answering read_note of that note, the cost of reading it. Each
// call runs in a fresh process, so its peak RSS is the call's own.
//
// VASKEL_BEFORE=<another vaskel> runs that build too, interleaved with this
// one, and checks that both write the same bytes; VASKEL_BIN stands in for
// this build's program.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_support.hpp"

// Writes two synthetic vaults, then spawns a fresh process for each repetition, case and program,
// and prints medians of wall time and peak memory. The request text goes to the process through a
// file, and its reply and peak come back through two more. Every run reuses those three files, so
// runs must stay strictly one after another. Replies are compared between programs as they arrive,
// and only the figures are kept. The environment has to be set up before the first spawn, because
// the children inherit it.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Never returns, so callers need no path for a failed run: each sample that reaches the statistics
// comes from a process that ended with status 0.
[[noreturn]] void die(const std::string& why) {
  std::fprintf(stderr, "bench_large_notes: %s\n", why.c_str());
  std::exit(1);
}

struct Run {
  double seconds = 0;
  double peak_mb = 0;
  std::string out;
};

// One `vaskel mcp` process fed `input`; its wall time, peak RSS and output.
Run serve_once(const std::string& exe, const fs::path& vault, const fs::path& work, const std::string& input) {
  // Files instead of pipes mean nobody has to feed or drain the process while it runs, so a reply
  // of many megabytes cannot stall on a full pipe.
  const fs::path in = work / "in.jsonl", out = work / "out.jsonl", peak = work / "peak.txt";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the child opens it.
  std::ofstream(in, std::ios::binary) << input;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, in.c_str(), O_RDONLY, 0);
  // Truncation matters because the file is reused: a short reply after a longer one would
  // otherwise keep the old tail.
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  // %M is the peak resident size in kB. It is written to a file of its own, so the number cannot
  // mix with the reply on standard output.
  std::vector<std::string> args{"/usr/bin/time", "-f",      "%M",          "-o", peak.string(), exe,
                                "mcp",           "--vault", vault.string()};
  std::vector<char*> argv;
  // These pointers lead into the strings of args, which must stay alive and unchanged until the
  // spawn is done.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = -1;
  if (::posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) die("cannot start " + exe);
  posix_spawn_file_actions_destroy(&fa);
  int status = 0;
  // A signal can interrupt the wait without the child having ended; only that case is tried again.
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) die("waitpid");
  Run r;
  // The clock stops before the peak and reply files are read, so the cost of loading a large reply
  // here is not charged to the process.
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // time passes on the exit status of the program it ran, so this catches a failed server as well
  // as a failed time.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) die(exe + " failed");
  // Stays 0 when the file is missing or does not start with a number, which the check below turns
  // into an error.
  long kb = 0;
  std::ifstream(peak) >> kb;
  if (kb <= 0) die("no peak from /usr/bin/time");
  r.peak_mb = static_cast<double>(kb) / 1024.0;
  std::ifstream f(out, std::ios::binary);
  r.out.assign(std::istreambuf_iterator<char>(f), {});
  return r;
}

// Gives two lines, the handshake and then the call. dump() without an indent writes no raw line
// breaks, so each newline ends exactly one message. The input ends after the call, and the process
// is expected to exit by itself then.
std::string request(const std::string& tool, const json& args) {
  return json{{"jsonrpc", "2.0"},
              {"id", 0},
              {"method", "initialize"},
              {"params", {{"clientInfo", {{"name", "bench"}}}}}}
             .dump() +
         "\n" +
         json{{"jsonrpc", "2.0"},
              {"id", 1},
              {"method", "tools/call"},
              {"params", {{"name", tool}, {"arguments", args}}}}
             .dump() +
         "\n";
}

void make_vault(const fs::path& root) {
  fs::create_directories(root / "notes");
  fs::create_directories(root / ".vaskel");
}

// Open tasks among a few other lines, some with quotes and backslashes so
// the texts need escaping.
std::size_t write_task_note(const fs::path& file, int tasks) {
  std::string text = "# Tasks\n\n";
  for (int i = 0; i < tasks; ++i) {
    // A heading and one finished task come before tasks 0, 50, 100 and so on. With 300000 tasks
    // that makes 6000 sections, while the number of open tasks stays exactly the number asked for.
    if (i % 50 == 0) text += "\n## Week " + std::to_string(i / 50) + "\n\n- [x] done already\n";
    text += "- [ ] Task " + std::to_string(i);
    text += i % 7 == 0 ? " call \"Ann\" about C:\\path\n" : " water the garden and order seeds\n";
  }
  std::ofstream(file, std::ios::binary) << text;
  return text.size();
}

// Sections of prose under headings of several levels, about `mb` MB.
std::size_t write_outline_note(const fs::path& file, int mb) {
  std::string text = "---\ntitle: big\n---\n";
  // Shifting by 20 multiplies by 1048576, so 50 gives 52428800 bytes. The size is tested before
  // each section is added, so the note ends up past the mark by less than one section; the size
  // returned is the real one.
  const std::size_t want = static_cast<std::size_t>(mb) << 20;
  for (int i = 0; text.size() < want; ++i) {
    // The level cycles through 1, 2 and 3: section 0 gets "#", section 1 "##", section 2 "###" and
    // section 3 "#" again.
    text += std::string(static_cast<std::size_t>(1 + i % 3), '#') + " Section " + std::to_string(i) + "\n\n";
    for (int k = 0; k < 6; ++k) text += "Some words of the section, long enough to look like a paragraph of a note.\n";
    // A line that looks like a heading inside a code block, so that an outline has to keep track
    // of fences.
    if (i % 40 == 0) text += "```\n# not a heading\n```\n";
    text += "\n";
  }
  std::ofstream(file, std::ios::binary) << text;
  return text.size();
}

}  // namespace

int main(int argc, char** argv) {
  int tasks = 300000, mb = 50, reps = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view a = argv[i], v = argv[i + 1];
    // An unknown option leaves the pointer null, which ends in the usage message below.
    int* target = a == "--tasks" ? &tasks : a == "--mb" ? &mb : a == "--reps" ? &reps : nullptr;
    if (!target || std::from_chars(v.data(), v.data() + v.size(), *target).ec != std::errc())
      die("usage: bench_large_notes [--tasks N] [--mb N] [--reps N]");
  }

  const fs::path work = fs::temp_directory_path() / ("vaskel-bench-large-" + std::to_string(::getpid()));
  fs::remove_all(work);
  // Usage tallies and presence files go to a home of their own.
  fs::create_directories(work / "home");
  ::setenv("HOME", (work / "home").c_str(), 1);
  ::setenv("DO_NOT_TRACK", "1", 1);
  ::unsetenv("VASKEL_VAULT");
  const fs::path tasks_vault = work / "tasks", outline_vault = work / "outline";
  make_vault(tasks_vault);
  make_vault(outline_vault);
  const std::size_t tasks_bytes = write_task_note(tasks_vault / "notes" / "tasks.md", tasks);
  const std::size_t outline_bytes = write_outline_note(outline_vault / "notes" / "big.md", mb);

  std::vector<std::pair<std::string, std::string>> programs;
  // An empty variable counts as unset. This program goes in first, so its reply is the one the
  // other is compared with.
  if (const char* b = std::getenv("VASKEL_BEFORE"); b && *b) programs.emplace_back("before", b);
  const char* self = std::getenv("VASKEL_BIN");
  programs.emplace_back("this build", self && *self ? self : VASKEL_BIN);

  struct Case {
    std::string name;
    fs::path vault;
    std::string input;
  };
  // Each tool is paired with read_note of the same note. The names are also keys into samples and
  // are spelled out again in the ratios below, so rename them in both places: a lookup of an
  // unknown key in the map would quietly add an empty entry.
  const std::vector<Case> cases{
      {"list_tasks", tasks_vault, request("list_tasks", json::object())},
      {"read_note tasks.md", tasks_vault, request("read_note", {{"path", "tasks.md"}})},
      {"get_outline", outline_vault, request("get_outline", {{"path", "big.md"}})},
      {"read_note big.md", outline_vault, request("read_note", {{"path", "big.md"}})},
  };
  if (::access("/usr/bin/time", X_OK) != 0) die("needs /usr/bin/time (Debian package time)");
  std::printf("bench_large_notes: %d tasks (%.1f MB), outline note %.1f MB, %d reps\n", tasks,
              static_cast<double>(tasks_bytes) / 1048576.0, static_cast<double>(outline_bytes) / 1048576.0, reps);

  // samples[program][case] = runs
  std::map<std::string, std::map<std::string, std::vector<Run>>> samples;
  std::map<std::string, std::size_t> reply_bytes;
  bool same = true;
  for (int r = 0; r < reps; ++r)
    for (const auto& c : cases) {
      // Starts afresh for each case and repetition, so only replies to the same request are
      // compared.
      std::string first;
      for (std::size_t p = 0; p < programs.size(); ++p) {
        Run run = serve_once(programs[p].second, c.vault, work, c.input);
        // The reply can be many megabytes, so only its first 300 characters go into the message.
        if (run.out.find("\"isError\":false") == std::string::npos) die(c.name + " failed: " + run.out.substr(0, 300));
        if (p == 0) first = run.out;
        else if (run.out != first) same = false;
        reply_bytes[c.name] = run.out.size();
        // The text has been compared and measured by now; keeping it would hold every large reply
        // in memory until the end.
        run.out.clear();
        samples[programs[p].first][c.name].push_back(std::move(run));
      }
    }

  // The member pointer picks the figure, so one function serves both time and peak.
  auto median = [](std::vector<Run> runs, double Run::*field) {
    std::vector<double> v;
    for (const auto& r : runs) v.push_back(r.*field);
    return bench::stats(v).median;
  };
  for (const auto& [label, exe] : programs) {
    std::printf("\n%s (%s)\n", label.c_str(), exe.c_str());
    auto& s = samples[label];
    for (const auto& c : cases)
      std::printf("  %-22s median %8.3f s  peak %8.1f MB  (reply %.1f MB)\n", c.name.c_str(),
                  median(s[c.name], &Run::seconds), median(s[c.name], &Run::peak_mb),
                  static_cast<double>(reply_bytes[c.name]) / 1048576.0);
    // Divides medians, not single runs: 0.9 s against 0.3 s prints as 3.00x.
    auto ratio = [&](const char* a, const char* b, double Run::*field) {
      return median(s[a], field) / median(s[b], field);
    };
    std::printf("  %-40s time %.2fx  peak %.2fx\n", "list_tasks / read_note of the note",
                ratio("list_tasks", "read_note tasks.md", &Run::seconds),
                ratio("list_tasks", "read_note tasks.md", &Run::peak_mb));
    std::printf("  %-40s time %.2fx  peak %.2fx\n", "get_outline / read_note of the note",
                ratio("get_outline", "read_note big.md", &Run::seconds),
                ratio("get_outline", "read_note big.md", &Run::peak_mb));
  }
  // There are two programs only when VASKEL_BEFORE is set. Values under 1 favour this build: 0.5 s
  // against 1.0 s prints as 0.50x.
  if (programs.size() == 2) {
    std::printf("\nthis build / before\n");
    for (const auto& c : cases)
      std::printf("  %-22s time %.2fx  peak %.2fx\n", c.name.c_str(),
                  median(samples["this build"][c.name], &Run::seconds) /
                      median(samples["before"][c.name], &Run::seconds),
                  median(samples["this build"][c.name], &Run::peak_mb) /
                      median(samples["before"][c.name], &Run::peak_mb));
    std::printf("  replies byte for byte the same: %s\n", same ? "yes" : "NO");
  }

  std::error_code ec;
  fs::remove_all(work, ec);
  // With a single program nothing is compared and the result is 0; a differing reply makes it 1,
  // after all figures have been printed.
  return same ? 0 : 1;
}
