// Containment through symbolic links: for paths from agents and deep links,
// and for every write into the notes folder, so that a folder linked from
// outside is read but never written through.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "vault/vault.hpp"

namespace vaskel::vault_guard {

namespace fs = std::filesystem;

// vault::resolve_rel, plus refusal (invalid_path "{rel} points outside the
// vault") when the nearest existing ancestor of the target resolves outside
// the notes folder, or is a dangling link or a link loop. Returns the same
// lexical path as resolve_rel.
Result<fs::path> contained_rel(const fs::path& vault, std::string_view rel);

// The real path (every link resolved) of the existing entry at `rel`, when
// it lies inside the notes folder's real path; else invalid_path "{rel}
// points outside the vault", also for an entry that does not exist or does
// not resolve. What writers of notes write to: a note reached through a link
// is written where it really is, and never outside the notes folder.
Result<fs::path> real_path(const fs::path& vault, std::string_view rel);

// Nothing when the folder that holds the entry at `rel` lies inside the
// notes folder, links resolved; else invalid_path "{rel} points outside the
// vault". What renames, moves and deletions act on: an entry in its folder.
// So a link that leads out can itself be renamed, moved or deleted, but
// nothing in the folder it leads to. The notes folder itself passes.
Status holder_inside(const fs::path& vault, std::string_view rel);

// True exactly when contained_rel succeeds.
bool rel_inside(const fs::path& vault, std::string_view rel);

// The same test for any path against any folder: true when the nearest
// existing entry on the way to `target` (the target itself included)
// resolves inside `root`'s real path. A dangling link or a link loop on the
// way is outside.
bool stays_within(const fs::path& root, const fs::path& target);

// The tree without every node whose rel fails contained_rel; a refused
// folder goes with all it holds; the rest keep their order.
std::vector<vault::TreeNode> retain_tree(const fs::path& vault, std::vector<vault::TreeNode> tree);

}  // namespace vaskel::vault_guard
