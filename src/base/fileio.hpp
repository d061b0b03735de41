// The one place that reads and writes whole files. Reads open with
// O_NONBLOCK so that a FIFO or device named like a note cannot hang a walk;
// anything that is not a regular file is refused as unreadable.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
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

// Every byte to an open descriptor, across short writes and interruptions.
Status write_all(int fd, std::string_view bytes);

// Plain overwrite: create or truncate, write every byte.
Status write_file(const fs::path& path, std::string_view bytes);

// Plain overwrite of an existing file in place: written from the start, then
// cut to the new length, with room for a longer text taken first. Not
// atomic: only for files whose folder cannot take replace_file's temporary
// file. False, with nothing created, when the file is gone.
Result<bool> overwrite_file(const fs::path& path, std::string_view bytes);

// ---- Replacing a file whole ------------------------------------------------
// A reader, or a crash at any moment, sees either the old bytes or the new,
// never an empty, shortened or mixed file: the new bytes go to a temporary
// file beside the file (an unpredictable name, created with
// O_CREAT|O_EXCL|O_NOFOLLOW, so nothing planted under it can redirect the
// write), are flushed (fdatasync), and the temporary file is renamed over
// the file; then the folder is flushed, so the rename itself survives a
// power loss. A full disk fails the write and leaves the file as it was.
// The rename gives the file a new inode: hard links to the old one keep the
// old bytes.

struct ReplaceOptions {
  // The new file's permission bits; none keeps those of the file replaced
  // (0666 less the umask when there is none yet). Its owner and group are
  // kept where the system allows.
  std::optional<unsigned> mode = std::nullopt;
  // A symbolic link at the path: followed, so that the file it leads to is
  // replaced and the link stays; or replaced itself (for files of our own,
  // where a planted link must never lead elsewhere).
  bool follow_link = true;
  // prepare_replace only starts writing the new bytes to disk; the wait for
  // them is PreparedReplace::flush (or commit). A writer of many files
  // prepares them all before it flushes any, so that the flushes share the
  // journal's commits instead of waiting for one each.
  bool defer_flush = false;
};

class FileSystemFlush;

// The new bytes written and flushed beside the file, not yet in place. For
// writers of many files, which prepare every file first and rename after,
// so that the flushes overlap. Dropped without commit, it removes its
// temporary file. A deferred flush keeps the temporary file open until
// flush() or commit().
class PreparedReplace {
 public:
  PreparedReplace() = default;
  PreparedReplace(PreparedReplace&& other) noexcept;
  PreparedReplace& operator=(PreparedReplace&& other) noexcept;
  PreparedReplace(const PreparedReplace&) = delete;
  PreparedReplace& operator=(const PreparedReplace&) = delete;
  ~PreparedReplace();

  // Waits until the new bytes are on disk; nothing to do when they are, or
  // when `whole`, a flush of their whole file system, covers them. On
  // failure the temporary file is removed and commit refuses.
  Status flush(const FileSystemFlush* whole = nullptr);
  // Renames the new file over the target, flushing it first when that was
  // deferred: nothing is ever renamed into place before it is on disk. With
  // `sync_folder` the folder is flushed after (writers of many files flush
  // each folder once instead). With `hold_replaced` the replaced file stays
  // open until this object goes, so that its blocks are freed then and not
  // in the rename: where freed blocks are discarded at once (ext4 without a
  // journal, mounted with "discard") that is milliseconds a file, which a
  // writer of many files can spend after it has answered.
  Status commit(bool sync_folder = true, bool hold_replaced = false);
  // The file that commit replaces (the link's target when one was followed).
  const fs::path& target() const { return target_; }

 private:
  friend Result<PreparedReplace> prepare_replace(const fs::path&, std::string_view, const ReplaceOptions&);
  friend class FileSystemFlush;
  fs::path temp_;
  fs::path target_;
  int fd_ = -1;           // open while the flush is deferred
  int replaced_fd_ = -1;  // the replaced file, when commit holds it
  // Of a deferred flush: the file system, and the moments (counted with
  // FileSystemFlush's) before the temporary file was made and after its
  // bytes were written.
  std::uint64_t device_ = 0;
  std::uint64_t begun_ = 0;
  std::uint64_t written_ = 0;
};

Result<PreparedReplace> prepare_replace(const fs::path& path, std::string_view bytes, const ReplaceOptions& opts = {});

// ---- One flush for many files ----------------------------------------------
// A writer of many files flushes them with one syncfs of their file system
// instead of an fdatasync each: each fdatasync ends in a cache flush of the
// disk's own, and they cost the rewriting of many notes more than all else.
// The one flush stands for theirs only where that is known to hold:
// - Linux reports through syncfs every write to the file system that failed
//   since the descriptor it is given was opened (5.8 on; before, it
//   reported none); the descriptor is opened when this object is made,
//   before any file it covers is written;
// - the file system is a local one whose syncfs writes every file's data
//   and metadata to the disk and flushes its cache (ext2/3/4, XFS, Btrfs);
//   FUSE, network and stacked file systems may not pass it on to where the
//   data lives;
// - little else is waiting to be written: syncfs writes everything dirty on
//   the file system, other programs' files too, and a large copy under way
//   would hold the writer up for seconds.
// Anywhere else, or when syncfs fails (it cannot say whose write failed),
// flush() says so and the writer flushes each file, which also names the
// file that failed.
class FileSystemFlush {
 public:
  // A writer's own dirty bytes are few; past this much dirty data in the
  // page cache, flush() leaves the flushing to each file.
  static constexpr std::uint64_t kDirtyLimit = 64ull << 20;

  // The file system that holds `folder`.
  explicit FileSystemFlush(const fs::path& folder, std::uint64_t dirty_limit = kDirtyLimit);
  FileSystemFlush(const FileSystemFlush&) = delete;
  FileSystemFlush& operator=(const FileSystemFlush&) = delete;
  ~FileSystemFlush();

  // Flushes the whole file system. True when every write to it since this
  // object was made is on disk now (files' data, new names, renames);
  // false when that is not known, and then no file counts as flushed.
  bool flush();
  // True when the last flush() stands for the file's own: a deferred flush
  // on this file system, written after this object was made and before
  // that flush began.
  bool covers(const PreparedReplace& file) const;

 private:
  std::uint64_t dirty_limit_;
  int fd_ = -1;  // the folder, while one flush can stand for all
  std::uint64_t device_ = 0;
  bool twice_ = false;  // see flush()
  std::uint64_t opened_ = 0;
  std::uint64_t flushed_ = 0;  // when the last good flush began; 0: none
};

// prepare_replace and commit in one.
Status replace_file(const fs::path& path, std::string_view bytes, const ReplaceOptions& opts = {});

// True for the names of replace_file's temporary files: hidden, never
// notes, and gone again once the write is done.
bool is_replace_temp(std::string_view file_name);

// Where a chain of symbolic links at `path` ends (the path itself when it is
// no link); the end need not exist. io for a loop or an unreadable link.
Result<fs::path> final_target(const fs::path& path);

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
