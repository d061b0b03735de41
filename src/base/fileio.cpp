#include "base/fileio.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <optional>
#include <string>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <utility>

#include <fmt/core.h>

#include "base/stale_temps.hpp"

namespace vaskel::fileio {

namespace {

struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

Status write_all(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(AppError::io_errno(errno));
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return {};
}

Result<std::string> read_file(const fs::path& path) {
  Fd f(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (f.fd < 0) return fail(AppError::io_errno(errno));
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) return fail(AppError::io_errno(errno));
  if (!S_ISREG(st.st_mode)) return fail(AppError::io_errno(S_ISDIR(st.st_mode) ? EISDIR : EINVAL));
  // Read straight into the string, sized for the whole file plus one byte so
  // that the end shows in the same pass; whole-vault searches read every
  // note, and a copy through a bounce buffer costs as much as the read.
  std::string out;
  std::size_t len = 0;
  std::size_t cap = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 4096;
  int err = 0;
  bool eof = false;
  while (!eof && err == 0) {
    out.resize_and_overwrite(cap, [&](char* p, std::size_t n) {
      while (len < n) {
        ssize_t r = ::read(f.fd, p + len, n - len);
        if (r < 0) {
          if (errno == EINTR) continue;
          err = errno;
          break;
        }
        if (r == 0) {
          eof = true;
          break;
        }
        len += static_cast<std::size_t>(r);
      }
      return len;
    });
    cap *= 2;  // the file grew while being read
  }
  if (err != 0) return fail(AppError::io_errno(err));
  return out;
}

Result<FileSlice> read_file_from(const fs::path& path, std::uint64_t offset) {
  Fd f(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (f.fd < 0) return fail(AppError::io_errno(errno));
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) return fail(AppError::io_errno(errno));
  if (!S_ISREG(st.st_mode)) return fail(AppError::io_errno(S_ISDIR(st.st_mode) ? EISDIR : EINVAL));
  FileSlice out;
  out.size = static_cast<std::uint64_t>(st.st_size);
  if (offset >= out.size) return out;
  out.bytes.reserve(static_cast<std::size_t>(out.size - offset));
  char buf[65536];
  auto at = static_cast<off_t>(offset);
  for (;;) {
    ssize_t n = ::pread(f.fd, buf, sizeof buf, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(AppError::io_errno(errno));
    }
    if (n == 0) break;
    out.bytes.append(buf, static_cast<std::size_t>(n));
    at += n;
  }
  return out;
}

Result<std::string> read_prefix(const fs::path& path, std::size_t max_bytes) {
  Fd f(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (f.fd < 0) return fail(AppError::io_errno(errno));
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) return fail(AppError::io_errno(errno));
  if (!S_ISREG(st.st_mode)) return fail(AppError::io_errno(S_ISDIR(st.st_mode) ? EISDIR : EINVAL));
  std::string out(max_bytes, '\0');
  std::size_t got = 0;
  while (got < max_bytes) {
    ssize_t n = ::read(f.fd, out.data() + got, max_bytes - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(AppError::io_errno(errno));
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return out;
}

Result<std::string> read_text(const fs::path& path) {
  auto bytes = VTRY(read_file(path));
  if (!valid_utf8(bytes)) return fail(AppError(ErrorKind::io, "stream did not contain valid UTF-8"));
  return bytes;
}

Status write_file(const fs::path& path, std::string_view bytes) {
  Fd f(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (f.fd < 0) return fail(AppError::io_errno(errno));
  VCHECK(write_all(f.fd, bytes));
  if (::close(f.fd) != 0) {
    f.fd = -1;
    return fail(AppError::io_errno(errno));
  }
  f.fd = -1;
  return {};
}

Result<bool> overwrite_file(const fs::path& path, std::string_view bytes) {
  Fd f(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
  if (f.fd < 0 && errno == ENOENT) return false;
  if (f.fd < 0) return fail(AppError::io_errno(errno));
  // Room for a longer text is taken before the first byte changes, so a full
  // disk refuses the write instead of leaving new text over an old tail.
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) return fail(AppError::io_errno(errno));
  if (static_cast<std::uint64_t>(st.st_size) < bytes.size()) {
    const int rc = ::posix_fallocate(f.fd, 0, static_cast<off_t>(bytes.size()));
    if (rc != 0 && rc != EOPNOTSUPP && rc != EINVAL) return fail(AppError::io_errno(rc));
  }
  VCHECK(write_all(f.fd, bytes));
  if (::ftruncate(f.fd, static_cast<off_t>(bytes.size())) != 0) return fail(AppError::io_errno(errno));
  if (::close(f.fd) != 0) {
    f.fd = -1;
    return fail(AppError::io_errno(errno));
  }
  f.fd = -1;
  return true;
}

Status sync_path(const fs::path& path) {
  Fd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (f.fd < 0) return fail(AppError::io_errno(errno));
  if (::fsync(f.fd) != 0 && errno != EINVAL) return fail(AppError::io_errno(errno));
  return {};
}

namespace {

constexpr std::string_view kTempMark = ".vaskel-tmp-";
constexpr std::size_t kTempRandom = 16;  // hexadecimal digits
constexpr std::size_t kNameMax = 255;

std::string random_hex() {
  unsigned char bytes[kTempRandom / 2];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got < sizeof bytes) {
    // No kernel randomness: still unique within this machine, and still
    // created exclusively, so at worst a planted name makes the write fail.
    static std::atomic<std::uint64_t> counter{0};
    std::uint64_t x = static_cast<std::uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ULL ^
                      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                      (counter.fetch_add(1) << 48);
    std::memcpy(bytes, &x, sizeof bytes);
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

// ".<name>.vaskel-tmp-<pid>-<random>", or without the name when that would
// be too long for the file system. The writer's pid tells a later cleanup
// whether the writer may still finish the file.
fs::path temp_beside(const fs::path& target) {
  const std::string name = target.filename().native();
  const std::string owner = fmt::format("{}-", ::getpid());
  std::string temp;
  if (1 + name.size() + kTempMark.size() + owner.size() + kTempRandom <= kNameMax) temp = "." + name;
  temp += kTempMark;
  temp += owner;
  temp += random_hex();
  return target.parent_path() / temp;
}

// The writer's pid in a temporary file's name: 0 for a name without one (as
// versions before the pid was added made them), nullopt for a name that is
// no temporary file of ours.
std::optional<long> temp_owner(std::string_view name) {
  if (!name.starts_with('.')) return std::nullopt;
  const auto at = name.rfind(kTempMark);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view rest = name.substr(at + kTempMark.size());
  if (rest.size() < kTempRandom) return std::nullopt;
  const std::string_view random = rest.substr(rest.size() - kTempRandom);
  if (!std::all_of(random.begin(), random.end(),
                   [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
    return std::nullopt;
  std::string_view owner = rest.substr(0, rest.size() - kTempRandom);
  if (owner.empty()) return 0;
  if (!owner.ends_with('-')) return std::nullopt;
  owner.remove_suffix(1);
  if (owner.empty() || owner.size() > 10 || owner.front() == '0') return std::nullopt;
  long pid = 0;
  for (const char c : owner) {
    if (c < '0' || c > '9') return std::nullopt;
    pid = pid * 10 + (c - '0');
  }
  if (pid > INT_MAX) return std::nullopt;
  return pid;
}

fs::path folder_of(const fs::path& p) {
  fs::path dir = p.parent_path();
  return dir.empty() ? fs::path(".") : dir;
}

// One count orders the writes of deferred flushes and the flushes of whole
// file systems, across threads.
std::uint64_t moment() {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1);
}

// syncfs has reported the writes that failed since Linux 5.8; before, it
// said nothing of them.
bool syncfs_reports_errors() {
  static const bool yes = [] {
    struct utsname u {};
    int major = 0, minor = 0;
    if (::uname(&u) != 0 || std::sscanf(u.release, "%d.%d", &major, &minor) != 2) return false;
    return major > 5 || (major == 5 && minor >= 8);
  }();
  return yes;
}

// The page cache's bytes still to be written, from /proc/meminfo.
std::optional<std::uint64_t> dirty_bytes() {
  auto info = read_file("/proc/meminfo");
  if (!info) return std::nullopt;
  std::uint64_t total = 0;
  int found = 0;
  for (const std::string_view key : {"\nDirty:", "\nWriteback:"}) {
    const auto at = info->find(key);
    if (at == std::string::npos) continue;
    unsigned long long kb = 0;
    if (std::sscanf(info->c_str() + at + key.size(), "%llu", &kb) != 1) continue;
    total += static_cast<std::uint64_t>(kb) * 1024;
    ++found;
  }
  if (found != 2) return std::nullopt;
  return total;
}

}  // namespace

Result<fs::path> final_target(const fs::path& path) {
  fs::path p = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    std::error_code ec;
    const fs::path to = fs::read_symlink(p, ec);
    if (ec) return fail(AppError::io(ec));
    p = to.is_absolute() ? to : p.parent_path() / to;
  }
  return fail(AppError::io_errno(ELOOP));
}

PreparedReplace::PreparedReplace(PreparedReplace&& other) noexcept
    : temp_(std::exchange(other.temp_, {})),
      target_(std::move(other.target_)),
      fd_(std::exchange(other.fd_, -1)),
      replaced_fd_(std::exchange(other.replaced_fd_, -1)),
      device_(other.device_),
      begun_(other.begun_),
      written_(other.written_) {}

PreparedReplace& PreparedReplace::operator=(PreparedReplace&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    if (replaced_fd_ >= 0) ::close(replaced_fd_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_ = std::exchange(other.temp_, {});
    target_ = std::move(other.target_);
    fd_ = std::exchange(other.fd_, -1);
    replaced_fd_ = std::exchange(other.replaced_fd_, -1);
    device_ = other.device_;
    begun_ = other.begun_;
    written_ = other.written_;
  }
  return *this;
}

PreparedReplace::~PreparedReplace() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
  if (replaced_fd_ >= 0) ::close(replaced_fd_);
}

Status PreparedReplace::flush(const FileSystemFlush* whole) {
  if (fd_ < 0) return {};
  const int fd = std::exchange(fd_, -1);
  int err = whole && whole->covers(*this) ? 0 : ::fdatasync(fd) != 0 ? errno : 0;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0) return {};
  ::unlink(temp_.c_str());
  temp_.clear();
  return fail(AppError::io_errno(err));
}

Status PreparedReplace::commit(bool sync_folder, bool hold_replaced) {
  VCHECK(flush());
  if (temp_.empty()) return fail(AppError::io_errno(EINVAL));
  // Not holding it only costs the time it would save.
  const int replaced =
      hold_replaced && replaced_fd_ < 0 ? ::open(target_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC) : -1;
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    const int err = errno;
    if (replaced >= 0) ::close(replaced);
    return fail(AppError::io_errno(err));
  }
  if (replaced >= 0) replaced_fd_ = replaced;
  temp_.clear();
  if (sync_folder) VCHECK(sync_path(folder_of(target_)));
  return {};
}

Result<PreparedReplace> prepare_replace(const fs::path& path, std::string_view bytes, const ReplaceOptions& opts) {
  PreparedReplace out;
  out.target_ = opts.follow_link ? VTRY(final_target(path)) : path;

  // What the replaced file looks like, so the new one looks the same.
  struct stat old {};
  const int got = opts.follow_link ? ::stat(out.target_.c_str(), &old) : ::lstat(out.target_.c_str(), &old);
  const bool had = got == 0 && S_ISREG(old.st_mode);
  // A link is followed to a file, never to a device, a pipe or a folder: the
  // rename would put the new bytes where that was (root may replace
  // /dev/zero).
  if (got == 0 && !had && out.target_ != path)
    return fail(AppError(ErrorKind::io, fmt::format("{} leads to {}, which is not a regular file; it is not replaced",
                                                    path_text(path), path_text(out.target_))));
  // A rename needs only the folder's permission; a file the user made
  // read-only stays refused, as a write in place would be.
  if (had && ::faccessat(AT_FDCWD, out.target_.c_str(), W_OK, AT_EACCESS) != 0) return fail(AppError::io_errno(errno));

  out.begun_ = moment();
  Fd f(-1);
  for (int attempt = 0; f.fd < 0; ++attempt) {
    out.temp_ = temp_beside(out.target_);
    f.fd = ::open(out.temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (f.fd >= 0) break;
    const int err = errno;
    out.temp_.clear();
    if (err != EEXIST || attempt == 8) return fail(AppError::io_errno(err));
  }
  // The umask narrows the 0666 of a new file, as for any file we create; a
  // mode asked for, or the replaced file's, is taken exactly.
  const std::optional<unsigned> mode = opts.mode ? opts.mode
                                       : had     ? std::optional<unsigned>(old.st_mode & 07777)
                                                 : std::nullopt;
  if (had) {
    // Kept where the system lets us: the group we may set, the owner only
    // as root. A failure leaves the file ours, which is no reason to fail.
    if (old.st_gid != ::getegid()) (void)!::fchown(f.fd, static_cast<uid_t>(-1), old.st_gid);
    if (old.st_uid != ::geteuid()) (void)!::fchown(f.fd, old.st_uid, static_cast<gid_t>(-1));
  }
  if (mode && ::fchmod(f.fd, static_cast<mode_t>(*mode)) != 0) return fail(AppError::io_errno(errno));
  VCHECK(write_all(f.fd, bytes));
  if (opts.defer_flush) {
    // Writeback starts now and runs while the caller prepares the next
    // files; flush() waits for what is still in flight.
    (void)::sync_file_range(f.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    struct stat st {};
    if (::fstat(f.fd, &st) == 0) out.device_ = static_cast<std::uint64_t>(st.st_dev);
    out.written_ = moment();
    out.fd_ = std::exchange(f.fd, -1);
    return out;
  }
  if (::fdatasync(f.fd) != 0) return fail(AppError::io_errno(errno));
  const int fd = std::exchange(f.fd, -1);
  if (::close(fd) != 0) return fail(AppError::io_errno(errno));
  return out;
}

FileSystemFlush::FileSystemFlush(const fs::path& folder, std::uint64_t dirty_limit) : dirty_limit_(dirty_limit) {
  if (!syncfs_reports_errors()) return;
  Fd f(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (f.fd < 0) return;
  struct statfs sf {};
  struct stat st {};
  if (::fstatfs(f.fd, &sf) != 0 || ::fstat(f.fd, &st) != 0) return;
  // EXT4_SUPER_MAGIC is ext2's and ext3's too.
  const auto type = static_cast<std::uint32_t>(sf.f_type);
  if (type != EXT4_SUPER_MAGIC && type != XFS_SUPER_MAGIC && type != BTRFS_SUPER_MAGIC) return;
  // ext2, and ext4 without a journal, write the inode tables after the
  // disk's cache flush of a syncfs, so only the next one makes them safe;
  // which kind this is cannot be told from here, and a second syncfs costs
  // one more cache flush.
  twice_ = type == EXT4_SUPER_MAGIC;
  device_ = static_cast<std::uint64_t>(st.st_dev);
  fd_ = std::exchange(f.fd, -1);
  opened_ = moment();
}

FileSystemFlush::~FileSystemFlush() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileSystemFlush::flush() {
  flushed_ = 0;
  if (fd_ < 0) return false;
  const auto dirty = dirty_bytes();
  if (!dirty || *dirty > dirty_limit_) return false;
  const std::uint64_t at = moment();
  for (int n = twice_ ? 2 : 1; n > 0; --n)
    if (::syncfs(fd_) != 0) return false;
  flushed_ = at;
  return true;
}

bool FileSystemFlush::covers(const PreparedReplace& file) const {
  return flushed_ != 0 && file.device_ == device_ && file.begun_ > opened_ && file.written_ != 0 &&
         file.written_ < flushed_;
}

Status replace_file(const fs::path& path, std::string_view bytes, const ReplaceOptions& opts) {
  auto prepared = VTRY(prepare_replace(path, bytes, opts));
  return prepared.commit();
}

bool is_replace_temp(std::string_view name) { return temp_owner(name).has_value(); }

namespace {

// How long ago the process `pid` started, from /proc; none where that cannot
// be read.
std::optional<std::chrono::duration<double>> process_age(pid_t pid) {
  const auto first_line = [](const std::string& file) {
    std::string line;
    if (FILE* f = std::fopen(file.c_str(), "re")) {
      char buf[1024];
      if (std::fgets(buf, sizeof buf, f)) line = buf;
      std::fclose(f);
    }
    return line;
  };
  const std::string stat = first_line(fmt::format("/proc/{}/stat", pid));
  // The name in parentheses may hold spaces; the start time is the 20th
  // field after it.
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  unsigned long long start_ticks = 0;
  const char* p = stat.c_str() + close + 1;
  for (int spaces = 0; spaces < 20 && *p; ++p)
    if (*p == ' ') ++spaces;
  if (std::sscanf(p, "%llu", &start_ticks) != 1) return std::nullopt;
  double uptime = 0;
  if (std::sscanf(first_line("/proc/uptime").c_str(), "%lf", &uptime) != 1) return std::nullopt;
  const long ticks = ::sysconf(_SC_CLK_TCK);
  if (ticks <= 0) return std::nullopt;
  return std::chrono::duration<double>(uptime - static_cast<double>(start_ticks) / static_cast<double>(ticks));
}

}  // namespace

bool is_stale_replace_temp(std::string_view name, std::chrono::system_clock::duration age) {
  const auto owner = temp_owner(name);
  if (!owner || age < kStaleTempAge) return false;
  if (*owner == 0 || age >= kReusedPidAge) return true;
  // EPERM: a live process of another user.
  if (::kill(static_cast<pid_t>(*owner), 0) != 0) return errno == ESRCH;
  // A pid that came back as a process started after the file was last
  // written is not its writer (pids come round within minutes on a busy
  // machine).
  if (const auto started = process_age(static_cast<pid_t>(*owner))) return *started + std::chrono::seconds(2) < age;
  return false;
}

std::size_t remove_stale_replace_temps(const fs::path& folder, bool recursive) {
  const auto now = std::chrono::system_clock::now();
  std::size_t removed = 0;
  const auto consider = [&](const fs::directory_entry& e) {
    const fs::path& p = e.path();
    const std::string name = p.filename().native();
    if (!is_replace_temp(name)) return;
    // Only a regular file of that name is ours: never a link, a folder or
    // anything else that happens to be named so.
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    const auto modified =
        std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    if (!is_stale_replace_temp(name, now - modified)) return;
    if (::unlink(p.c_str()) == 0) ++removed;
  };
  std::error_code ec;
  const auto options = fs::directory_options::skip_permission_denied;
  if (recursive) {
    // Links to folders are not followed: nothing outside is ever removed.
    fs::recursive_directory_iterator it(folder, options, ec);
    for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) consider(*it);
  } else {
    fs::directory_iterator it(folder, options, ec);
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) consider(*it);
  }
  return removed;
}

Status create_exclusive(const fs::path& path, std::string_view bytes) {
  Fd f(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (f.fd < 0) return fail(AppError::io_errno(errno));
  VCHECK(write_all(f.fd, bytes));
  return {};
}

Status rename_noreplace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    int err = errno;
    if (err != EINVAL && err != ENOSYS) return fail(AppError::io_errno(err));
    // File systems without RENAME_NOREPLACE: a hard link refuses an existing
    // target the same way for files; folders fall back to a checked rename.
    if (::link(from.c_str(), to.c_str()) == 0) {
      ::unlink(from.c_str());
      return {};
    }
    if (errno == EEXIST) return fail(AppError::io_errno(EEXIST));
    if (exists_nofollow(to)) return fail(AppError::io_errno(EEXIST));
    if (::rename(from.c_str(), to.c_str()) != 0) return fail(AppError::io_errno(errno));
  }
  return {};
}

bool is_regular(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_dir(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists_nofollow(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when it is not valid.
std::size_t utf8_seq(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return 1;
  std::size_t n;
  unsigned min;
  std::uint32_t cp;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1F;
    min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0F;
    min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07;
    min = 0x10000;
  } else return 0;
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const auto d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (d & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

// Length of the maximal prefix of an invalid sequence, as the WHATWG/Unicode
// "maximal subpart" rule counts it, so each bad run becomes one U+FFFD.
std::size_t invalid_run(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  std::size_t n = 0;
  unsigned lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else return 1;
  std::size_t k = 1;
  for (; k < n && i + k < s.size(); ++k) {
    const auto d = static_cast<unsigned char>(s[i + k]);
    if (k == 1 ? (d < lo || d > hi) : ((d & 0xC0) != 0x80)) break;
  }
  return k;
}

}  // namespace

bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    // Fast path over ASCII runs, thirty-two bytes at a time, then eight.
    while (s.size() - i >= 32) {
      std::uint64_t x[4];
      std::memcpy(x, s.data() + i, 32);
      if ((x[0] | x[1] | x[2] | x[3]) & 0x8080808080808080ULL) break;
      i += 32;
    }
    while (s.size() - i >= 8) {
      std::uint64_t x;
      std::memcpy(&x, s.data() + i, 8);
      if (x & 0x8080808080808080ULL) break;
      i += 8;
    }
    while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
    if (i == s.size()) break;
    std::size_t n = utf8_seq(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string lossy_utf8(std::string_view s) {
  if (valid_utf8(s)) return std::string(s);
  std::string out;
  out.reserve(s.size() + 8);
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t n = utf8_seq(s, i);
    if (n > 0) {
      out.append(s.substr(i, n));
      i += n;
    } else {
      out.append("\xEF\xBF\xBD");
      i += invalid_run(s, i);
    }
  }
  return out;
}

std::string path_text(const fs::path& p) { return lossy_utf8(p.native()); }

}  // namespace vaskel::fileio
