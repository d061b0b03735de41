/*
 * Decides whether a rel still lands inside the notes folder once symbolic links are followed,
 * which the textual check in resolve_rel cannot tell. Both sides are made canonical with realpath
 * and compared as text. A target that does not exist yet is judged by its closest existing
 * ancestor, so paths about to be created can be checked too.
 */
#include "vault/vault_guard.hpp"

#include <climits>
#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>

#include <fmt/core.h>

#include "base/paths.hpp"

namespace vaskel::vault_guard {

namespace {

// Empty when realpath fails, as for a missing file or a link loop. realpath allocates the buffer,
// so it is freed here after copying.
std::optional<std::string> canonical_text(const fs::path& p) {
  if (p.empty()) return std::nullopt;
  char* r = ::realpath(p.c_str(), nullptr);
  if (!r) return std::nullopt;
  std::string out(r);
  std::free(r);
  return out;
}

bool under(const std::string& path, const std::string& root) {
  if (path.size() < root.size() || path.compare(0, root.size(), root) != 0) return false;
  // The prefix must end at a component boundary: with root /v/notes, /v/notes/a passes but
  // /v/notes2 does not.
  return path.size() == root.size() || path[root.size()] == '/' || root == "/";
}

// The nearest existing ancestor of the target (the target included) decides.
bool inside(const std::optional<std::string>& notes_canon, fs::path cur) {
  // Without a resolvable root everything is refused.
  if (!notes_canon) return false;
  for (;;) {
    if (auto c = canonical_text(cur)) return under(*c, *notes_canon);
    struct stat st {};
    // Something is there but does not resolve: a dangling link or a loop.
    if (!cur.empty() && ::lstat(cur.c_str(), &st) == 0) return false;
    // Climbing ends at "/", which is its own parent, or when a relative path runs out.
    fs::path parent = cur.parent_path();
    if (parent.empty() || parent == cur) return false;
    cur = std::move(parent);
  }
}

AppError outside(std::string_view rel) {
  return AppError::invalid_path(fmt::format("{} points outside the vault", rel));
}

// Filters in place, keeping order; a dropped folder takes its whole subtree with it.
void retain(const fs::path& vault, const std::optional<std::string>& notes_canon, std::vector<vault::TreeNode>& nodes) {
  std::vector<vault::TreeNode> kept;
  kept.reserve(nodes.size());
  for (auto& n : nodes) {
    auto target = vault::resolve_rel(vault, n.rel);
    if (!target || !inside(notes_canon, *target)) continue;
    if (n.children) retain(vault, notes_canon, *n.children);
    kept.push_back(std::move(n));
  }
  nodes = std::move(kept);
}

}  // namespace

Result<fs::path> contained_rel(const fs::path& vault, std::string_view rel) {
  fs::path target = VTRY(vault::resolve_rel(vault, rel));
  if (!inside(canonical_text(vault::notes_dir(vault)), target)) return fail(outside(rel));
  return target;
}

// Unlike contained_rel, the target itself must exist, and the result is its link-free path.
Result<fs::path> real_path(const fs::path& vault, std::string_view rel) {
  const fs::path target = VTRY(vault::resolve_rel(vault, rel));
  const auto notes_canon = canonical_text(vault::notes_dir(vault));
  const auto real = canonical_text(target);
  if (!notes_canon || !real || !under(*real, *notes_canon)) return fail(outside(rel));
  return fs::path(*real);
}

// Checks only the parent folder, so the last component may be a link leading elsewhere: for
// a/b.md, notes/a is tested.
Status holder_inside(const fs::path& vault, std::string_view rel) {
  VCHECK(vault::resolve_rel(vault, rel));
  const std::string norm = paths::normalize_components(std::string(rel));
  if (norm.empty()) return {};
  const auto slash = norm.rfind('/');
  const fs::path notes = vault::notes_dir(vault);
  const fs::path holder = slash == std::string::npos ? notes : notes / norm.substr(0, slash);
  if (!inside(canonical_text(notes), holder)) return fail(outside(rel));
  return {};
}

bool rel_inside(const fs::path& vault, std::string_view rel) { return contained_rel(vault, rel).has_value(); }

bool stays_within(const fs::path& root, const fs::path& target) { return inside(canonical_text(root), target); }

std::vector<vault::TreeNode> retain_tree(const fs::path& vault, std::vector<vault::TreeNode> tree) {
  const auto notes_canon = canonical_text(vault::notes_dir(vault));
  retain(vault, notes_canon, tree);
  return tree;
}

}  // namespace vaskel::vault_guard
