#include "base/paths.hpp"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

namespace vaskel::paths {

namespace fs = std::filesystem;

namespace {

bool is_directory(const fs::path& p, struct stat& st) {
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Each missing component is made private at once, so the folder never
// exists with wider bits, not even briefly.
Status make_private_dirs(const fs::path& dir) {
  fs::path cur;
  struct stat st{};
  for (const auto& part : dir) {
    cur /= part;
    if (::mkdir(cur.c_str(), 0700) == 0) continue;
    const int err = errno;
    // EEXIST, or EACCES/EROFS on a parent that exists already: fine as long
    // as a folder is there.
    if (is_directory(cur, st)) continue;
    return fail(AppError::io_errno(err == EEXIST ? ENOTDIR : err));
  }
  if (!is_directory(dir, st)) return fail(AppError::io_errno(ENOTDIR));
  // Only touch the bits when they differ, so a correct folder on a
  // read-only file system still works.
  if ((st.st_mode & 07777) != 0700 && ::chmod(dir.c_str(), 0700) != 0) return fail(AppError::io_errno(errno));
  return {};
}

}  // namespace

Result<fs::path> config_dir() {
  const char* home = std::getenv("HOME");
  if (!home) home = std::getenv("USERPROFILE");
  if (!home) return fail(AppError::other("cannot find the home folder: neither HOME nor USERPROFILE is set"));
  fs::path dir = fs::path(home) / "Library" / "Application Support" / "app.vaskel";
  VCHECK(make_private_dirs(dir));
  return dir;
}

}  // namespace vaskel::paths
