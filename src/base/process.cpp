/*
 * Starts children through one spawn helper and turns their wait status into an exit code. Each
 * runner sets up descriptors as file actions, spawns, destroys the actions and waits for the
 * child. run drains one pipe to its end before waiting, run_detached has no pipe, and run_captured
 * polls two pipes against a deadline and signals the child's process group when time runs out. Fd
 * closes the pipe ends on early returns, but the parent's write ends must be closed right after
 * the spawn for end-of-file to arrive.
 */
#include "base/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace vaskel::process {

namespace {

// Closes the descriptor when it goes out of scope.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  // Closes early and leaves -1, so the destructor does not close the number again after it may
  // have been reused. run_captured also reads -1 as "this stream has ended".
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// The child starts with default signal handling, whatever this process
// ignores (the stdio server ignores SIGPIPE); `own_group` puts it into a new
// process group.
int spawn(pid_t& pid, const std::vector<std::string>& argv, posix_spawn_file_actions_t& actions, bool own_group) {
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigdefault(&attr, &all);
  // A signal mask survives exec, so without the empty one the child would keep blocked whatever
  // the calling thread blocks.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (own_group) {
    flags |= POSIX_SPAWN_SETPGROUP;
    // Group 0 means a new group whose id is the child's own pid, which is why run_captured can
    // hand that pid to killpg.
    posix_spawnattr_setpgroup(&attr, 0);
  }
  posix_spawnattr_setflags(&attr, flags);

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  // The pointers borrow the strings in `argv`, which outlive the call; posix_spawnp takes
  // non-const pointers but does not write through them.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The error number is the return value, not errno, so callers build their error from it.
  const int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  return rc;
}

int exit_status(int wstatus) { return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1; }

}  // namespace

Result<Output> run(const std::vector<std::string>& argv) {
  if (argv.empty()) return fail(AppError::io_errno(EINVAL));
  int fds[2];
  // Close-on-exec keeps both ends out of children that other threads start meanwhile; a write end
  // leaked there would delay end-of-file. The copy that dup2 makes on descriptor 1 does not carry
  // the flag.
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail(AppError::io_errno(errno));
  Fd read_end{fds[0]};
  Fd write_end{fds[1]};

  posix_spawn_file_actions_t actions;
  if (int rc = posix_spawn_file_actions_init(&actions); rc != 0) return fail(AppError::io_errno(rc));
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, write_end.fd, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

  pid_t pid = -1;
  const int rc = spawn(pid, argv, actions, false);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return fail(AppError::io_errno(rc));
  // Only the child may hold the write end, or the read below never ends.
  write_end.reset();

  Output output;
  char buf[4096];
  // Reading comes before waitpid: a child with more output than the pipe holds would block in its
  // write and not exit.
  for (;;) {
    const ssize_t n = ::read(read_end.fd, buf, sizeof buf);
    if (n > 0) {
      output.out.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0) {
    if (errno != EINTR) return fail(AppError::io_errno(errno));
  }
  output.status = exit_status(wstatus);
  return output;
}

Result<int> run_detached(const std::vector<std::string>& argv) {
  if (argv.empty()) return fail(AppError::io_errno(EINVAL));
  posix_spawn_file_actions_t actions;
  if (int rc = posix_spawn_file_actions_init(&actions); rc != 0) return fail(AppError::io_errno(rc));
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = spawn(pid, argv, actions, false);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return fail(AppError::io_errno(rc));
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0) {
    if (errno != EINTR) return fail(AppError::io_errno(errno));
  }
  return exit_status(wstatus);
}

