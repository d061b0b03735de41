#include "platform/fs_watcher.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <utility>

namespace vaskel::platform {

namespace fs = std::filesystem;

namespace {
constexpr std::uint32_t kMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
                                IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
}

struct FsWatcher::Impl {
  int inotify = -1;
  int wake = -1;
  fs::path root;
  Handler handler;
  std::unordered_map<int, fs::path> dirs;  // watch descriptor -> folder
  std::set<std::pair<dev_t, ino_t>> seen;
  std::thread thread;

  ~Impl() {
    if (wake >= 0) {
      std::uint64_t one = 1;
      (void)!::write(wake, &one, sizeof one);
    }
    if (thread.joinable()) thread.join();
    if (inotify >= 0) ::close(inotify);
    if (wake >= 0) ::close(wake);
  }

  // Watches a folder and everything below it; links to folders below it are
  // not followed, so a link cycle cannot make this loop. The folder itself
  // may be reached through a link (`follow`): a vault kept elsewhere and
  // linked into place is watched all the same.
  void add_tree(const fs::path& dir, bool follow = false) {
    struct stat st {};
    if ((follow ? ::stat(dir.c_str(), &st) : ::lstat(dir.c_str(), &st)) != 0 || !S_ISDIR(st.st_mode)) return;
    int wd = ::inotify_add_watch(inotify, dir.c_str(), kMask | (follow ? 0 : IN_DONT_FOLLOW));
    if (wd < 0) return;
    dirs[wd] = dir;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    while (dirent* e = ::readdir(d)) {
      std::string_view name(e->d_name);
      if (name == "." || name == "..") continue;
      if (e->d_type == DT_DIR || e->d_type == DT_UNKNOWN) add_tree(dir / e->d_name);
    }
    ::closedir(d);
  }

  void run() {
    alignas(inotify_event) char buf[64 * 1024];
    for (;;) {
      pollfd fds[2] = {{inotify, POLLIN, 0}, {wake, POLLIN, 0}};
      int n = ::poll(fds, 2, -1);
      if (n < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents) return;
      if (!(fds[0].revents & POLLIN)) continue;
      ssize_t len = ::read(inotify, buf, sizeof buf);
      if (len <= 0) {
        if (len < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return;
      }
      std::vector<fs::path> paths;
      bool overflowed = false;
      for (char* p = buf; p < buf + len;) {
        auto* ev = reinterpret_cast<inotify_event*>(p);
        p += sizeof(inotify_event) + ev->len;
        if (ev->mask & IN_Q_OVERFLOW) {
          overflowed = true;
          continue;
        }
        auto it = dirs.find(ev->wd);
        if (it == dirs.end()) continue;
        fs::path path = ev->len ? it->second / ev->name : it->second;
        if ((ev->mask & IN_ISDIR) && (ev->mask & (IN_CREATE | IN_MOVED_TO))) add_tree(path);
        if (ev->mask & IN_IGNORED) dirs.erase(it);
        paths.push_back(std::move(path));
      }
      if (overflowed) {
        // The kernel dropped events: folders made meanwhile have no watch
        // yet, and what changed is unknown. Watch everything again and name
        // every watched folder, so that the change is not swallowed.
        add_tree(root, true);
        for (const auto& [wd, dir] : dirs) paths.push_back(dir);
      }
      if (!paths.empty()) handler(std::move(paths));
    }
  }
};

FsWatcher::FsWatcher(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
FsWatcher::~FsWatcher() = default;

Result<std::unique_ptr<FsWatcher>> FsWatcher::start(const fs::path& root, Handler handler) {
  auto impl = std::make_unique<Impl>();
  impl->root = root;
  impl->handler = std::move(handler);
  impl->inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (impl->inotify < 0) return fail(AppError::io_errno(errno));
  impl->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (impl->wake < 0) return fail(AppError::io_errno(errno));
  impl->add_tree(root, true);
  if (impl->dirs.empty()) return fail(AppError::io_errno(ENOENT));
  Impl* raw = impl.get();
  impl->thread = std::thread([raw] { raw->run(); });
  return std::unique_ptr<FsWatcher>(new FsWatcher(std::move(impl)));
}

}  // namespace vaskel::platform
