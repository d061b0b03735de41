// The front end's note and history commands. Each takes the open vault from
// the application state first (no_vault when none is open); the editor's
// text writes register themselves in SelfWrites so the watcher stays quiet.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "session/app_state.hpp"
#include "session/self_writes.hpp"
#include "vault/history.hpp"
#include "vault/note_save.hpp"

namespace vaskel::commands {

Result<std::string> read_note(const AppState& state, const std::string& rel);
// Whether saves of the note can go through: false for a note that a link
// leads out of the notes folder, which is read but never written.
Result<bool> note_writable(const AppState& state, const std::string& rel);

// Overwrites an existing note (never creates one) and records the write.
Status write_note(const AppState& state, SelfWrites& self_writes, const std::string& rel, const std::string& content);

// The editor's save, merged with a change on disk since `base` was loaded;
// refused when `vault` names another vault than the open one.
Result<note_save::SaveOutcome> save_note(const AppState& state, SelfWrites& self_writes, const std::string& rel,
                                         const std::string& content, const std::optional<std::string>& base,
                                         const std::optional<std::string>& vault = std::nullopt);

// `dir` is a folder rel, empty for the notes folder; returns the new rel.
Result<std::string> create_note(const AppState& state, const std::string& dir, const std::string& title);
Result<std::string> create_folder(const AppState& state, const std::string& dir, const std::string& name);

// A kept snapshot of the note's current content, unless it is empty or
// equal to the newest snapshot. A missing note makes nothing.
Status snapshot_note(const AppState& state, const std::string& rel);

// Blocking (the dispatcher runs it on the pool): the note's snapshots,
// newest first, with the agents that wrote them filled in.
Result<std::vector<history::SnapshotMeta>> note_history(const std::filesystem::path& root, const std::string& rel);

// not_found carrying `rel` when there is no such snapshot.
Result<std::string> read_history_snapshot(const AppState& state, const std::string& rel, std::int64_t timestamp);

}  // namespace vaskel::commands
