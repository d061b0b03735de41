// Files the process cannot change, and code run as a user who cannot read:
// the permission faults of the tests, shown even when the tests run as root.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <utility>

namespace vaskel::testing {

// Sets or clears the immutable flag of a file or folder: nobody, root
// included, may then change it (or, for a folder, rename or add inside it).
// False where the file system cannot do it.
inline bool set_immutable(const std::filesystem::path& path, bool on) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return done;
}

// The immutable flag on a file or folder for as long as the guard lives;
// ok() false where the file system cannot do it (skip the test then).
class Frozen {
 public:
  explicit Frozen(const std::filesystem::path& p) : path_(p) { ok_ = set_immutable(path_, true); }
  ~Frozen() {
    if (ok_) set_immutable(path_, false);
  }
  Frozen(const Frozen&) = delete;
  Frozen& operator=(const Frozen&) = delete;
  bool ok() const { return ok_; }

 private:
  std::filesystem::path path_;
  bool ok_ = false;
};

// A file that refuses writes for as long as the guard lives: read-only for
// an ordinary user, immutable for root.
class Unwritable {
 public:
  explicit Unwritable(const std::filesystem::path& p) : path_(p) {
    if (::geteuid() != 0) {
      std::filesystem::permissions(p, std::filesystem::perms::owner_read, std::filesystem::perm_options::replace);
      ok_ = true;
      return;
    }
    ok_ = set_immutable(path_, true);
  }
  ~Unwritable() {
    if (::geteuid() != 0)
      std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    else if (ok_) set_immutable(path_, false);
  }
  Unwritable(const Unwritable&) = delete;
  Unwritable& operator=(const Unwritable&) = delete;
  bool ok() const { return ok_; }

 private:
  std::filesystem::path path_;
  bool ok_ = false;
};

// The exit status of as_nobody when the unprivileged user cannot reach the
// vault's notes at all.
inline constexpr int kUnreachable = 77;

// Runs `body` in a child process as an unprivileged user (nobody when the
// tests run as root), once `reachable` holds for that user. Returns the
// child's exit status: the body's return value, kUnreachable, or -1 when it
// could not run.
template <class R, class F>
int as_nobody_where(R&& reachable, F&& body) {
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(100);
    if (!reachable()) ::_exit(kUnreachable);
    ::_exit(body());
  }
  int st = 0;
  ::waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// The same where the user must reach the vault's notes.
template <class F>
int as_nobody(const std::filesystem::path& vault, F&& body) {
  return as_nobody_where([&vault] { return ::access((vault / "notes").c_str(), R_OK | X_OK) == 0; },
                         std::forward<F>(body));
}

}  // namespace vaskel::testing
