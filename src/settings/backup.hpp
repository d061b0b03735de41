// The file work of backups: one ZIP archive of a vault's notes and data
// folder per run, written into a folder outside the vault, and the pruning
// of the vault's older archives by a day, week and month rule. When backups
// run, and how an attempt is recorded and announced, is backup_schedule.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "settings/backup_record.hpp"

namespace vaskel::backup {

namespace fs = std::filesystem;

// A local date and time to the minute, as an archive's name carries it.
using LocalMinute = std::chrono::local_time<std::chrono::minutes>;

// "<sanitized vault name>-%Y-%m-%d-%H%M.zip".
std::string archive_name(std::string_view vault_name, LocalMinute at);

// The stamp of a name made by archive_name for this vault name; none for
// any other name (another vault's prefix, no ".zip", a stamp that is not
// exactly "YYYY-MM-DD-HHMM" or not a real date and time).
std::optional<LocalMinute> parse_archive_name(std::string_view name, std::string_view vault_name);

// Creates the folder when missing and proves it writable with a probe file;
// refuses the vault folder itself or any folder below it (canonical paths,
// compared component-wise). A folder inside the vault is created and
// probed before it is refused.
Status check_folder(const fs::path& vault, const fs::path& folder);

// Writes "<name>-<stamp>.zip" into the folder (through a private temporary
// folder "<...>.zip.part-<owner>-XXXXXX" and a rename) and prunes the
// vault's older archives; first removes what killed runs of this vault
// left. Returns the record of the written archive (ok true). After a
// failure no partial archive is left under a final name and the earlier
// archives are untouched, with one exception: when files exist that could
// not be read, the archive of all the rest stays, nothing is pruned, and
// the run fails with other "N files could not be read and are left out of
// <archive>".
Result<BackupRecord> run(const fs::path& vault, std::string_view vault_name, const fs::path& folder);

// run with the instant of the run given: its local date and time name the
// archive and its local date is "today" of the retention.
Result<BackupRecord> run_at(const fs::path& vault, std::string_view vault_name, const fs::path& folder,
                            std::chrono::system_clock::time_point now);

// The archive comment that marks an archive as one vault's: two vaults whose
// cleaned names are equal can share a backup folder without pruning each
// other's archives. Holds the vault's canonical path (its path as given when
// it has none).
std::string owner_mark(const fs::path& vault);

// True when the file is a regular file whose ZIP end record carries exactly
// this mark as the archive comment.
bool owned_by(const fs::path& archive, std::string_view mark);

// One suggested backup folder: "iCloud Drive" or "Dropbox".
struct Suggestion {
  std::string label;
  fs::path path;
};

// The "Vaskel Backups" folders of the cloud drives found in the home folder:
// iCloud Drive first, then Dropbox, each when found. Nothing is created.
std::vector<Suggestion> suggestions(const fs::path& home);

namespace collect {

// Appends (file path, entry name) for every file below the folder, depth
// first, each folder's entries in byte order of their names; entry names are
// "<prefix>/<name>/...". Symbolic links, ".DS_Store" and the folder
// ".vaskel/history" are left out; a folder that cannot be listed adds
// nothing. Never fails.
void walk(const fs::path& folder, std::string_view prefix, std::vector<std::pair<fs::path, std::string>>& out);

}  // namespace collect

// Of the given archives (name and stamp, in folder order), the names to
// delete, in the same order. Kept: the newest of all; the newest of each
// date up to 6 days back; of each ISO week up to 27 days back; of each
// calendar month up to 5 months back. Archives dated after today fall in no
// bucket.
std::vector<std::string> plan_retention(const std::vector<std::pair<std::string, LocalMinute>>& archives,
                                        std::chrono::year_month_day today);

// Deletes what plan_retention picks among this vault's archives in the
// folder: names of this vault name that carry `mark`. Everything else in
// the folder is never touched, nor is the archive named `written` (the one
// the run just wrote). Failures are ignored.
void prune(const fs::path& folder, std::string_view vault_name, std::string_view mark,
           std::chrono::year_month_day today, std::string_view written = {});

}  // namespace vaskel::backup
