/*
 * Shows a vault entry or an earlier export in the file manager. reveal_entry resolves a relative
 * path against the open vault, while reveal_export accepts only paths found in ExportedFiles,
 * which remember_export fills. Both check that the path exists before show passes it to the
 * opener.
 */
#include "session/reveal.hpp"

#include <sys/stat.h>

#include <algorithm>

#include "base/paths.hpp"
#include "vault/vault.hpp"

namespace vaskel {

void ExportedFiles::remember(const std::filesystem::path& path) {
  // Normalised forms serve only for comparing; the list stores each path as it was given.
  const std::string key = paths::normalize_components(path.string());
  std::lock_guard lock(mu_);
  std::erase_if(paths_, [&](const std::string& p) { return paths::normalize_components(p) == key; });
  paths_.push_back(path.string());
  // Entries are dropped from the front, where the oldest are: with 33 in the list, one goes.
  if (paths_.size() > kLimit) paths_.erase(paths_.begin(), paths_.end() - static_cast<std::ptrdiff_t>(kLimit));
}

bool ExportedFiles::contains(std::string_view path) const {
  const std::string key = paths::normalize_components(std::string(path));
  std::lock_guard lock(mu_);
  return std::ranges::any_of(paths_, [&](const std::string& p) { return paths::normalize_components(p) == key; });
}

}  // namespace vaskel

namespace vaskel::reveal {

namespace {

bool present(const std::filesystem::path& path) {
  struct stat st {};
  // Any failure of stat counts as absent, a link with a missing target included.
  return ::stat(path.c_str(), &st) == 0;
}

Status show(platform::Opener& opener, const std::filesystem::path& path) {
  auto r = opener.reveal(path);
  if (!r) return fail(AppError::other(r.error().message()));
  return {};
}

}  // namespace

Status reveal_entry(const AppState& state, platform::Opener& opener, std::string_view rel) {
  auto root = VTRY(state.root());
  auto path = VTRY(vault::resolve_rel(root, rel));
  if (!present(path)) return fail(AppError::not_found(std::string(rel)));
  return show(opener, path);
}

Status reveal_export(const ExportedFiles& files, platform::Opener& opener, std::string_view path) {
  // Tested before the disk is looked at, so an unlisted path gets the same answer whether or not
  // it exists.
  if (!files.contains(path)) return fail(AppError::invalid_path("not an exported file"));
  // Without the doubled and trailing separators that still match: with a
  // trailing one the system would not take it for a file.
  const std::string file = paths::normalize_components(std::string(path));
  if (!present(file)) return fail(AppError::not_found(std::string(path)));
  return show(opener, file);
}

void remember_export(ExportedFiles* files, const std::filesystem::path& path) {
  if (files) files->remember(path);
}

}  // namespace vaskel::reveal
