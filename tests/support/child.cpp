/*
 * Runs programs for tests in two ways, both through spawn and so with the same environment rules.
 * run_child stays with its child: it wires up three descriptors, pumps them in one poll loop until
 * both outputs end, then reaps the child. Running returns at once and keeps the pid in pid_, which
 * is the whole state of the object: above zero a child still has to be waited for, -1 means
 * nothing is left to signal or reap.
 */
#include "support/child.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string_view>

extern char** environ;

namespace vaskel::testing {

namespace {

// Inherited entries come first, minus those that env names, then env's own NAME=value entries.
// With HOME=/a and LANG=C inherited, {"HOME=/b", "LANG"} drops both and adds only HOME=/b, so LANG
// ends up unset.
std::vector<std::string> environment(const std::vector<std::string>& env) {
  auto name_of = [](std::string_view e) { return e.substr(0, e.find('=')); };
  std::vector<std::string> out;
  for (char** e = environ; *e; ++e) {
    bool replaced = false;
    for (const auto& o : env)
      if (name_of(o) == name_of(*e)) replaced = true;
    if (!replaced) out.emplace_back(*e);
  }
  for (const auto& o : env)
    if (o.find('=') != std::string::npos) out.push_back(o);
  return out;
}

// posix_spawnp of argv with the environment changed by env; the child's pid,
// -1 when it could not be started.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const posix_spawn_file_actions_t* fa, const posix_spawnattr_t* attr) {
  // These copies own the text that the pointer arrays refer to, so they must be complete before
  // the pointers are taken and outlive the posix_spawnp call. argv needs at least the program
  // name.
  std::vector<std::string> args = argv, envs = environment(env);
  std::vector<char*> a, e;
  for (auto& s : args) a.push_back(s.data());
  a.push_back(nullptr);
  for (auto& s : envs) e.push_back(s.data());
  e.push_back(nullptr);
  pid_t pid = -1;
  return ::posix_spawnp(&pid, a[0], fa, attr, a.data(), e.data()) == 0 ? pid : -1;
}

}  // namespace

Ran run_child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
              const std::optional<std::string>& input) {
  // A child may exit without reading its input; the write then fails with EPIPE instead of killing
  // the test process.
  std::signal(SIGPIPE, SIG_IGN);
  int in[2] = {-1, -1}, out[2], err[2];
  int tty_master = -1, tty_slave = -1;
  if (input) {
    // Close-on-exec keeps the pipe ends out of the child except for the dup2 copies on 0 to 2. A
    // child holding the write end of its own input would never see it end.
    if (::pipe2(in, O_CLOEXEC) != 0) return {};
  } else if (::openpty(&tty_master, &tty_slave, nullptr, nullptr, nullptr) != 0) {
    return {};
  }
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return {};

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, input ? in[0] : tty_slave, 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  if (tty_master >= 0) posix_spawn_file_actions_addclose(&fa, tty_master);
  const pid_t pid = spawn(argv, env, &fa, nullptr);
  posix_spawn_file_actions_destroy(&fa);
  // The parent must drop its copies of the child's ends, or the reads below would never reach end
  // of file.
  for (int fd : {in[0], out[1], err[1], tty_slave})
    if (fd >= 0) ::close(fd);
  Ran r;
  if (pid < 0) {
    for (int fd : {in[1], out[0], err[0], tty_master})
      if (fd >= 0) ::close(fd);
    return r;
  }

  // Feed the input and drain both outputs together, so no pipe fills up.
  std::string_view pending = input ? std::string_view(*input) : std::string_view();
  int to_child = input ? in[1] : -1;
  // Empty input means immediate end of file, unlike no input, where the open terminal master
  // leaves the child's read waiting.
  if (to_child >= 0 && pending.empty()) {
    ::close(to_child);
    to_child = -1;
  }
  int from_out = out[0], from_err = err[0];
  while (from_out >= 0 || from_err >= 0) {
    std::vector<pollfd> fds;
    if (to_child >= 0) fds.push_back({to_child, POLLOUT, 0});
    if (from_out >= 0) fds.push_back({from_out, POLLIN, 0});
    if (from_err >= 0) fds.push_back({from_err, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), 60'000) <= 0) break;
    for (const auto& p : fds) {
      // A hang-up or error also sets revents; the read or write below then reports it through its
      // result.
      if (!p.revents) continue;
      if (p.fd == to_child) {
        const ssize_t n = ::write(to_child, pending.data(), pending.size());
        if (n > 0) pending.remove_prefix(static_cast<std::size_t>(n));
        if (n <= 0 || pending.empty()) {
          ::close(to_child);
          to_child = -1;
        }
        continue;
      }
      char buf[65536];
      const ssize_t n = ::read(p.fd, buf, sizeof buf);
      std::string& sink = p.fd == from_out ? r.out : r.err;
      if (n > 0) {
        sink.append(buf, static_cast<std::size_t>(n));
      } else {
        ::close(p.fd);
        (p.fd == from_out ? from_out : from_err) = -1;
      }
    }
  }
  for (int fd : {to_child, from_out, from_err, tty_master})
    if (fd >= 0) ::close(fd);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) break;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

Running::Running(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 const std::optional<std::string>& input_file) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, input_file ? input_file->c_str() : "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Group 0 makes the child leader of a new group whose id is its own pid, which is what lets
  // kill() address the group as -pid_.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  pid_ = spawn(argv, env, &fa, &attr);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&fa);
}

Running::~Running() { kill(); }

void Running::kill() {
  // Without this check a pid_ of -1 would be negated to 1 and signal process 1.
  if (pid_ <= 0) return;
  ::kill(-pid_, SIGKILL);
  wait();
}

int Running::wait() {
  if (pid_ <= 0) return -1;
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  // Once reaped, the pid may be reused by the system, so it is forgotten here; a later kill() or
  // the destructor then does nothing.
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace vaskel::testing
