#include "vault/note_scan.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/fileio.hpp"

namespace vaskel::note_scan {

std::vector<Note> list(const fs::path& vault, std::string_view under) {
  std::vector<Note> out;
  vault::WalkOptions opts;
  opts.under = under;
  vault::walk_note_paths_until(
      vault,
      [&](const std::string& p, const std::string& rel) {
        out.push_back(Note{p, rel, out.size()});
        return true;
      },
      opts);
  return out;
}

std::string text_or_empty(const fs::path& path) {
  auto text = fileio::read_text(path);
  return text ? std::move(*text) : std::string();
}

namespace {

// A buffer that grew past this for one large note is let go afterwards, so
// that note does not pin its size in every worker for the process's life.
constexpr std::size_t kKeep = std::size_t{1} << 20;

struct ThreadBuffer {
  std::string text;
  bool busy = false;
};

thread_local ThreadBuffer t_buffer;

// As fileio::read_file of `path` (below the folder `dir_fd`, or AT_FDCWD),
// into `out` with its room reused; false when the file cannot be read.
bool read_into(int dir_fd, const char* path, std::string& out) {
  out.clear();
  const int fd = ::openat(dir_fd, path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  // Sized for the whole file plus one byte, so the end shows in one pass.
  const std::size_t size = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
  std::size_t cap = size > 0 ? size + 1 : 4096;
  std::size_t len = 0;
  for (bool eof = false; ok && !eof; cap *= 2) {
    out.resize_and_overwrite(cap, [&](char* p, std::size_t n) {
      while (len < n) {
        const ssize_t r = ::read(fd, p + len, n - len);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
          ok = r == 0;
          eof = true;
          break;
        }
        len += static_cast<std::size_t>(r);
        // A short read that brought the file's whole size is its end: the
        // read that would return 0 is a syscall per note saved. A file
        // that grew since the fstat is read as it was then.
        if (len == size && len < n) {
          eof = true;
          break;
        }
      }
      return len;
    });
  }
  ::close(fd);
  if (!ok) out.clear();
  return ok;
}

}  // namespace

ReusedText::ReusedText(const fs::path& path) : ReusedText(path.native()) {}

ReusedText::ReusedText(const std::string& path, bool check_utf8) : ReusedText(AT_FDCWD, path.c_str(), check_utf8) {}

ReusedText::ReusedText(const Note& note, bool check_utf8)
    : ReusedText(note.start_fd >= 0 ? note.start_fd : AT_FDCWD, note.path.c_str() + note.below_start, check_utf8) {}

ReusedText::ReusedText(int dir_fd, const char* path, bool check_utf8) {
  if (t_buffer.busy) {
    buf_ = &own_;
  } else {
    t_buffer.busy = true;
    buf_ = &t_buffer.text;
  }
  read_ = read_into(dir_fd, path, *buf_);
  if (read_ && (!check_utf8 || fileio::valid_utf8(*buf_))) text_ = *buf_;
}

ReusedText::~ReusedText() {
  if (buf_ != &t_buffer.text) return;
  if (t_buffer.text.capacity() > kKeep) std::string().swap(t_buffer.text);
  t_buffer.busy = false;
}

namespace detail {

StartFolder::StartFolder(const fs::path& vault, std::string_view under) {
  auto start = vault::resolve_rel(vault, under);
  if (!start) return;
  // The walk's own spelling of the folder, which begins every note's path.
  path_ = start->native();
  while (path_.size() > 1 && path_.back() == '/') path_.pop_back();
  fd_ = ::open(path_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

StartFolder::~StartFolder() {
  if (fd_ >= 0) ::close(fd_);
}

Note StartFolder::note(const std::string& path, const std::string& rel, std::size_t index) const {
  Note n{path, rel, index};
  const std::size_t at = path_.size() + 1;
  if (fd_ >= 0 && path.size() > at && at <= UINT32_MAX && path[at - 1] == '/' && path.starts_with(path_)) {
    n.start_fd = fd_;
    n.below_start = static_cast<std::uint32_t>(at);
  }
  return n;
}

}  // namespace detail

std::string_view title_of(std::string_view rel) {
  const auto slash = rel.rfind('/');
  std::string_view name = slash == std::string_view::npos ? rel : rel.substr(slash + 1);
  // As a file stem: a leading dot belongs to the name, not an extension.
  const auto dot = name.rfind('.');
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  return name;
}

}  // namespace vaskel::note_scan
