// The vault's layout, the mapping between rels and paths, the one walk over
// the notes and the note tree.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/error.hpp"

namespace vaskel::vault {

namespace fs = std::filesystem;

// <vault>/notes, the root of every rel.
fs::path notes_dir(const fs::path& vault);
// <vault>/.vaskel, the application's data folder.
fs::path data_dir(const fs::path& vault);

// The vault's display name: its last path component, or "Vault".
std::string vault_name(const fs::path& vault);

// The path of `rel` inside the notes folder. Only plain names and "." are
// accepted as components; a root or a ".." anywhere is invalid_path carrying
// `rel`. Existence is not checked and links are not followed.
Result<fs::path> resolve_rel(const fs::path& vault, std::string_view rel);

// The rel of a path under the notes folder ("" for the folder itself);
// invalid_path with the path's text when it does not lie under it.
Result<std::string> rel_of(const fs::path& vault, const fs::path& path);

// Modification time in ms since the epoch (links followed); 0 when it cannot
// be read or lies before the epoch.
std::int64_t modified_ms(const fs::path& path);

// True when .vaskel or the legacy .tolvo is a directory (links followed).
bool has_data_dir(const fs::path& vault);

// Renames a legacy .tolvo to .vaskel when only it exists, then creates
// notes, .vaskel/assets and .vaskel/templates. vault_missing when the vault
// folder is not a directory.
Status ensure_layout(const fs::path& vault);

// ---- The walk over the notes -------------------------------------------

struct WalkOptions {
  // Start below this folder rel instead of the notes root (rels passed to the
  // visitor stay relative to the notes root). An invalid rel walks nothing.
  std::string_view under = {};
  // Take "md" in any ASCII letter case, not only lower case.
  bool any_case_md = false;
};

// Called once per note with its path (through folder links as met, not
// canonical) and its rel. Return false to stop the walk.
using NoteVisitor = std::function<bool(const fs::path& path, const std::string& rel)>;

// Visits every note under the notes folder, depth first, entries of each
// folder in the byte order of their names (so results never depend on the
// file system's listing order). Names beginning with "." are skipped; links
// to folders are followed, except to a folder that is already an ancestor on
// the current path. Folders that cannot be listed contribute nothing. Never
// fails. Returns false when the visitor stopped it.
bool walk_notes_until(const fs::path& vault, const NoteVisitor& visit, WalkOptions opts = {});

// The same walk handing over each path as text: a walk that keeps every
// path then makes no fs::path of each (an allocation and a parse).
using NotePathVisitor = std::function<bool(const std::string& path, const std::string& rel)>;
bool walk_note_paths_until(const fs::path& vault, const NotePathVisitor& visit, WalkOptions opts = {});

// One subfolder of a walk's starting folder, open and ready to be walked
// as the whole walk would walk it there (its ancestors included), on any
// thread: walk_first_level hands them out so that they can be walked at the
// same time.
class FolderWalk {
 public:
  FolderWalk(int fd, std::string path, std::string rel, std::vector<std::pair<dev_t, ino_t>> ancestors, bool any_case);
  ~FolderWalk();
  FolderWalk(FolderWalk&& other) noexcept;
  FolderWalk(const FolderWalk&) = delete;
  FolderWalk& operator=(const FolderWalk&) = delete;
  FolderWalk& operator=(FolderWalk&&) = delete;

  // Visits the subfolder's notes in walk order; false when visit stopped.
  bool walk(const NotePathVisitor& visit);

 private:
  int fd_;
  std::string path_, rel_;
  std::vector<std::pair<dev_t, ino_t>> ancestors_;
  bool any_case_;
};

// walk_note_paths_until's walk cut at its first level: note(path, rel) for
// each note of the starting folder and folder(subfolder) for each of its
// subfolders, in walk order, on the calling thread. Walking each handed-out
// folder in turn where it was handed out is the whole walk.
void walk_first_level(const fs::path& vault, const std::function<void(const std::string&, const std::string&)>& note,
                      const std::function<void(FolderWalk&&)>& folder, WalkOptions opts = {});

// The same walk for a visitor that returns void (never stops) or bool.
template <class F>
void walk_notes(const fs::path& vault, F&& visit, WalkOptions opts = {}) {
  using R = std::invoke_result_t<F&, const fs::path&, const std::string&>;
  if constexpr (std::is_void_v<R>) {
    walk_notes_until(
        vault,
        [&](const fs::path& p, const std::string& r) {
          visit(p, r);
          return true;
        },
        opts);
  } else {
    walk_notes_until(
        vault, [&](const fs::path& p, const std::string& r) { return static_cast<bool>(visit(p, r)); }, opts);
  }
}

// Every note file under the notes folder, in walk order.
std::vector<fs::path> note_files(const fs::path& vault);

// ---- The note tree -----------------------------------------------------

enum class NodeKind { note, folder };

struct TreeNode {
  std::string name;  // a folder's name; a note's file stem
  std::string rel;
  NodeKind kind = NodeKind::note;
  std::optional<std::vector<TreeNode>> children;  // folders only
  std::int64_t modified_ms = 0;

  bool operator==(const TreeNode&) const = default;
};

// {"name", "rel", "kind", "children" (folders only), "modifiedMs"} in this order.
nlohmann::ordered_json to_json(const TreeNode& node);
nlohmann::ordered_json to_json(const std::vector<TreeNode>& nodes);
// Hook for `nlohmann::ordered_json j = node;`.
void to_json(nlohmann::ordered_json& j, const TreeNode& node);

// The top level of the notes folder, folders first, each level sorted by
// lower-cased name. vault_missing when notes is not a directory; io when any
// folder or entry cannot be read (there is no partial tree).
Result<std::vector<TreeNode>> scan_tree(const fs::path& vault);

// The JSON text of to_json(scan_tree(vault)), byte for byte, written while
// the folders are walked: no node or document is built in between.
Result<std::string> tree_json(const fs::path& vault);

// One folder's nodes, recursively.
Result<std::vector<TreeNode>> scan_dir(const fs::path& vault, const fs::path& folder);

}  // namespace vaskel::vault
