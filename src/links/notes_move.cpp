#include "links/notes_move.hpp"

#include <cerrno>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "base/fileio.hpp"
#include "base/paths.hpp"
#include "base/util.hpp"
#include "platform/trash.hpp"
#include "vault/history.hpp"
#include "vault/notes.hpp"
#include "vault/vault.hpp"
#include "vault/vault_guard.hpp"

namespace vaskel::notes {

namespace {

// Someone may take the free name between the check and the rename; then
// the next free name is tried, never the taken one replaced.
constexpr int kRenameAttempts = 100;

template <class J>
void outcome_json(J& j, const RenameOutcome& o) {
  j = J::object();
  j["next"] = o.next;
  J rewrites = J::array();
  for (const auto& r : o.rewrites) rewrites.push_back(r);
  j["rewrites"] = std::move(rewrites);
  j["files"] = o.files;
}

bool exists_following(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0;
}

// The entry of `rel`, or the error that refuses it. The notes folder itself
// is never renamed, moved or deleted: `root` tells whether `rel` names it
// ("" or "."), and the callers that are handed the entry refuse it each in
// its own words. `norm` is the rel with "." and empty components gone, so
// that "./Plan.md" is known by the links to "Plan.md".
struct Entry {
  fs::path path;
  std::string norm;
  bool root() const { return norm.empty(); }
};

Result<Entry> locate_any(const fs::path& vault, std::string_view rel, bool follow_links) {
  // Nothing is taken out of a folder that a link leads out of the vault.
  VCHECK(vault_guard::holder_inside(vault, rel));
  Entry e;
  e.norm = paths::normalize_components(std::string(rel));
  e.path = e.norm.empty() ? vault::notes_dir(vault) : vault::notes_dir(vault) / e.norm;
  const bool there = follow_links ? exists_following(e.path) : fileio::exists_nofollow(e.path);
  if (!there) return fail(AppError::not_found(std::string(rel)));
  return e;
}

// An entry below the notes folder; the folder itself is an invalid path.
Result<Entry> locate(const fs::path& vault, std::string_view rel, bool follow_links) {
  Entry e = VTRY(locate_any(vault, rel, follow_links));
  if (e.root()) return fail(AppError::invalid_path(std::string(rel)));
  return e;
}

Result<fs::path> rename_to_free(const fs::path& from, const fs::path& folder, std::string_view base,
                                std::optional<std::string_view> ext) {
  const AppError taken = AppError::io_errno(EEXIST);
  for (int attempt = 1;; ++attempt) {
    fs::path target = available_path(folder, base, ext);
    auto moved = fileio::rename_noreplace(from, target);
    if (moved) return target;
    if (moved.error() != taken || attempt >= kRenameAttempts) return fail(std::move(moved).error());
  }
}

std::string parent_of(std::string_view norm) {
  const auto slash = norm.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(norm.substr(0, slash));
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const RenameOutcome& o) { outcome_json(j, o); }
void to_json(nlohmann::json& j, const RenameOutcome& o) { outcome_json(j, o); }

Result<RenameOutcome> rename_entry(const fs::path& vault, std::string_view rel, std::string_view name) {
  // The move and the rewriting of links to it: no other writer of notes
  // comes in between to be written over.
  const auto held = VTRY(notes::lock(vault));
  const Entry e = VTRY(locate(vault, rel, true));
  const std::string base = util::sanitize_name(name);
  const bool dir = fileio::is_dir(e.path);
  const fs::path target = VTRY(
      rename_to_free(e.path, e.path.parent_path(), base, dir ? std::nullopt : std::optional<std::string_view>("md")));
  return finish_move(vault, e.norm, target);
}

Result<RenameOutcome> move_entry(const fs::path& vault, std::string_view rel, std::string_view dir) {
  const auto held = VTRY(notes::lock(vault));
  // The notes folder is a folder like any other here: every destination
  // lies inside it, so moving it is refused as moving a folder into itself.
  const Entry e = VTRY(locate_any(vault, rel, true));
  const fs::path dest_path = VTRY(vault_guard::contained_rel(vault, dir));
  if (!fileio::is_dir(dest_path)) return fail(AppError::not_found(std::string(dir)));
  const std::string dest = paths::normalize_components(std::string(dir));

  const bool is_folder = fileio::is_dir(e.path);
  if (is_folder && (e.root() || dest == e.norm || dest.starts_with(e.norm + "/")))
    return fail(AppError::invalid_input("cannot move a folder into itself"));
  if (dest == parent_of(e.norm)) return RenameOutcome{VTRY(vault::rel_of(vault, e.path)), {}, {}};

  const fs::path name = is_folder ? e.path.filename() : e.path.stem();
  if (name.empty()) return fail(AppError::invalid_path(std::string(rel)));
  const fs::path folder = dest.empty() ? vault::notes_dir(vault) : vault::notes_dir(vault) / dest;
  const fs::path target = VTRY(rename_to_free(e.path, folder, fileio::path_text(name),
                                              is_folder ? std::nullopt : std::optional<std::string_view>("md")));
  return finish_move(vault, e.norm, target);
}

Result<RenameOutcome> finish_move(const fs::path& vault, std::string_view old_rel, const fs::path& new_path) {
  RenameOutcome out;
  out.next = VTRY(vault::rel_of(vault, new_path));
  history::migrate(vault, old_rel, out.next);
  auto rewritten = VTRY(link_rewrite::rewrite_after_move(vault, old_rel, out.next));
  out.rewrites = std::move(rewritten.rewrites);
  out.files = std::move(rewritten.files);
  return out;
}

Status delete_entry(const fs::path& vault, std::string_view rel) {
  const auto held = VTRY(notes::lock(vault));
  // A dangling link is still an entry the user can see and throw away.
  const Entry e = VTRY(locate(vault, rel, false));
  if (auto trashed = platform::trash(e.path); !trashed)
    return fail(AppError::other("trash: " + trashed.error().message()));
  return {};
}

}  // namespace vaskel::notes
