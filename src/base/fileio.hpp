// The one place that reads and writes whole files. Reads open with
// O_NONBLOCK so that a FIFO or device named like a note cannot hang a walk;
// anything that is not a regular file is refused as unreadable.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace vaskel::fileio {

namespace fs = std::filesystem;

// Whole contents of a regular file (symbolic links followed). A file that is
// not regular fails with io (EINVAL for "not a regular file").
Result<std::string> read_file(const fs::path& path);

// As read_file, but the bytes must be valid UTF-8 (io otherwise).
Result<std::string> read_text(const fs::path& path);

// The bytes of a regular file from `offset` to its end, read as read_file
// reads, with the file's size when it was opened; an offset at or past the
// end gives no bytes. For readers that follow a growing file.
struct FileSlice {
  std::uint64_t size = 0;
  std::string bytes;
};
Result<FileSlice> read_file_from(const fs::path& path, std::uint64_t offset);

// At most the first `max_bytes` of a regular file, refused as read_file
// refuses; for readers that only need a note's beginning.
Result<std::string> read_prefix(const fs::path& path, std::size_t max_bytes);

// Plain overwrite: create or truncate, write every byte.
Status write_file(const fs::path& path, std::string_view bytes);

// Plain overwrite of an existing file in place: written from the start, then
// cut to the new length. Truncating to nothing first makes ext4 push the
// data out at close, so rewriting a few hundred notes waited on the disk
// once per note. False, with nothing created, when the file is gone.
Result<bool> overwrite_file(const fs::path& path, std::string_view bytes);

// Write to a unique temporary file beside the target, flush it, rename it
// over the target and flush the folder, so a crash leaves the old or the new
// file, never half of one. `mode` applies to the new file.
Status write_atomic(const fs::path& path, std::string_view bytes, unsigned mode = 0644);

// Create a new file that must not exist yet (O_CREAT|O_EXCL|O_NOFOLLOW) and
// write the bytes. EEXIST comes back as io with that errno.
Status create_exclusive(const fs::path& path, std::string_view bytes);

// Flush a file's data, or a folder's entries, to disk.
Status sync_path(const fs::path& path);

// Rename that never replaces an existing target (renameat2 RENAME_NOREPLACE).
Status rename_noreplace(const fs::path& from, const fs::path& to);

// True when the path is a regular file (symbolic links followed).
bool is_regular(const fs::path& path);
// True when the path is a directory (symbolic links followed).
bool is_dir(const fs::path& path);
// True when something exists at the path, not following a final link.
bool exists_nofollow(const fs::path& path);

// UTF-8 helpers.
bool valid_utf8(std::string_view s);
// Invalid sequences replaced by U+FFFD, as a lossy conversion does.
std::string lossy_utf8(std::string_view s);
// A path's bytes as lossy UTF-8 text.
std::string path_text(const fs::path& p);

}  // namespace vaskel::fileio
