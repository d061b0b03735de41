// An exclusive lock that processes share through a lock file (flock), for
// read-change-write sequences that another process may run at the same
// time: whoever holds it runs alone, the others wait their turn.
#pragma once

#include <filesystem>
#include <sys/types.h>

#include "base/error.hpp"

namespace vaskel {

class FileLock {
 public:
  // Opens (creating it, mode 0600, never through a final link) and locks the
  // file, waiting as long as another holder keeps it. A lock this thread
  // holds already is taken again at once, so a locked operation may call
  // another that locks too. A file system without advisory locks gives a
  // lock that serialises nothing rather than an error. Released when the
  // object is destroyed, which must happen on the thread that took it.
  static Result<FileLock> take(const std::filesystem::path& lock_file);

  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&&) = delete;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

 private:
  FileLock(dev_t dev, ino_t ino) : dev_(dev), ino_(ino) {}
  bool active_ = true;  // false once moved from
  dev_t dev_ = 0;
  ino_t ino_ = 0;
};

}  // namespace vaskel
