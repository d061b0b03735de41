#include "base/file_lock.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>
#include <vector>

namespace vaskel {

namespace {

// The lock files this thread holds and how often it took each. flock locks
// belong to an open file, not to a thread or process, so a second open by
// the same thread would wait for itself for ever.
struct Held {
  dev_t dev;
  ino_t ino;
  int fd;
  int count;
};
thread_local std::vector<Held> t_held;

Held* held(dev_t dev, ino_t ino) {
  for (auto& h : t_held)
    if (h.dev == dev && h.ino == ino) return &h;
  return nullptr;
}

bool locks_unsupported(int err) { return err == ENOLCK || err == EOPNOTSUPP || err == ENOSYS || err == EINVAL; }

}  // namespace

Result<FileLock> FileLock::take(const std::filesystem::path& lock_file) {
  for (int attempt = 0; attempt < 64; ++attempt) {
    const int fd = ::open(lock_file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) return fail(AppError::io_errno(errno));
    struct stat st {};
    const int err = ::fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EINVAL;
    if (err != 0) {
      ::close(fd);
      return fail(AppError::io_errno(err));
    }
    if (Held* h = held(st.st_dev, st.st_ino)) {
      ::close(fd);
      ++h->count;
      return FileLock(st.st_dev, st.st_ino);
    }
    int r;
    do r = ::flock(fd, LOCK_EX);
    while (r != 0 && errno == EINTR);
    if (r != 0 && !locks_unsupported(errno)) {
      const int lock_err = errno;
      ::close(fd);
      return fail(AppError::io_errno(lock_err));
    }
    // Someone removed or replaced the lock file while we waited: a lock on
    // the old file keeps nobody out, so the one now at the path is taken.
    struct stat now {};
    if (::lstat(lock_file.c_str(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
      ::close(fd);
      continue;
    }
    t_held.push_back({st.st_dev, st.st_ino, fd, 1});
    return FileLock(st.st_dev, st.st_ino);
  }
  return fail(AppError::io_errno(EAGAIN));
}

FileLock::FileLock(FileLock&& other) noexcept
    : active_(std::exchange(other.active_, false)), dev_(other.dev_), ino_(other.ino_) {}

FileLock::~FileLock() {
  if (!active_) return;
  Held* h = held(dev_, ino_);
  if (!h || --h->count > 0) return;
  // Closing the one descriptor of the open file releases the lock.
  ::close(h->fd);
  std::erase_if(t_held, [&](const Held& x) { return x.dev == dev_ && x.ino == ino_; });
}

}  // namespace vaskel
