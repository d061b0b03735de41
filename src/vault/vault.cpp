#include "vault/vault.hpp"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/fileio.hpp"
#include "base/json_text.hpp"
#include "base/thread_pool.hpp"
#include "base/util.hpp"

namespace vaskel::vault {

namespace {

// An owned directory descriptor.
struct DirFd {
  int fd = -1;
  explicit DirFd(int f) : fd(f) {}
  DirFd(DirFd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
  DirFd(const DirFd&) = delete;
  DirFd& operator=(const DirFd&) = delete;
  ~DirFd() {
    if (fd >= 0) ::close(fd);
  }
};

// One folder's entries. Names live in one buffer, NUL-terminated, so a
// folder of thousands of notes costs a couple of allocations, not one each.
struct Listing {
  struct Entry {
    std::uint32_t off;
    std::uint32_t len;
    unsigned char type;
  };
  std::string names;
  std::vector<Entry> entries;

  std::string_view name(const Entry& e) const { return {names.data() + e.off, e.len}; }
  const char* cname(const Entry& e) const { return names.data() + e.off; }
};

// The entries of an open folder whose names do not begin with "." (the walks
// never take those, and "." and ".." go with them), sorted by name bytes
// unless `sorted` is false; 0 or the errno of the failure (what was listed
// before it stays listed).
// Reads the descriptor's entries straight from the kernel: no DIR stream, so
// no duplicate descriptor and no extra system calls per folder.
int list_dir(int dfd, Listing& out, bool sorted = true) {
  // Off the stack: the walks recurse once per folder level.
  alignas(dirent64) static thread_local char buf[32768];
  int err = 0;
  for (;;) {
    const ssize_t n = ::getdents64(dfd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    if (n == 0) break;
    for (ssize_t off = 0; off < n;) {
      const auto* e = reinterpret_cast<const dirent64*>(buf + off);
      off += e->d_reclen;
      if (e->d_name[0] == '.') continue;
      const std::size_t len = std::char_traits<char>::length(e->d_name);
      out.entries.push_back({static_cast<std::uint32_t>(out.names.size()), static_cast<std::uint32_t>(len), e->d_type});
      out.names.append(e->d_name, len + 1);
    }
  }
  if (sorted)
    std::sort(out.entries.begin(), out.entries.end(),
              [&](const Listing::Entry& a, const Listing::Entry& b) { return out.name(a) < out.name(b); });
  return err;
}

using DevIno = std::pair<dev_t, ino_t>;

bool is_ancestor(const std::vector<DevIno>& path, const struct stat& st) {
  return std::find(path.begin(), path.end(), DevIno{st.st_dev, st.st_ino}) != path.end();
}

using util::ascii_lower;

bool has_md_ext(std::string_view name, bool any_case) {
  if (name.size() <= 3) return false;
  std::string_view ext = name.substr(name.size() - 3);
  if (ext == ".md") return true;
  if (!any_case) return false;
  return ext[0] == '.' && (ext[1] == 'm' || ext[1] == 'M') && (ext[2] == 'd' || ext[2] == 'D');
}

std::int64_t mtime_ms(const struct stat& st) {
  if (st.st_mtim.tv_sec < 0) return 0;
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

// Components without "." and empty ones, as paths are compared component-wise.
std::vector<std::string> components(const fs::path& p) {
  std::vector<std::string> out;
  for (const auto& c : p) {
    const std::string& s = c.native();
    if (s.empty() || s == ".") continue;
    out.push_back(s);
  }
  return out;
}

void append_rel(std::string& rel, std::string_view name) {
  if (!rel.empty()) rel.push_back('/');
  if (fileio::valid_utf8(name)) rel.append(name);
  else rel.append(fileio::lossy_utf8(name));
}

struct Walker {
  const NotePathVisitor& visit;
  bool any_case;
  std::vector<DevIno> ancestors;

  // Returns false when the visitor asked to stop.
  bool walk(int dfd, std::string& path, std::string& rel) {
    // A folder that fails midway still offers what it listed.
    Listing ls;
    (void)list_dir(dfd, ls);
    for (const auto& e : ls.entries) {
      const std::string_view name = ls.name(e);
      bool dir = e.type == DT_DIR;
      if (e.type == DT_LNK || e.type == DT_UNKNOWN) {
        struct stat st {};
        dir = ::fstatat(dfd, ls.cname(e), &st, 0) == 0 && S_ISDIR(st.st_mode);
      }
      if (!dir && !has_md_ext(name, any_case)) continue;
      const std::size_t plen = path.size(), rlen = rel.size();
      path.push_back('/');
      path.append(name);
      append_rel(rel, name);
      bool go_on = true;
      if (dir) {
        DirFd sub(::openat(dfd, ls.cname(e), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat st {};
        if (sub.fd >= 0 && ::fstat(sub.fd, &st) == 0 && !is_ancestor(ancestors, st)) {
          ancestors.push_back({st.st_dev, st.st_ino});
          go_on = walk(sub.fd, path, rel);
          ancestors.pop_back();
        }
      } else {
        go_on = visit(path, rel);
      }
      path.resize(plen);
      rel.resize(rlen);
      if (!go_on) return false;
    }
    return true;
  }
};

struct Scanner {
  std::vector<DevIno> ancestors;

  Result<std::vector<TreeNode>> scan(int dfd, std::string& path, std::string& rel) {
    Listing ls;
    if (int err = list_dir(dfd, ls); err != 0) return fail(AppError::io_errno(err));

    // Sort keys: the lower-cased name, kept only when the name is not plain
    // ASCII; ASCII names are lower-cased on the fly while comparing.
    struct Keyed {
      std::string key;
      TreeNode node;
      std::string_view view() const { return key.empty() ? std::string_view(node.name) : std::string_view(key); }
    };
    std::vector<Keyed> folders, notes;
    notes.reserve(ls.entries.size());
    auto keyed = [](TreeNode n) {
      const bool ascii =
          std::all_of(n.name.begin(), n.name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
      std::string key = ascii ? std::string() : util::lower(n.name);
      return Keyed{std::move(key), std::move(n)};
    };
    for (const auto& e : ls.entries) {
      const std::string_view name = ls.name(e);
      // A plain file that is no note needs no metadata.
      const bool known_type = e.type != DT_DIR && e.type != DT_LNK && e.type != DT_UNKNOWN;
      if (known_type && !has_md_ext(name, false)) continue;
      struct stat st {};
      const bool have = ::fstatat(dfd, ls.cname(e), &st, 0) == 0;
      const bool dir = have && S_ISDIR(st.st_mode);
      if (!dir && !has_md_ext(name, false)) continue;

      const std::size_t plen = path.size(), rlen = rel.size();
      path.push_back('/');
      path.append(name);
      append_rel(rel, name);
      if (dir) {
        DirFd sub(::openat(dfd, ls.cname(e), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (sub.fd < 0) return fail(AppError::io_errno(errno));
        struct stat self {};
        if (::fstat(sub.fd, &self) != 0) return fail(AppError::io_errno(errno));
        if (!is_ancestor(ancestors, self)) {
          ancestors.push_back({self.st_dev, self.st_ino});
          auto children = scan(sub.fd, path, rel);
          ancestors.pop_back();
          if (!children) return fail(std::move(children).error());
          folders.push_back(
              keyed({fileio::lossy_utf8(name), rel, NodeKind::folder, std::move(*children), mtime_ms(st)}));
        }
      } else {
        notes.push_back(keyed({fileio::lossy_utf8(name.substr(0, name.size() - 3)), rel, NodeKind::note, std::nullopt,
                               have ? mtime_ms(st) : 0}));
      }
      path.resize(plen);
      rel.resize(rlen);
    }
    auto by_key = [](const Keyed& a, const Keyed& b) {
      const std::string_view x = a.view(), y = b.view();
      return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), [](char p, char q) {
        return static_cast<unsigned char>(ascii_lower(p)) < static_cast<unsigned char>(ascii_lower(q));
      });
    };
    std::stable_sort(folders.begin(), folders.end(), by_key);
    std::stable_sort(notes.begin(), notes.end(), by_key);
    std::vector<TreeNode> out;
    out.reserve(folders.size() + notes.size());
    for (auto& k : folders) out.push_back(std::move(k.node));
    for (auto& k : notes) out.push_back(std::move(k.node));
    return out;
  }
};

// The tree written as JSON text: the bytes of to_json(scan_tree()) without a
// node or a document built in between. Folders are read on the pool, each
// into its own text (its notes' objects, its subfolders' heads), and the
// pieces are then joined in walk order; a failure anywhere is the one the
// same walk done in one pass would have met first.
struct TreeFolder {
  struct Sub {
    std::string head;  // the folder's object up to its children
    std::int64_t modified_ms = 0;
    Status opened;      // the folder could not be opened
    bool loop = false;  // one of its own ancestors: left out
    std::unique_ptr<TreeFolder> folder;
  };
  Status listed;      // the folder could not be listed
  std::string notes;  // its notes' objects, comma-separated
  std::vector<Sub> subs;
};

// The folders from a walked folder up to the notes folder, each the frame
// of its reader, which waits for its subfolders.
struct Ancestors {
  DevIno id;
  const Ancestors* up;
  bool has(const struct stat& st) const {
    for (const Ancestors* a = this; a; a = a->up)
      if (a->id == DevIno{st.st_dev, st.st_ino}) return true;
    return false;
  }
};

struct TreeReader {
  ThreadPool& pool;

  struct Item {
    std::uint32_t entry;             // index into the listing
    std::uint32_t key_off, key_len;  // the sort key, in the folder's key buffer
    bool dir;
    std::int64_t modified_ms;
  };

  // Above this many entries a folder's metadata is read on the pool too: a
  // folder of thousands of notes would otherwise be read by one thread
  // while the others wait at the end of the walk.
  static constexpr std::size_t kSplitAt = 1024;
  static constexpr std::size_t kGrain = 256;

  // Reads the open folder `dfd` (at `rel`) into `out`, its subfolders on the
  // pool; returns when the whole subtree is read.
  void read(int dfd, const std::string& rel, const Ancestors& self, TreeFolder& out) {
    Listing ls;
    // Unsorted: the one sort below puts ties in byte order itself.
    if (int err = list_dir(dfd, ls, false); err != 0) {
      out.listed = fail(AppError::io_errno(err));
      return;
    }
    std::vector<Item> items;
    items.reserve(ls.entries.size());
    for (std::uint32_t i = 0; i < ls.entries.size(); ++i) {
      const auto& e = ls.entries[i];
      // A plain file that is no note needs no metadata.
      const bool known_type = e.type != DT_DIR && e.type != DT_LNK && e.type != DT_UNKNOWN;
      if (known_type && !has_md_ext(ls.name(e), false)) continue;
      items.push_back({i, 0, 0, false, 0});
    }
    auto stat_one = [&](std::size_t k) {
      Item& it = items[k];
      struct stat st {};
      const bool have = ::fstatat(dfd, ls.cname(ls.entries[it.entry]), &st, 0) == 0;
      it.dir = have && S_ISDIR(st.st_mode);
      it.modified_ms = have ? mtime_ms(st) : 0;
    };
    if (items.size() > kSplitAt) pool.parallel_for(items.size(), stat_one, kGrain);
    else
      for (std::size_t k = 0; k < items.size(); ++k) stat_one(k);

    // The order of scan_tree: lower-cased names, ties in byte order. The
    // keys are lower-cased once into one buffer, so comparing is memcmp.
    std::string keys;
    keys.reserve(ls.names.size());
    std::vector<Item> folders, notes;
    notes.reserve(items.size());
    for (Item& it : items) {
      const std::string_view name = ls.name(ls.entries[it.entry]);
      if (!it.dir && !has_md_ext(name, false)) continue;
      const std::string_view shown = it.dir ? name : name.substr(0, name.size() - 3);
      it.key_off = static_cast<std::uint32_t>(keys.size());
      if (std::all_of(shown.begin(), shown.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        keys.append(shown);
      else keys.append(util::lower(fileio::lossy_utf8(shown)));
      for (std::size_t j = it.key_off; j < keys.size(); ++j) keys[j] = ascii_lower(keys[j]);
      it.key_len = static_cast<std::uint32_t>(keys.size() - it.key_off);
      (it.dir ? folders : notes).push_back(it);
    }
    auto before = [&](const Item& a, const Item& b) {
      const std::string_view x(keys.data() + a.key_off, a.key_len), y(keys.data() + b.key_off, b.key_len);
      if (const int c = x.compare(y); c != 0) return c < 0;
      return ls.name(ls.entries[a.entry]) < ls.name(ls.entries[b.entry]);
    };
    std::sort(folders.begin(), folders.end(), before);
    std::sort(notes.begin(), notes.end(), before);

    // Each subfolder opens itself from this folder's descriptor, which stays
    // open until they are all read: no descriptor waits in the queue.
    out.subs.resize(folders.size());
    TaskGroup group(pool);
    for (std::size_t k = 0; k < folders.size(); ++k) {
      const auto& e = ls.entries[folders[k].entry];
      TreeFolder::Sub& sub = out.subs[k];
      sub.modified_ms = folders[k].modified_ms;
      std::string sub_rel = rel;
      append_rel(sub_rel, ls.name(e));
      sub.head = "{\"name\":";
      json_text::append_string(sub.head, fileio::lossy_utf8(ls.name(e)));
      sub.head += ",\"rel\":";
      json_text::append_string(sub.head, sub_rel);
      sub.head += ",\"kind\":\"folder\",\"children\":";
      group.run([this, dfd, name = ls.cname(e), sub_rel = std::move(sub_rel), &self, &sub] {
        DirFd fd(::openat(dfd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat st {};
        if (fd.fd < 0 || ::fstat(fd.fd, &st) != 0) {
          sub.opened = fail(AppError::io_errno(errno));
          return;
        }
        if (self.has(st)) {
          sub.loop = true;
          return;
        }
        const Ancestors below{{st.st_dev, st.st_ino}, &self};
        sub.folder = std::make_unique<TreeFolder>();
        read(fd.fd, sub_rel, below, *sub.folder);
      });
    }

    // Written while the subfolders are read. Every note's rel begins with
    // this folder's: escaped once, not per note.
    std::string rel_prefix;
    json_text::append_string(rel_prefix, rel);
    rel_prefix.pop_back();  // the closing quote
    if (!rel.empty()) rel_prefix.push_back('/');
    std::string path = rel;
    bool first = true;
    for (const Item& it : notes) {
      const std::string_view name = ls.name(ls.entries[it.entry]);
      if (!first) out.notes.push_back(',');
      first = false;
      out.notes += "{\"name\":";
      if (fileio::valid_utf8(name)) {
        json_text::append_string(out.notes, name.substr(0, name.size() - 3));
        out.notes += ",\"rel\":";
        out.notes += rel_prefix;
        const std::size_t quote = out.notes.size();
        json_text::append_string(out.notes, name);
        out.notes.erase(quote, 1);  // the name's own opening quote
      } else {
        json_text::append_string(out.notes, fileio::lossy_utf8(name.substr(0, name.size() - 3)));
        out.notes += ",\"rel\":";
        path.resize(rel.size());
        append_rel(path, name);
        json_text::append_string(out.notes, path);
      }
      out.notes += ",\"kind\":\"note\",\"modifiedMs\":";
      json_text::append_int(out.notes, it.modified_ms);
      out.notes.push_back('}');
    }
    group.wait();
  }
};

// About the length of write_tree's text, to grow the reply once.
std::size_t tree_size(const TreeFolder& f) {
  std::size_t n = f.notes.size() + 3;
  for (const TreeFolder::Sub& sub : f.subs)
    if (sub.folder) n += sub.head.size() + 40 + tree_size(*sub.folder);
  return n;
}

// Joins what TreeReader read, in walk order.
Status write_tree(const TreeFolder& f, std::string& out) {
  VCHECK(f.listed);
  out.push_back('[');
  bool first = true;
  for (const TreeFolder::Sub& sub : f.subs) {
    VCHECK(sub.opened);
    if (sub.loop) continue;
    if (!first) out.push_back(',');
    first = false;
    out += sub.head;
    VCHECK(write_tree(*sub.folder, out));
    out += ",\"modifiedMs\":";
    json_text::append_int(out, sub.modified_ms);
    out.push_back('}');
  }
  if (!f.notes.empty()) {
    if (!first) out.push_back(',');
    out += f.notes;
  }
  out.push_back(']');
  return {};
}

}  // namespace

fs::path notes_dir(const fs::path& vault) { return vault / "notes"; }
fs::path data_dir(const fs::path& vault) { return vault / ".vaskel"; }

Result<fs::path> resolve_rel(const fs::path& vault, std::string_view rel) {
  // A NUL byte would silently cut the path short at the system call.
  if (rel.find('\0') != std::string_view::npos) return fail(AppError::invalid_path(std::string(rel)));
  if (!rel.empty() && rel.front() == '/') return fail(AppError::invalid_path(std::string(rel)));
  std::size_t start = 0;
  while (start <= rel.size()) {
    std::size_t end = rel.find('/', start);
    if (end == std::string_view::npos) end = rel.size();
    if (rel.substr(start, end - start) == "..") return fail(AppError::invalid_path(std::string(rel)));
    start = end + 1;
  }
  if (rel.empty()) return notes_dir(vault);
  return notes_dir(vault) / fs::path(std::string(rel));
}

std::string vault_name(const fs::path& path) {
  // The last name component, ignoring trailing separators and "." as a
  // path's own file name does; a path ending in ".." or a root has none.
  fs::path last;
  for (const auto& part : path) {
    if (part.empty() || part == "." || part == "/") continue;
    last = part;
  }
  if (last.empty() || last == "..") return "Vault";
  return fileio::path_text(last);
}

Result<std::string> rel_of(const fs::path& vault, const fs::path& path) {
  const auto base = components(notes_dir(vault));
  const auto parts = components(path);
  const bool under = parts.size() >= base.size() && std::equal(base.begin(), base.end(), parts.begin());
  // A ".." below the notes folder may lead anywhere: such a path has no rel.
  const bool climbs = under && std::find(parts.begin() + static_cast<std::ptrdiff_t>(base.size()), parts.end(),
                                         std::string("..")) != parts.end();
  if (!under || climbs) return fail(AppError::invalid_path(fileio::path_text(path)));
  std::string rel;
  for (std::size_t i = base.size(); i < parts.size(); ++i) append_rel(rel, parts[i]);
  return rel;
}

std::int64_t modified_ms(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return mtime_ms(st);
}

bool has_data_dir(const fs::path& vault) {
  return fileio::is_dir(vault / ".vaskel") || fileio::is_dir(vault / ".tolvo");
}

Status ensure_layout(const fs::path& vault) {
  if (!fileio::is_dir(vault)) return fail(AppError::vault_missing(fileio::path_text(vault)));
  const fs::path data = data_dir(vault);
  const fs::path legacy = vault / ".tolvo";
  struct stat st {};
  if (::stat(data.c_str(), &st) != 0 && fileio::is_dir(legacy)) {
    // Never replace whatever sits at .vaskel (a dangling link, say).
    VCHECK(fileio::rename_noreplace(legacy, data));
  }
  for (const fs::path& p : {notes_dir(vault), data / "assets", data / "templates"}) {
    std::error_code ec;
    fs::create_directories(p, ec);
    if (ec) return fail(AppError::io(ec));
  }
  return {};
}

bool walk_notes_until(const fs::path& vault, const NoteVisitor& visit, WalkOptions opts) {
  return walk_note_paths_until(
      vault, [&](const std::string& path, const std::string& rel) { return visit(fs::path(path), rel); }, opts);
}

namespace {

// The folder a walk starts in, opened, with its path and rel as the walk
// writes them; none when it is missing or cannot be read.
struct WalkStart {
  DirFd root;
  std::string path;
  std::string rel;
  DevIno self;
};

std::optional<WalkStart> open_walk_start(const fs::path& vault, const WalkOptions& opts) {
  auto start = resolve_rel(vault, opts.under);
  if (!start) return std::nullopt;
  std::string rel;
  for (const auto& c : components(fs::path(std::string(opts.under)))) append_rel(rel, c);
  std::string path = start->native();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  DirFd root(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat st {};
  if (root.fd < 0 || ::fstat(root.fd, &st) != 0) return std::nullopt;
  return WalkStart{std::move(root), std::move(path), std::move(rel), {st.st_dev, st.st_ino}};
}

}  // namespace

bool walk_note_paths_until(const fs::path& vault, const NotePathVisitor& visit, WalkOptions opts) {
  auto start = open_walk_start(vault, opts);
  if (!start) return true;
  Walker w{visit, opts.any_case_md, {start->self}};
  return w.walk(start->root.fd, start->path, start->rel);
}

FolderWalk::FolderWalk(int fd, std::string path, std::string rel, std::vector<std::pair<dev_t, ino_t>> ancestors,
                       bool any_case)
    : fd_(fd), path_(std::move(path)), rel_(std::move(rel)), ancestors_(std::move(ancestors)), any_case_(any_case) {}

FolderWalk::~FolderWalk() {
  if (fd_ >= 0) ::close(fd_);
}

FolderWalk::FolderWalk(FolderWalk&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      rel_(std::move(other.rel_)),
      ancestors_(std::move(other.ancestors_)),
      any_case_(other.any_case_) {}

bool FolderWalk::walk(const NotePathVisitor& visit) {
  if (fd_ < 0) return true;
  Walker w{visit, any_case_, ancestors_};
  return w.walk(fd_, path_, rel_);
}

void walk_first_level(const fs::path& vault, const std::function<void(const std::string&, const std::string&)>& note,
                      const std::function<void(FolderWalk&&)>& folder, WalkOptions opts) {
  auto start = open_walk_start(vault, opts);
  if (!start) return;
  const DirFd& root = start->root;
  std::string& path = start->path;
  std::string& rel = start->rel;
  const DevIno self = start->self;
  // As Walker::walk does for one folder, handing the subfolders out.
  Listing ls;
  (void)list_dir(root.fd, ls);
  for (const auto& e : ls.entries) {
    const std::string_view name = ls.name(e);
    bool dir = e.type == DT_DIR;
    if (e.type == DT_LNK || e.type == DT_UNKNOWN) {
      struct stat est {};
      dir = ::fstatat(root.fd, ls.cname(e), &est, 0) == 0 && S_ISDIR(est.st_mode);
    }
    if (!dir && !has_md_ext(name, opts.any_case_md)) continue;
    const std::size_t plen = path.size(), rlen = rel.size();
    path.push_back('/');
    path.append(name);
    append_rel(rel, name);
    if (dir) {
      const int sub = ::openat(root.fd, ls.cname(e), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      struct stat sst {};
      if (sub >= 0 && ::fstat(sub, &sst) == 0 && DevIno{sst.st_dev, sst.st_ino} != self) {
        folder(FolderWalk(sub, path, rel, {self, {sst.st_dev, sst.st_ino}}, opts.any_case_md));
      } else if (sub >= 0) {
        ::close(sub);
      }
    } else {
      note(path, rel);
    }
    path.resize(plen);
    rel.resize(rlen);
  }
}

std::vector<fs::path> note_files(const fs::path& vault) {
  std::vector<fs::path> out;
  walk_notes(vault, [&](const fs::path& p, const std::string&) { out.push_back(p); });
  return out;
}

nlohmann::ordered_json to_json(const TreeNode& node) {
  nlohmann::ordered_json j;
  to_json(j, node);
  return j;
}

void to_json(nlohmann::ordered_json& j, const TreeNode& node) {
  j = nlohmann::ordered_json::object();
  j["name"] = node.name;
  j["rel"] = node.rel;
  j["kind"] = node.kind == NodeKind::folder ? "folder" : "note";
  if (node.children) j["children"] = to_json(*node.children);
  j["modifiedMs"] = node.modified_ms;
}

nlohmann::ordered_json to_json(const std::vector<TreeNode>& nodes) {
  auto arr = nlohmann::ordered_json::array();
  for (const auto& n : nodes) arr.push_back(to_json(n));
  return arr;
}

Result<std::vector<TreeNode>> scan_tree(const fs::path& vault) {
  const fs::path notes = notes_dir(vault);
  if (!fileio::is_dir(notes)) return fail(AppError::vault_missing(fileio::path_text(vault)));
  return scan_dir(vault, notes);
}

Result<std::vector<TreeNode>> scan_dir(const fs::path& vault, const fs::path& folder) {
  std::string rel = VTRY(rel_of(vault, folder));
  std::string path = folder.native();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  DirFd d(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (d.fd < 0) return fail(AppError::io_errno(errno));
  struct stat st {};
  if (::fstat(d.fd, &st) != 0) return fail(AppError::io_errno(errno));
  Scanner s{{{st.st_dev, st.st_ino}}};
  return s.scan(d.fd, path, rel);
}

Result<std::string> tree_json(const fs::path& vault) {
  const fs::path notes = notes_dir(vault);
  if (!fileio::is_dir(notes)) return fail(AppError::vault_missing(fileio::path_text(vault)));
  std::string path = notes.native();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  DirFd d(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (d.fd < 0) return fail(AppError::io_errno(errno));
  struct stat st {};
  if (::fstat(d.fd, &st) != 0) return fail(AppError::io_errno(errno));
  TreeFolder root;
  const Ancestors top{{st.st_dev, st.st_ino}, nullptr};
  TreeReader{ThreadPool::shared()}.read(d.fd, std::string(), top, root);
  std::string out;
  out.reserve(tree_size(root));
  VCHECK(write_tree(root, out));
  return out;
}

}  // namespace vaskel::vault
