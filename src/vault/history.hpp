// Note history: before a note is overwritten, the text it held is kept as a
// snapshot file under .vaskel/history/<rel>/<ms>. Editor saves coalesce to
// one snapshot per two minutes; checkpoints always keep their own.
//
// Snapshots are raw bytes: the write path hands over whatever the note held,
// valid UTF-8 or not, so that no write loses a note's previous content.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/error.hpp"

namespace vaskel::history {

namespace fs = std::filesystem;

// A snapshot counts as recent while now minus its stamp is below this.
inline constexpr std::int64_t kCoalesceWindowMs = 120'000;
// Snapshots kept per history folder; older ones are pruned.
inline constexpr std::size_t kMaxSnapshots = 30;

struct SnapshotMeta {
  std::int64_t timestamp = 0;
  std::int64_t size = 0;
  // The agent whose write produced this snapshot's text, when known.
  std::optional<std::string> agent;

  bool operator==(const SnapshotMeta&) const = default;
};

// {"timestamp", "size", "agent"?}: agent is left out when absent.
void to_json(nlohmann::ordered_json& j, const SnapshotMeta& m);

// The history folder of `rel` (`.vaskel/history/<rel>`), after moving a
// legacy folder of the note (named without ".md") into it. Never fails.
// `rel` must already have passed vault::resolve_rel; every other function
// here checks that itself, so no rel reaches outside the history folder.
fs::path history_dir(const fs::path& vault, std::string_view rel);

// Keep `old_text` (raw bytes) as a snapshot of `rel` by the coalescing rule.
// Empty text, or text equal to the newest snapshot, makes no new snapshot
// (a checkpoint then marks that snapshot kept). The snapshot is on disk
// (file and folder flushed) when this returns success. `now_ms` is the
// current time, for callers that control the clock.
Status snapshot_note(const fs::path& vault, std::string_view rel, std::string_view old_text, bool checkpoint);
Status snapshot_note(const fs::path& vault, std::string_view rel, std::string_view old_text, bool checkpoint,
                     std::int64_t now_ms);

// Add one snapshot to a history folder, flushed, then prune to kMaxSnapshots.
Status write_new_snapshot(const fs::path& dir, std::string_view text, bool keep);
Status write_new_snapshot(const fs::path& dir, std::string_view text, bool keep, std::int64_t now_ms);

// Stamps of the snapshots in a history folder, ascending; empty when the
// folder cannot be listed.
std::vector<std::int64_t> list_timestamps(const fs::path& dir);

// The note's snapshots, newest first, with `agent` absent.
std::vector<SnapshotMeta> list_snapshots(const fs::path& vault, std::string_view rel);

// Text of one snapshot: not_found carrying `rel` when there is none, io when
// it cannot be read or is not UTF-8.
Result<std::string> read_snapshot(const fs::path& vault, std::string_view rel, std::int64_t timestamp);

// The largest stamp of the note's history.
std::optional<std::int64_t> newest(const fs::path& vault, std::string_view rel);

// Carry a note's or folder's history along with a rename or move. Never
// fails; an existing history at the new place is left alone.
void migrate(const fs::path& vault, std::string_view old_rel, std::string_view new_rel);

}  // namespace vaskel::history
