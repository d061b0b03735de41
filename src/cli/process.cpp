/*
 * Runs a child with posix_spawnp, collects what it writes to a pipe, then reaps it and turns its
 * wait status into a plain number. The order matters: the parent drops its write end before
 * reading, and reads to end of file before waiting, because a child facing a full pipe would block
 * and never exit.
 */
#include "cli/process.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace vaskel::cli::process {

namespace {

// Closes the descriptor when it goes out of scope.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  // Setting -1 keeps the destructor from closing the same number again, which by then might belong
  // to another open file.
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

}  // namespace

Result<Output> run(const std::vector<std::string>& argv) {
  if (argv.empty()) return fail(AppError::io_errno(EINVAL));
  int fds[2];
  // Close-on-exec keeps both pipe ends out of the new program; the copy that dup2 places on
  // descriptor 1 does not carry the flag.
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail(AppError::io_errno(errno));
  Fd read_end{fds[0]};
  Fd write_end{fds[1]};

  posix_spawn_file_actions_t actions;
  if (int rc = posix_spawn_file_actions_init(&actions); rc != 0) return fail(AppError::io_errno(rc));
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, write_end.fd, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

  // The child starts with default signal handling, whatever this process
  // ignores (the stdio server ignores SIGPIPE).
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigdefault(&attr, &all);
  // Blocked signals are inherited across exec as well, so the child also gets an empty mask.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> args;
  // The extra slot holds the closing null pointer. The others borrow argv's strings, which outlive
  // the spawn.
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return fail(AppError::io_errno(rc));
  // Only the child may hold the write end, or the read below never ends.
  write_end.reset();

  Output output;
  char buf[4096];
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
  // An exit with 3 gives 3; a death by SIGKILL gives -1.
  output.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return output;
}

}  // namespace vaskel::cli::process
