// The order in which a rename that rewrites many linking notes reaches the
// disk, read from the system calls of a dev host under strace: no new text
// is renamed over its note before its bytes are flushed (by an fdatasync of
// its own, or by a syncfs of the file system begun after they were written,
// through a descriptor opened before), and every folder that got a renamed
// note is flushed before the answer goes out. A power cut cannot be staged
// here; this is the order that makes one harmless.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "base/fileio.hpp"
#include "support/child.hpp"
#include "support/tempdir.hpp"

namespace fs = std::filesystem;
using vaskel::testing::run_child;
using vaskel::testing::TempDir;
using vaskel::testing::TempVault;

namespace {

// One system call as strace wrote it; `start` and `end` are the lines where
// it began and returned, so calls of several threads keep their order.
struct Call {
  std::string name;
  std::string args;
  long ret = -1;
  std::size_t start = 0;
  std::size_t end = 0;
};

// strace pads the "= ret" of a call out to a column.
long return_value(std::string_view tail) {
  const auto eq = tail.rfind(" = ");
  return eq == std::string_view::npos ? -1 : std::strtol(std::string(tail.substr(eq + 3)).c_str(), nullptr, 10);
}

// "PID name(args) = ret", or split over "<unfinished ...>" and
// "<... name resumed>" lines.
std::vector<Call> parse_strace(const std::string& log) {
  std::vector<Call> calls;
  std::map<std::string, std::size_t> pending;  // pid -> call
  std::size_t line_no = 0;
  std::size_t at = 0;
  while (at < log.size()) {
    std::size_t eol = log.find('\n', at);
    if (eol == std::string::npos) eol = log.size();
    const std::string_view line(log.data() + at, eol - at);
    at = eol + 1;
    ++line_no;
    const auto space = line.find(' ');
    if (space == std::string_view::npos) continue;
    const std::string pid(line.substr(0, space));
    std::string_view rest = line.substr(space);
    while (rest.starts_with(' ')) rest.remove_prefix(1);
    if (rest.starts_with("<... ")) {
      const auto it = pending.find(pid);
      const auto close = rest.find("resumed>");
      if (it == pending.end() || close == std::string_view::npos) continue;
      Call& c = calls[it->second];
      c.args += rest.substr(close + 8);
      c.ret = return_value(rest);
      c.end = line_no;
      pending.erase(it);
      continue;
    }
    const auto paren = rest.find('(');
    if (paren == std::string_view::npos || rest.starts_with("+++") || rest.starts_with("---")) continue;
    Call c;
    c.name = std::string(rest.substr(0, paren));
    c.start = line_no;
    const auto unfinished = rest.find(" <unfinished ...>");
    if (unfinished != std::string_view::npos) {
      c.args = std::string(rest.substr(paren + 1, unfinished - paren - 1));
      pending[pid] = calls.size();
    } else {
      c.args = std::string(rest.substr(paren + 1));
      c.ret = return_value(rest);
      c.end = line_no;
    }
    calls.push_back(std::move(c));
  }
  return calls;
}

// The quoted strings of a call's arguments, in order (paths need no
// unescaping here: the fixture's names are plain).
std::vector<std::string> quoted(const std::string& args) {
  std::vector<std::string> out;
  for (std::size_t i = args.find('"'); i != std::string::npos; i = args.find('"', i + 1)) {
    const std::size_t j = args.find('"', i + 1);
    if (j == std::string::npos) break;
    out.push_back(args.substr(i + 1, j - i - 1));
    i = j;
  }
  return out;
}

int first_int(const std::string& args) { return std::atoi(args.c_str()); }

bool is_rename(const Call& c) { return c.name == "rename" || c.name == "renameat" || c.name == "renameat2"; }

// Where each descriptor was opened, by the line it was opened on: the
// path, and the line it was closed on (none while open).
struct Open {
  std::string path;
  std::size_t opened = 0;
  std::size_t closed = std::string::npos;
};

class Opens {
 public:
  explicit Opens(const std::vector<Call>& calls) {
    // Opens take effect when they return, closes when they begin: applied
    // in that order, as calls of several threads overlap.
    struct Event {
      std::size_t line;
      int fd;
      const std::string* path;  // none: a close
    };
    std::vector<std::string> paths;
    paths.reserve(calls.size());
    std::vector<Event> events;
    for (const Call& c : calls) {
      if (c.name == "openat" && c.ret >= 0 && c.end) {
        const auto q = quoted(c.args);
        if (q.empty()) continue;
        paths.push_back(q.front());
        events.push_back({c.end, static_cast<int>(c.ret), &paths.back()});
      } else if (c.name == "close") {
        events.push_back({c.start, first_int(c.args), nullptr});
      }
    }
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.line < b.line; });
    for (const Event& e : events) {
      auto& list = by_fd_[e.fd];
      // A number handed out again was closed before, whether or not the
      // close was seen (close_range, a descriptor closed on exec).
      if (!list.empty() && list.back().closed == std::string::npos) list.back().closed = e.line;
      if (e.path) list.push_back({*e.path, e.line});
    }
  }
  // What `fd` named at line `line`.
  const Open* at(int fd, std::size_t line) const {
    const auto it = by_fd_.find(fd);
    if (it == by_fd_.end()) return nullptr;
    for (const Open& o : it->second)
      if (o.opened < line && line < o.closed) return &o;
    return nullptr;
  }

 private:
  std::map<int, std::vector<Open>> by_fd_;
};

