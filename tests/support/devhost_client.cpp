/*
 * Talks to one dev host process over two pipes, one JSON text per line. Requests leave through
 * send, and everything printed comes back through read_line, which cuts the bytes collected in
 * buf_ into lines. Whoever reads a line sorts it: events go to events_, and answers met while
 * waiting for an event are parked in buf_answers_ for next_answer, so neither kind of wait loses
 * the other's lines. finish() closes the input, drains the output and reaps the child; the
 * destructor calls it if that has not happened yet.
 */
#include "support/devhost_client.hpp"

#include <chrono>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vaskel::testing {

DevHost::DevHost(std::optional<std::filesystem::path> vault, std::vector<std::string> env) {
  std::signal(SIGPIPE, SIG_IGN);
  int to_child[2], from_child[2];
  if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, to_child[0], 0);
  posix_spawn_file_actions_adddup2(&fa, from_child[1], 1);
  // The child must not keep the write end of its own input, or closing in_ in finish() would never
  // reach it as end of file.
  posix_spawn_file_actions_addclose(&fa, to_child[1]);
  posix_spawn_file_actions_addclose(&fa, from_child[0]);
  std::vector<std::string> args{VASKEL_DEVHOST_BIN, "run"};
  if (vault) {
    args.push_back("--vault");
    args.push_back(vault->string());
  }
  // Pointers are taken only after args is complete, since a later push_back could move the
  // strings.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envs;
  // Overrides replace inherited entries: getenv would find the first one.
  for (char** e = environ; *e; ++e) {
    std::string_view entry(*e);
    auto name = entry.substr(0, entry.find('='));
    bool overridden = false;
    for (const auto& o : env)
      if (std::string_view(o).substr(0, o.find('=')) == name) overridden = true;
    if (!overridden) envs.emplace_back(entry);
  }
  for (auto& e : env) envs.push_back(e);
  std::vector<char*> envp;
  for (auto& e : envs) envp.push_back(e.data());
  envp.push_back(nullptr);
  if (posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) throw std::runtime_error("spawn");
  posix_spawn_file_actions_destroy(&fa);
  ::close(to_child[0]);
  ::close(from_child[1]);
  in_ = to_child[1];
  out_ = from_child[0];
}

DevHost::~DevHost() {
  if (pid_ > 0) {
    finish();
  }
  // Closed only after finish(), which still reads the last lines from it.
  if (out_ >= 0) ::close(out_);
}

void DevHost::send(const std::string& line) {
  std::string l = line + "\n";
  const char* p = l.data();
  std::size_t left = l.size();
  // A pipe may accept only part of the line, so the rest is sent again from where the write
  // stopped.
  while (left) {
    ssize_t n = ::write(in_, p, left);
    if (n <= 0) throw std::runtime_error("dev host closed its input");
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

// One read may bring several lines or a piece of one: after "a\nb\nc" the calls return a, then b
// without reading, while c waits in buf_ for its newline. The timeout applies to each poll, not to
// the whole line. No value means timeout, end of file or a read error.
std::optional<std::string> DevHost::read_line(int timeout_ms) {
  for (;;) {
    auto nl = buf_.find('\n');
    if (nl != std::string::npos) {
      std::string line = buf_.substr(0, nl);
      buf_.erase(0, nl + 1);
      return line;
    }
    // A dev host that stops answering fails the test instead of hanging it.
    pollfd p{out_, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0) return std::nullopt;
    char chunk[65536];
    ssize_t n = ::read(out_, chunk, sizeof chunk);
    if (n <= 0) return std::nullopt;
    buf_.append(chunk, static_cast<std::size_t>(n));
  }
}

nlohmann::ordered_json DevHost::next_answer() {
  // Parked answers are older than anything still in the pipe, so they go first to keep the order
  // of the requests.
  if (!buf_answers_.empty()) {
    auto j = std::move(buf_answers_.front());
    buf_answers_.erase(buf_answers_.begin());
    return j;
  }
  for (;;) {
    auto line = read_line();
    if (!line) throw std::runtime_error("dev host printed no answer");
    auto j = nlohmann::ordered_json::parse(*line);
    if (j.contains("event")) {
      events_.push_back(std::move(j));
      continue;
    }
    return j;
  }
}

// Replies are matched by order alone: an answer left unread after an earlier send() would be
// returned here in place of this command's own.
nlohmann::ordered_json DevHost::call(const std::string& command, const nlohmann::ordered_json& args,
                                     const std::optional<std::string>& window) {
  nlohmann::ordered_json req{{"command", command}, {"args", args}};
  if (window) req["window"] = *window;
  send(req.dump());
  return next_answer();
}

bool DevHost::wait_event(const std::string& name, double seconds) {
  auto has = [&] {
    for (const auto& e : events_)
      if (e.value("event", "") == name) return true;
    return false;
  };
  // The deadline is fixed once, so unrelated lines don't prolong the wait: with 2 seconds given
  // and another event after 1.5, about 500 ms remain for the next read.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!has()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    auto line = read_line(static_cast<int>(left.count()));
    if (!line) return has();
    auto j = nlohmann::ordered_json::parse(*line);
    if (j.contains("event")) events_.push_back(std::move(j));
    else buf_answers_.push_back(std::move(j));
  }
  return true;
}

int DevHost::finish() {
  if (in_ >= 0) {
    ::close(in_);
    in_ = -1;
  }
  // A second call ends here with -1, as the child is already reaped.
  if (pid_ <= 0) return -1;
  // Keep the remaining event lines.
  while (auto line = read_line()) {
    // A line that isn't JSON is skipped; the parse error must not escape, because the destructor
    // also runs this. Draining comes before waitpid since a child blocked on a full output pipe
    // could not exit.
    try {
      auto j = nlohmann::ordered_json::parse(*line);
      if (j.contains("event")) events_.push_back(std::move(j));
    } catch (...) {
    }
  }
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  // A signal is reported as a shell does: SIGKILL, number 9, gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace vaskel::testing
