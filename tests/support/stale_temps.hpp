// Temporary files as killed writers leave them, for the tests of what clears
// them: named as replace_file names them, aged by setting their times back.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include <fmt/core.h>

namespace vaskel::testing {

// The temporary file of a write to `target` by the process `pid`; 0 gives
// the name older versions made, without a pid.
inline std::string temp_name(std::string_view target, long pid, std::string_view random = "0123456789abcdef") {
  return pid == 0 ? fmt::format(".{}.vaskel-tmp-{}", target, random)
                  : fmt::format(".{}.vaskel-tmp-{}-{}", target, pid, random);
}

// Sets the times of `path` (a link itself, not its target) `age` back.
inline void backdate(const std::filesystem::path& path, std::chrono::seconds age) {
  const auto then = std::chrono::system_clock::now() - age;
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(then.time_since_epoch()).count();
  const timespec times[2] = {{static_cast<time_t>(secs), 0}, {static_cast<time_t>(secs), 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// The pid of a process that has ended and been reaped.
inline pid_t dead_pid() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

}  // namespace vaskel::testing
