// Finding the images of the store that nothing refers to any more. Every
// listing reads the notes, history snapshots and templates afresh; the
// Trash step lists again rather than trust what the dialog showed.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <functional>
#include <set>
#include <system_error>

#include "base/fileio.hpp"
#include "base/paths.hpp"
#include "base/utf8.hpp"
#include "links/backlinks.hpp"
#include "media/image_store.hpp"
#include "platform/trash.hpp"

namespace vaskel::image_store {

namespace {

// Where a referenced name ends: C0 and C1 controls, blank, quotes and the
// characters that end a path inside a link or URL.
bool ends_name(char32_t c) {
  if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return true;
  switch (c) {
    case ' ':
    case '"':
    case '\'':
    case '#':
    case '&':
    case ')':
    case '<':
    case '>':
    case '?':
    case ']': return true;
    default: return false;
  }
}

struct FolderId {
  dev_t dev;
  ino_t ino;
  auto operator<=>(const FolderId&) const = default;
};

using FileVisitor = std::function<Status(const fs::path& path, const std::string& name)>;

// Depth-first over a folder tree, visiting regular files only. Folder links
// are followed when they stay inside one of `bounds` (the vault, the walk's
// own start) and do not lead back to a folder on the current path.
class Walk {
 public:
  Walk(const fs::path& vault, const fs::path& start, FileVisitor visit) : visit_(std::move(visit)) {
    std::error_code ec;
    for (const auto& b : {vault, start}) {
      auto c = fs::canonical(b, ec);
      if (!ec) bounds_.push_back(c);
    }
  }

  Status run(const fs::path& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    const FolderId id{st.st_dev, st.st_ino};
    if (!ancestors_.insert(id).second) return {};
    Status r = list(folder);
    ancestors_.erase(id);
    return r;
  }

 private:
  Status list(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // A folder that cannot be listed, a missing one included, adds nothing.
    if (ec) return {};
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      const fs::path path = it->path();
      const std::string name = fileio::path_text(path.filename());
      if (name.starts_with(".")) continue;
      std::error_code sec;
      const auto status = fs::status(path, sec);
      if (sec) continue;
      if (status.type() == fs::file_type::directory) {
        if (it->is_symlink(sec) && !inside_bounds(path)) continue;
        VCHECK(run(path));
      } else if (status.type() == fs::file_type::regular) {
        VCHECK(visit_(path, name));
      }
    }
    return {};
  }

  bool inside_bounds(const fs::path& link) const {
    std::error_code ec;
    const fs::path target = fs::canonical(link, ec);
    if (ec) return false;
    return std::ranges::any_of(bounds_, [&](const fs::path& b) { return paths::is_within(b, target); });
  }

  FileVisitor visit_;
  std::vector<fs::path> bounds_;
  std::set<FolderId> ancestors_;
};

Status collect_text(const fs::path& path, NameSet& names) {
  const std::string text = VTRY(fileio::read_text(path));
  collect_asset_names(text, names);
  return {};
}

// A snapshot's name: a signed 64-bit decimal number, "+" allowed.
bool snapshot_name(std::string_view name) {
  if (!name.empty() && name.front() == '+') {
    name.remove_prefix(1);
    if (name.starts_with("-")) return false;
  }
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), v);
  return !name.empty() && ec == std::errc() && end == name.data() + name.size();
}

// Creation time when the file system keeps one, else modification time.
std::optional<std::int64_t> file_time_ms(const fs::path& path) {
  struct statx sx {};
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &sx) != 0) return std::nullopt;
  const auto& t = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_mtime;
  return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

// A file of the store whose real path is still in it: a link to a file
// elsewhere is not the store's to offer or to throw away.
bool in_store(const fs::path& store_real, const fs::path& path) {
  std::error_code ec;
  const fs::path real = fs::canonical(path, ec);
  return !ec && real.parent_path() == store_real;
}

}  // namespace

void collect_asset_names(std::string_view text, NameSet& names) {
  constexpr std::string_view kMarker = "assets/";
  for (std::size_t at = text.find(kMarker); at != std::string_view::npos; at = text.find(kMarker, at)) {
    at += kMarker.size();
    std::size_t end = at;
    while (end < text.size()) {
      std::size_t next = end;
      if (ends_name(utf8::next(text, next))) break;
      end = next;
    }
    // Decoded as link targets are, "%+A" included.
    std::string name = backlinks::percent_decode(text.substr(at, end - at));
    if (name.find('.') != std::string::npos && name.find_first_of("/\\") == std::string::npos)
      names.insert(std::move(name));
  }
}

Status collect_references(const fs::path& vault, const fs::path& folder, NameSet& names) {
  Walk walk(vault, folder, [&](const fs::path& path, const std::string&) -> Status {
    if (path.extension() != ".md") return {};
    return collect_text(path, names);
  });
  return walk.run(folder);
}

Status collect_history_references(const fs::path& vault, const fs::path& folder, NameSet& names) {
  Walk walk(vault, folder, [&](const fs::path& path, const std::string& name) -> Status {
    if (name.ends_with(".keep") || !snapshot_name(name)) return {};
    return collect_text(path, names);
  });
  return walk.run(folder);
}

Result<std::vector<UnusedAsset>> unreferenced_assets_before(const fs::path& vault,
                                                            std::chrono::system_clock::time_point now) {
  const fs::path store = VTRY(store_dir(vault));
  NameSet referenced;
  VCHECK(collect_references(vault, vault / "notes", referenced));
  VCHECK(collect_history_references(vault, vault / ".vaskel" / "history", referenced));
  VCHECK(collect_references(vault, vault / ".vaskel" / "templates", referenced));

  const std::int64_t now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  std::vector<UnusedAsset> out;
  std::error_code ec;
  const fs::path store_real = fs::canonical(store, ec);
  if (ec) return out;
  fs::directory_iterator it(store_real, ec);
  if (ec) return out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path path = it->path();
    std::error_code sec;
    if (!fs::is_regular_file(path, sec) || !in_store(store_real, path)) continue;
    std::string name = fileio::path_text(path.filename());
    if (name.starts_with(".") || referenced.contains(name)) continue;
    const auto size = fs::file_size(path, sec);
    if (sec) continue;
    const auto t = file_time_ms(path);
    if (!t) continue;
    // A time in the future does not make a file young.
    if (*t <= now_ms && now_ms - *t < kMinUnusedAgeMs) continue;
    out.push_back({std::move(name), static_cast<std::uint64_t>(size)});
  }
  std::ranges::stable_sort(out, std::greater<>{}, &UnusedAsset::size);
  return out;
}

Result<std::uint64_t> trash_assets(const fs::path& vault, const std::vector<std::string>& names,
                                   std::chrono::system_clock::time_point now) {
  const auto unused = VTRY(unreferenced_assets_before(vault, now));
  NameSet allowed;
  for (const auto& a : unused) allowed.insert(a.name);
  std::uint64_t moved = 0;
  if (allowed.empty()) return moved;
  const fs::path store = VTRY(store_dir(vault));
  std::error_code ec;
  const fs::path store_real = fs::canonical(store, ec);
  if (ec) return moved;
  for (const auto& name : names) {
    if (!allowed.contains(name) || name.starts_with(".") || name.find_first_of("/\\") != std::string::npos) continue;
    const fs::path path = store_real / name;
    if (!fileio::is_regular(path) || !in_store(store_real, path)) continue;
    if (platform::trash(path)) ++moved;
  }
  return moved;
}

}  // namespace vaskel::image_store
