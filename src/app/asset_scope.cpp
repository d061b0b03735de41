#include "app/asset_scope.hpp"

#include <mutex>

#include "base/fileio.hpp"
#include "base/paths.hpp"
#include "base/percent.hpp"

namespace vaskel::app {

namespace {

bool has_dot_dot(const fs::path& p) {
  for (const auto& part : p)
    if (part == "..") return true;
  return false;
}

// The canonical regular file at `candidate` when it lies inside `root`
// (canonical too).
Result<fs::path> canonical_file_inside(const fs::path& canonical_root, const fs::path& candidate) {
  std::error_code ec;
  fs::path real = fs::canonical(candidate, ec);
  if (ec) return fail(AppError::not_found(fileio::path_text(candidate)));
  if (!paths::is_within(canonical_root, real)) return fail(AppError::invalid_path("outside the allowed folders"));
  if (!fileio::is_regular(real)) return fail(AppError::not_found(fileio::path_text(candidate)));
  return real;
}

}  // namespace

Result<fs::path> resolve_inside(const fs::path& root, std::string_view relative) {
  auto decoded = percent::decode_strict(relative);
  if (!decoded) return fail(AppError::invalid_path("malformed path"));
  fs::path rel(*decoded);
  if (has_dot_dot(rel)) return fail(AppError::invalid_path("path leads out"));
  rel = rel.relative_path();
  std::error_code ec;
  const fs::path real_root = fs::canonical(root, ec);
  if (ec) return fail(AppError::not_found(fileio::path_text(root)));
  return canonical_file_inside(real_root, real_root / rel);
}

void AssetScope::allow(const fs::path& folder, const fs::path& within) {
  std::unique_lock lock(mu_);
  fs::path plain = folder.lexically_normal();
  // "a/b/" and "a/b" are one folder.
  if (!plain.has_filename() && plain != plain.root_path()) plain = plain.parent_path();
  for (const auto& f : folders_)
    if (f.folder == plain && f.within == within) return;
  folders_.push_back({plain, within});
}

std::vector<AssetScope::Allowed> AssetScope::allowed() const {
  std::shared_lock lock(mu_);
  return folders_;
}

std::vector<fs::path> AssetScope::folders() const {
  std::vector<fs::path> out;
  for (const auto& f : allowed()) out.push_back(f.folder);
  return out;
}

Result<fs::path> AssetScope::resolve(std::string_view url_path) const {
  auto decoded = percent::decode_strict(url_path);
  if (!decoded) return fail(AppError::invalid_path("malformed path"));
  const fs::path requested = fs::path(*decoded).lexically_normal();
  if (!requested.is_absolute() || has_dot_dot(fs::path(*decoded)))
    return fail(AppError::invalid_path("path leads out"));
  // Nothing outside the scope is even looked at, so a page cannot probe
  // which files exist elsewhere. Folders are made canonical at each request:
  // one may be created, or replaced by a link, after it was allowed.
  for (const auto& [folder, within] : allowed()) {
    std::error_code ec;
    const fs::path real_root = fs::canonical(folder, ec);
    if (ec) continue;
    if (!within.empty()) {
      const fs::path real_within = fs::canonical(within, ec);
      if (ec || !paths::is_within(real_within, real_root)) continue;
    }
    if (!paths::is_within(folder, requested) && !paths::is_within(real_root, requested)) continue;
    return canonical_file_inside(real_root, requested);
  }
  return fail(AppError::invalid_path("outside the allowed folders"));
}

}  // namespace vaskel::app
