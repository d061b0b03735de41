// Renaming, moving and deleting notes and folders inside the notes folder.
// A rename or move carries the entry's history along and rewrites every link
// that pointed at the old place; a deletion moves the entry to the system
// Trash and leaves its history and the links to it as they are. None of
// these writes is the editor's own: the vault watcher reports them. Each of
// them refuses an entry, or a destination, in a folder that a link leads
// out of the vault (invalid_path "{rel} points outside the vault").
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/error.hpp"
#include "links/link_rewrite.hpp"

namespace vaskel::notes {

namespace fs = std::filesystem;

struct RenameOutcome {
  std::string next;                                 // the entry's rel afterwards
  std::vector<link_rewrite::LinkRewrite> rewrites;  // pairs whose links were rewritten
  std::vector<std::string> files;                   // rels of the rewritten notes
  bool operator==(const RenameOutcome&) const = default;
};

// {"next", "rewrites", "files"} in this order; both lists always present.
void to_json(nlohmann::ordered_json& j, const RenameOutcome& o);
void to_json(nlohmann::json& j, const RenameOutcome& o);

// Gives the entry the cleaned name in its folder (".md" added for a file,
// " 2", " 3"... when taken). invalid_path for the notes folder itself,
// not_found when nothing is there, io when the rename fails.
Result<RenameOutcome> rename_entry(const fs::path& vault, std::string_view rel, std::string_view name);

// Moves the entry into the folder `dir` ("" is the notes folder) under a
// free name. not_found (dir) when it is not a folder; invalid_input "cannot
// move a folder into itself"; nothing moves when it is already there.
Result<RenameOutcome> move_entry(const fs::path& vault, std::string_view rel, std::string_view dir);

// The common tail after the entry moved on disk: its new rel, its history
// migrated, the links rewritten. Errors come after the move, which stays.
Result<RenameOutcome> finish_move(const fs::path& vault, std::string_view old_rel, const fs::path& new_path);

// Moves the entry (a folder with all it holds) to the system Trash.
// invalid_path for the notes folder itself, not_found when nothing is
// there, other "trash: {}" when the Trash refuses.
Status delete_entry(const fs::path& vault, std::string_view rel);

}  // namespace vaskel::notes
