#include "vault/history.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <sys/stat.h>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "base/fileio.hpp"
#include "base/util.hpp"
#include "vault/vault.hpp"

namespace vaskel::history {

namespace {

constexpr std::string_view kKeepSuffix = ".keep";

// One snapshot entry as listed: its stamp and the name it has on disk. The
// two differ for names like "007"; files are always touched by their name.
struct Entry {
  std::int64_t stamp;
  std::string name;
};

std::optional<std::int64_t> parse_stamp(std::string_view name) {
  // One optional sign, then digits only. from_chars takes a "-" itself but
  // no "+", so a "+" is dropped first; "+-1", "-" and "+" are refused.
  std::string_view digits = name;
  const bool plus = !digits.empty() && digits.front() == '+';
  if (plus) digits.remove_prefix(1);
  const std::size_t first = !plus && !digits.empty() && digits.front() == '-' ? 1 : 0;
  if (digits.size() <= first || digits[first] < '0' || digits[first] > '9') return std::nullopt;
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return v;
}

// Snapshot entries ascending by stamp. A folder with a numeric name is the
// history of notes inside a note folder of that name, never a snapshot.
std::vector<Entry> list_entries(const fs::path& dir) {
  std::vector<Entry> out;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::string name = fileio::lossy_utf8(it->path().filename().native());
    auto stamp = parse_stamp(name);
    if (!stamp) continue;
    if (fileio::is_dir(it->path())) continue;
    out.push_back({*stamp, it->path().filename().native()});
  }
  std::stable_sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.stamp < b.stamp; });
  return out;
}

fs::path keep_marker(const fs::path& dir, std::string_view name) {
  return dir / (std::string(name) + std::string(kKeepSuffix));
}

// Create `dir` with its missing parents (mode 0777 less the umask) and flush
// the folder that names each new one, so a snapshot inside survives a crash.
Status make_dirs(const fs::path& dir) {
  std::vector<fs::path> missing;
  fs::path p = dir;
  while (!p.empty() && !fileio::exists_nofollow(p)) {
    missing.push_back(p);
    fs::path parent = p.parent_path();
    if (parent == p) break;
    p = parent;
  }
  for (auto i = missing.rbegin(); i != missing.rend(); ++i) {
    if (::mkdir(i->c_str(), 0777) != 0 && errno != EEXIST) return fail(AppError::io_errno(errno));
    fs::path parent = i->parent_path();
    (void)fileio::sync_path(parent.empty() ? fs::path(".") : parent);
  }
  if (!fileio::is_dir(dir)) return fail(AppError::io_errno(ENOTDIR));
  return {};
}

AppError history_error(const AppError& io) { return AppError::other(fmt::format("history: {}", io.payload())); }

// A rel that vault::resolve_rel refuses (a root, a "..") would lead out of
// the history folder.
bool rel_ok(std::string_view rel) { return vault::resolve_rel(fs::path(), rel).has_value(); }

bool ends_with_md(std::string_view rel) {
  if (rel.size() < 3) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  std::string_view tail = rel.substr(rel.size() - 3);
  return tail[0] == '.' && lower(tail[1]) == 'm' && lower(tail[2]) == 'd';
}

// Move the snapshots of a legacy history folder (named without ".md") into
// the current one. Each moved snapshot is marked kept: its age is unknown,
// so coalescing must never overwrite it. Every failure is skipped.
void migrate_legacy(const fs::path& root, std::string_view rel, const fs::path& dir) {
  if (!ends_with_md(rel)) return;
  std::string_view stem = rel.substr(0, rel.size() - 3);
  // A note named ".md" would make the whole history root its legacy folder.
  if (stem.empty() || stem.back() == '/') return;
  fs::path legacy = root / stem;
  if (legacy == dir || !fileio::is_dir(legacy)) return;
  auto entries = list_entries(legacy);
  if (entries.empty()) return;
  std::error_code ec;
  fs::create_directories(dir.parent_path(), ec);
  if (ec) return;
  fs::create_directories(dir, ec);
  if (ec || !fileio::is_dir(dir)) return;
  for (const auto& e : entries) {
    const fs::path target = dir / std::to_string(e.stamp);
    if (fileio::exists_nofollow(target)) continue;
    if (!fileio::rename_noreplace(legacy / e.name, target)) continue;
    (void)fileio::write_file(keep_marker(dir, std::to_string(e.stamp)), "");
  }
}

// Oldest first down to the limit, but never the snapshot just written: when
// the clock has gone back behind every other stamp, it would be the oldest
// and the note would be overwritten with its old text already gone.
void prune(const fs::path& dir, std::string_view just_written) {
  auto entries = list_entries(dir);
  if (entries.size() <= kMaxSnapshots) return;
  // One pass over a fixed list: an entry that cannot be removed must not
  // keep the loop alive.
  std::size_t excess = entries.size() - kMaxSnapshots;
  for (std::size_t i = 0; i < entries.size() && excess > 0; ++i) {
    if (entries[i].name == just_written) continue;
    std::error_code ec;
    fs::remove(dir / entries[i].name, ec);
    fs::remove(keep_marker(dir, entries[i].name), ec);
    --excess;
  }
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const SnapshotMeta& m) {
  j = nlohmann::ordered_json::object();
  j["timestamp"] = m.timestamp;
  j["size"] = m.size;
  if (m.agent) j["agent"] = *m.agent;
}

fs::path history_dir(const fs::path& vault, std::string_view rel) {
  const fs::path root = vault / ".vaskel" / "history";
  fs::path dir = root / rel;
  migrate_legacy(root, rel, dir);
  return dir;
}

Status write_new_snapshot(const fs::path& dir, std::string_view text, bool keep) {
  return write_new_snapshot(dir, text, keep, util::now_ms());
}