Result<Captured> run_captured(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  if (argv.empty()) return fail(AppError::io_errno(EINVAL));
  int out_fds[2], err_fds[2];
  if (::pipe2(out_fds, O_CLOEXEC) != 0) return fail(AppError::io_errno(errno));
  Fd out_read{out_fds[0]}, out_write{out_fds[1]};
  if (::pipe2(err_fds, O_CLOEXEC) != 0) return fail(AppError::io_errno(errno));
  Fd err_read{err_fds[0]}, err_write{err_fds[1]};

  posix_spawn_file_actions_t actions;
  if (int rc = posix_spawn_file_actions_init(&actions); rc != 0) return fail(AppError::io_errno(rc));
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_write.fd, 1);
  posix_spawn_file_actions_adddup2(&actions, err_write.fd, 2);
  pid_t pid = -1;
  const int rc = spawn(pid, argv, actions, true);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return fail(AppError::io_errno(rc));
  out_write.reset();
  err_write.reset();

  // The time-out counts from after the spawn, on a steady clock that changes to the system time do
  // not move.
  const auto deadline = Clock::now() + timeout;
  Captured result;
  bool reaped = false;
  int wstatus = 0;
  // True once the child is collected and `wstatus` filled. With WNOHANG a child still running
  // gives 0 and so false; with flags 0 the call blocks.
  auto try_reap = [&](int flags) {
    for (;;) {
      const pid_t r = ::waitpid(pid, &wstatus, flags);
      if (r == pid) return reaped = true;
      if (r < 0 && errno == EINTR) continue;
      return false;
    }
  };
  // The leader is not reaped until the group is gone, so its id cannot be
  // reused for another group while we signal it.
  auto end_group = [&] {
    ::killpg(pid, SIGTERM);
    const auto grace = Clock::now() + std::chrono::seconds(2);
    for (;;) {
      siginfo_t info{};
      // WNOWAIT looks at the ended child without collecting it, which keeps its pid taken until
      // SIGKILL has gone out. With WNOHANG, a child still running leaves si_pid at 0, so the pid
      // is compared too.
      const int r = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
      if ((r == 0 && info.si_pid == pid) || (r < 0 && errno != EINTR) || Clock::now() >= grace) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::killpg(pid, SIGKILL);
    try_reap(0);
  };
  // The child is not reaped before both outputs have closed, so a descendant that holds one open
  // keeps this going up to the deadline even after the child itself has exited.
  while (!(out_read.fd < 0 && err_read.fd < 0 && reaped)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // A remainder under one millisecond is cut to 0 and counts as expired, as does a time-out of
    // zero or less on the first pass.
    if (left.count() <= 0) {
      result.timed_out = true;
      break;
    }
    if (out_read.fd < 0 && err_read.fd < 0) {
      // Both outputs closed: only the child's end is awaited.
      if (!try_reap(WNOHANG)) std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(20)));
      continue;
    }
    pollfd fds[2];
    int n = 0;
    for (Fd* f : {&out_read, &err_read})
      if (f->fd >= 0) fds[n++] = {f->fd, POLLIN, 0};
    // The cap keeps the wait within int; a poll that runs out just leads back to the deadline
    // check.
    const int ready = ::poll(fds, n, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (ready < 0 && errno != EINTR) {
      const int e = errno;
      end_group();
      return fail(AppError::io_errno(e));
    }
    for (int i = 0; i < n; ++i) {
      // When the writers are gone and the pipe is empty, Linux reports POLLHUP without POLLIN, and
      // the read must still happen to see the end. After an interrupted poll no bits are set and
      // nothing is read.
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      Fd& f = fds[i].fd == out_read.fd ? out_read : err_read;
      std::string& sink = &f == &out_read ? result.out : result.err;
      char buf[8192];
      const ssize_t got = ::read(f.fd, buf, sizeof buf);
      if (got > 0) sink.append(buf, static_cast<std::size_t>(got));
      else if (got == 0 || (errno != EINTR && errno != EAGAIN)) f.reset();
    }
  }
  // A time-out is a successful Result: it carries the output read so far, and status stays -1.
  if (result.timed_out) {
    end_group();
    return result;
  }
  result.status = exit_status(wstatus);
  return result;
}

}  // namespace vaskel::process