// A note linking to `name`.
std::string linker(int i, std::string_view name) {
  std::string out = fmt::format("# Linker {}\n", i);
  for (int k = 0; k < 40; ++k) out += fmt::format("line {} of linker {}, kept as it is\n", k, i);
  return out + fmt::format("[p]({0}.md) and [[{0}]]\n", name);
}

}  // namespace

TEST(FlushOrder, NothingIsRenamedBeforeItIsOnDiskAndEveryFolderIsFlushed) {
  if (run_child({"strace", "-o", "/dev/null", "true"}).status != 0) GTEST_SKIP() << "strace cannot trace here";
  TempDir home;
  TempVault vault;
  TempDir work;
  vault.note("Plan.md", "# Plan\n");
  constexpr int kLinkers = 48;
  for (int i = 0; i < kLinkers; ++i) vault.note(fmt::format("f{}/l{:02}.md", i % 4, i), linker(i, "Plan"));
  vault.note("alone.md", "no links\n");

  const fs::path log = work / "strace.log";
  const nlohmann::json req = {{"command", "rename_entry"}, {"args", {{"rel", "Plan.md"}, {"name", "Scheme"}}}};
  // LeakSanitizer cannot run under ptrace and ends a traced sanitizer build
  // with a fatal error; leaks are the sanitizer suites' business, not this one's.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string asan_options =
      std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") + "detect_leaks=0";
  const auto ran = run_child({"strace", "-f", "-qq", "-o", log.string(), "-e",
                              "trace=openat,write,fdatasync,fsync,syncfs,close,rename,renameat,renameat2",
                              VASKEL_DEVHOST_BIN, "run", "--vault", vault.root().string()},
                             {"HOME=" + home.path().string(), asan_options}, req.dump() + "\n");
  ASSERT_EQ(ran.status, 0) << ran.err;
  ASSERT_NE(ran.out.find("Scheme.md"), std::string::npos) << ran.out;
  for (int i = 0; i < kLinkers; ++i)
    ASSERT_EQ(vault.note_text(fmt::format("f{}/l{:02}.md", i % 4, i)), linker(i, "Scheme"));

  std::ifstream in(log);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::vector<Call> calls = parse_strace(text);
  const Opens opens(calls);

  // The answer is the last write to standard output.
  std::size_t answer = std::string::npos;
  for (const Call& c : calls)
    if (c.name == "write" && first_int(c.args) == 1) answer = c.start;
  ASSERT_NE(answer, std::string::npos) << "no answer written";

  const fs::path notes = fs::canonical(vault.notes());
  std::string wrong;
  int renamed = 0;
  for (const Call& r : calls) {
    if (!is_rename(r) || r.ret != 0) continue;
    const auto paths = quoted(r.args);
    if (paths.size() != 2 || !vaskel::fileio::is_replace_temp(fs::path(paths[0]).filename().string())) continue;
    const std::string& temp = paths[0];
    const fs::path target = paths[1];
    if (!target.string().starts_with(notes.string()) && !target.string().starts_with(vault.notes().string())) continue;
    ++renamed;

    // The temporary file's descriptor, and the end of its last write.
    int fd = -1;
    std::size_t written = 0;
    for (const Call& c : calls)
      if (c.name == "openat" && c.ret >= 0 && quoted(c.args) == std::vector<std::string>{temp}) {
        fd = static_cast<int>(c.ret);
        written = c.end;
      }
    const Open* file = fd < 0 ? nullptr : opens.at(fd, written + 1);
    if (!file) {
      wrong += fmt::format("{}: its temporary file was never seen opened\n", target.string());
      continue;
    }
    for (const Call& c : calls)
      if (c.name == "write" && first_int(c.args) == fd && c.start > file->opened && c.start < file->closed)
        written = std::max(written, c.end);

    bool flushed = false;
    for (const Call& c : calls) {
      if (c.ret != 0 || !c.end || c.start <= written || c.end >= r.start) continue;
      const int on = first_int(c.args);
      if ((c.name == "fdatasync" || c.name == "fsync") && opens.at(on, c.start) == file) flushed = true;
      // A syncfs through a descriptor opened before the file was made: it
      // reports that file's failed writes.
      const Open* through = opens.at(on, c.start);
      if (c.name == "syncfs" && through && through->opened < file->opened) flushed = true;
    }
    if (!flushed) wrong += fmt::format("{} was renamed into place before its bytes were flushed\n", target.string());

    bool folder = false;
    for (const Call& c : calls) {
      if (c.ret != 0 || !c.end || c.start <= r.end || c.end >= answer) continue;
      const Open* on = opens.at(first_int(c.args), c.start);
      if (c.name == "syncfs" && on) folder = true;
      if (c.name == "fsync" && on && fs::path(on->path) == target.parent_path()) folder = true;
    }
    if (!folder) wrong += fmt::format("{}'s folder was not flushed before the answer\n", target.string());
  }
  EXPECT_EQ(renamed, kLinkers) << "every linking note is replaced through a temporary file";
  EXPECT_EQ(wrong, "");
}