Status write_new_snapshot(const fs::path& dir, std::string_view text, bool keep, std::int64_t now_ms) {
  if (auto made = make_dirs(dir); !made) return fail(history_error(made.error()));

  // The name must be new: an exclusive create probes past any entry of the
  // same millisecond, also one another process made a moment ago.
  std::int64_t stamp = now_ms < 0 ? 0 : now_ms;
  fs::path file;
  for (;;) {
    file = dir / std::to_string(stamp);
    auto created = fileio::create_exclusive(file, text);
    if (created) break;
    if (created.error() != AppError::io_errno(EEXIST)) {
      // Not an existing name, so whatever is there is our own partial file.
      std::error_code ec;
      fs::remove(file, ec);
      return fail(created.error());
    }
    ++stamp;
  }
  VCHECK(fileio::sync_path(file));
  if (keep) VCHECK(fileio::write_file(keep_marker(dir, std::to_string(stamp)), ""));
  // The note is overwritten right after this returns: the snapshot's name
  // must be on disk before that.
  VCHECK(fileio::sync_path(dir));
  prune(dir, file.filename().native());
  return {};
}

Status snapshot_note(const fs::path& vault, std::string_view rel, std::string_view old_text, bool checkpoint) {
  return snapshot_note(vault, rel, old_text, checkpoint, util::now_ms());
}

Status snapshot_note(const fs::path& vault, std::string_view rel, std::string_view old_text, bool checkpoint,
                     std::int64_t now_ms) {
  if (old_text.empty()) return {};
  VCHECK(vault::resolve_rel(vault, rel));
  const fs::path dir = history_dir(vault, rel);
  const auto entries = list_entries(dir);
  if (entries.empty()) return write_new_snapshot(dir, old_text, true, now_ms);

  const std::int64_t now = now_ms < 0 ? 0 : now_ms;
  // A snapshot dated after now (taken while the clock ran ahead) takes no
  // part while another is there: new ones are dated before it, so it would
  // stay the newest and every save would add a snapshot of its own, pushing
  // the older history out within minutes.
  auto newest_it = std::find_if(entries.rbegin(), entries.rend(), [&](const Entry& e) { return e.stamp <= now; });
  const Entry& newest_entry = newest_it != entries.rend() ? *newest_it : entries.back();
  const fs::path newest_file = dir / newest_entry.name;
  // Compared as bytes: the text may be a note that is not valid UTF-8.
  if (auto held = fileio::read_file(newest_file); held && *held == old_text) {
    // The text is held already, but a checkpoint promises it is kept: an
    // unkept snapshot would be overwritten by the next editor save.
    const fs::path marker = keep_marker(dir, newest_entry.name);
    if (!checkpoint || fileio::is_regular(marker)) return {};
    VCHECK(fileio::write_file(marker, ""));
    return fileio::sync_path(dir);
  }

  // Written so that it cannot overflow: now >= 0, so now - window fits.
  const bool recent = newest_entry.stamp >= now - (kCoalesceWindowMs - 1);
  const bool keep = recent ? checkpoint : true;
  if (keep) return write_new_snapshot(dir, old_text, true, now_ms);
  if (fileio::is_regular(keep_marker(dir, newest_entry.name))) return write_new_snapshot(dir, old_text, false, now_ms);
  // Replaced through a temporary file: a crash leaves the old or the new
  // snapshot, and a link planted under a snapshot's name is replaced, not
  // followed out of the history folder.
  return fileio::replace_file(newest_file, old_text, {.mode = 0644, .follow_link = false});
}

std::vector<std::int64_t> list_timestamps(const fs::path& dir) {
  std::vector<std::int64_t> out;
  for (auto& e : list_entries(dir)) out.push_back(e.stamp);
  return out;
}

std::vector<SnapshotMeta> list_snapshots(const fs::path& vault, std::string_view rel) {
  if (!rel_ok(rel)) return {};
  const fs::path dir = history_dir(vault, rel);
  auto entries = list_entries(dir);
  std::vector<SnapshotMeta> out;
  out.reserve(entries.size());
  for (auto i = entries.rbegin(); i != entries.rend(); ++i) {
    struct stat st {};
    if (::stat((dir / i->name).c_str(), &st) != 0) continue;
    out.push_back({i->stamp, static_cast<std::int64_t>(st.st_size), std::nullopt});
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const SnapshotMeta& a, const SnapshotMeta& b) { return a.timestamp > b.timestamp; });
  return out;
}

Result<std::string> read_snapshot(const fs::path& vault, std::string_view rel, std::int64_t timestamp) {
  VCHECK(vault::resolve_rel(vault, rel));
  const fs::path file = history_dir(vault, rel) / std::to_string(timestamp);
  if (!fileio::is_regular(file)) return fail(AppError::not_found(std::string(rel)));
  return fileio::read_text(file);
}

std::optional<std::int64_t> newest(const fs::path& vault, std::string_view rel) {
  if (!rel_ok(rel)) return std::nullopt;
  auto stamps = list_timestamps(history_dir(vault, rel));
  if (stamps.empty()) return std::nullopt;
  return stamps.back();
}

void migrate(const fs::path& vault, std::string_view old_rel, std::string_view new_rel) {
  if (!rel_ok(old_rel) || !rel_ok(new_rel)) return;
  const fs::path from = history_dir(vault, old_rel);
  const fs::path to = history_dir(vault, new_rel);
  if (!fileio::is_dir(from) || fileio::exists_nofollow(to)) return;
  std::error_code ec;
  fs::create_directories(to.parent_path(), ec);
  if (ec) return;
  (void)fileio::rename_noreplace(from, to);
}

}  // namespace vaskel::history
