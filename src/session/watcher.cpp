#include "session/watcher.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/fileio.hpp"
#include "base/paths.hpp"
#include "platform/fs_watcher.hpp"

namespace vaskel::watcher {

namespace fs = std::filesystem;

namespace {

std::atomic<std::uint64_t> g_generation{0};
std::atomic<int> g_running{0};

bool same_path(const fs::path& a, const fs::path& b) {
  return paths::normalize_components(a.string()) == paths::normalize_components(b.string());
}

// Component-wise prefix: the folder itself counts, a sibling like notes2 not.
bool inside(const fs::path& p, const fs::path& dir) {
  auto pi = p.begin();
  for (auto di = dir.begin(); di != dir.end(); ++di) {
    if (di->empty()) continue;  // trailing separator
    while (pi != p.end() && pi->empty()) ++pi;
    if (pi == p.end() || *pi != *di) return false;
    ++pi;
  }
  return true;
}

class Channel {
 public:
  void send(std::vector<fs::path> paths) {
    {
      std::lock_guard lock(mu_);
      queue_.push_back(std::move(paths));
    }
    cv_.notify_one();
  }
  // Makes a waiting receive return at once, with none.
  void wake() {
    {
      std::lock_guard lock(mu_);
      woken_ = true;
    }
    cv_.notify_one();
  }
  // None on time-out or wake.
  std::optional<std::vector<fs::path>> receive(std::chrono::milliseconds wait) {
    std::unique_lock lock(mu_);
    if (!cv_.wait_for(lock, wait, [&] { return !queue_.empty() || woken_; }) || queue_.empty()) return std::nullopt;
    auto v = std::move(queue_.front());
    queue_.pop_front();
    return v;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::vector<fs::path>> queue_;
  bool woken_ = false;
};

// The channels of running watchers, so stop_all can wake them. Never
// destroyed: a detached watcher may still leave it during exit.
struct Channels {
  std::mutex mu;
  std::vector<std::shared_ptr<Channel>> list;
};
Channels& channels() {
  static auto* c = new Channels();
  return *c;
}

struct Registered {
  explicit Registered(std::shared_ptr<Channel> c) : channel(std::move(c)) {
    std::lock_guard lock(channels().mu);
    channels().list.push_back(channel);
  }
  ~Registered() {
    std::lock_guard lock(channels().mu);
    std::erase(channels().list, channel);
  }
  std::shared_ptr<Channel> channel;
};

void watch(const AppState& state, const SelfWrites* self_writes, platform::Events& events, fs::path root,
           std::uint64_t generation) {
  auto active = [&] { return g_generation.load() == generation && is_active(state, root); };
  auto channel = std::make_shared<Channel>();
  const Registered registered(channel);
  const fs::path notes = root / "notes";
  const fs::path notes_key = key(notes);
  auto forward = [channel](std::vector<fs::path> paths) { channel->send(std::move(paths)); };
  auto fsw = platform::FsWatcher::start(root, forward);
  if (!fsw) return;
  // The walk below the root follows no links, so a notes folder that is a
  // link to one kept elsewhere gets a watch of its own.
  std::unique_ptr<platform::FsWatcher> notes_fsw;
  std::error_code ec;
  if (fs::is_symlink(notes, ec) && fileio::is_dir(notes))
    if (auto w = platform::FsWatcher::start(notes, forward)) notes_fsw = std::move(*w);
  for (;;) {
    auto first = channel->receive(std::chrono::seconds(1));
    if (!first) {
      if (!active()) return;
      continue;
    }
    std::vector<fs::path> batch = std::move(*first);
    while (auto more = channel->receive(std::chrono::milliseconds(400)))
      batch.insert(batch.end(), more->begin(), more->end());
    if (!active()) return;
    for (const auto& p : batch) {
      // Our own writes pass through a temporary file beside the note; what
      // counts is the note it becomes, stamped when it lands.
      if (fileio::is_replace_temp(p.filename().native())) continue;
      const fs::path k = key(p);
      const bool relevant = inside(p, notes) || inside(p, notes_key) || inside(k, notes) || inside(k, notes_key);
      if (!relevant) continue;
      if (self_writes && self_writes->is_self_write(p)) continue;
      events.emit("vaskel-vault-changed", nullptr, std::nullopt);
      break;
    }
  }
}

}  // namespace

bool is_active(const AppState& state, const fs::path& root) {
  auto open = state.root();
  return open && same_path(*open, root);
}

void spawn(const AppState& state, const SelfWrites* self_writes, platform::Events& events, const fs::path& root) {
  const auto generation = ++g_generation;
  ++g_running;
  std::thread([&state, self_writes, &events, root, generation] {
    watch(state, self_writes, events, root, generation);
    --g_running;
  }).detach();
}

void stop_all() {
  ++g_generation;
  {
    std::lock_guard lock(channels().mu);
    for (const auto& c : channels().list) c->wake();
  }
  while (g_running.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

int running() { return g_running.load(); }

}  // namespace vaskel::watcher
