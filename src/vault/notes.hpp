// Reading notes, the one write path of an existing note, and creating notes
// and folders under free names.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/file_lock.hpp"

namespace vaskel::notes {

namespace fs = std::filesystem;

// The note's text. not_found (rel) for a missing note or anything that is not
// a regular file; io for unreadable or non-UTF-8 content.
Result<std::string> read_note(const fs::path& vault, std::string_view rel);

// The vault's lock for note writes (`.vaskel/notes.lock`, shared by every
// process that serves the vault). Every note write takes it, and so must
// every read-change-write of a note from its read to its write (issue edits,
// appends, merges, link rewriting), so that two processes editing one note
// take turns instead of each writing back only its own change. Taken again
// at once by a thread that holds it. Never hold it across a dialog or a
// network call.
Result<FileLock> lock(const fs::path& vault);

// The one write path of an existing note: snapshot the replaced content into
// the history (refusing to write when that fails), replace the file's text
// atomically, and with `checkpoint` record the write for the thread's
// current agent. Never creates a note (not_found); never writes a note whose
// real path lies outside the notes folder (invalid_path "{rel} points
// outside the vault"). Holds the vault's lock.
Status write_note_with_history(const fs::path& vault, std::string_view rel, std::string_view text, bool checkpoint);

// A new empty note "<sanitized name>.md" under a free name in the folder;
// returns its rel. not_found (folder rel) when the folder is not a directory;
// invalid_path "{folder rel} points outside the vault" when a link leads it
// out of the notes folder (so for create_folder too).
Result<std::string> create_note(const fs::path& vault, std::string_view folder_rel, std::string_view name);

// A new empty folder under a free name; returns its rel.
Result<std::string> create_folder(const fs::path& vault, std::string_view folder_rel, std::string_view name);

// The first free candidate in the folder: "base.ext" (or "base"), then
// "base 2.ext", "base 3.ext", ... A name is taken when anything exists there,
// a dangling symbolic link included. Creators must still create exclusively:
// the name can be taken between this check and the creation.
fs::path available_path(const fs::path& folder, std::string_view base, std::optional<std::string_view> ext);

}  // namespace vaskel::notes
