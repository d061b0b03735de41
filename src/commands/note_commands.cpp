/*
 * Carries out the note and history commands against the open vault. A command given the state
 * takes the root first and leaves with that error if there is none, then passes the root and the
 * relative path to the vault code. The editor's two text writes, write_note and save_note, go on
 * to record the written path, and only after the write has succeeded. note_history is handed its
 * root instead, since it runs away from the state.
 */
#include "commands/note_commands.hpp"

#include "base/fileio.hpp"
#include "vault/agent_log.hpp"
#include "vault/notes.hpp"
#include "vault/vault.hpp"
#include "vault/vault_guard.hpp"

namespace vaskel::commands {

namespace {

// After a successful write: the watcher must not report it back.
void record_write(SelfWrites& self_writes, const std::filesystem::path& root, const std::string& rel) {
  // A path that does not resolve is skipped without an error: the write itself has already gone
  // through and its result must stand.
  if (auto path = vault::resolve_rel(root, rel)) self_writes.record(*path);
}

}  // namespace

Result<std::string> read_note(const AppState& state, const std::string& rel) {
  const auto root = VTRY(state.root());
  return notes::read_note(root, rel);
}

Result<bool> note_writable(const AppState& state, const std::string& rel) {
  const auto root = VTRY(state.root());
  // Separates two cases: a rel that does not resolve is an error, while one that resolves but has
  // no real path under the root is a successful answer of false.
  VCHECK(vault::resolve_rel(root, rel));
  return vault_guard::real_path(root, rel).has_value();
}

Status write_note(const AppState& state, SelfWrites& self_writes, const std::string& rel, const std::string& content) {
  const auto root = VTRY(state.root());
  // A failed write leaves here, so no record is made that could hide a later change from outside.
  VCHECK(notes::write_note_with_history(root, rel, content, false));
  record_write(self_writes, root, rel);
  return {};
}

Result<note_save::SaveOutcome> save_note(const AppState& state, SelfWrites& self_writes, const std::string& rel,
                                         const std::string& content, const std::optional<std::string>& base,
                                         const std::optional<std::string>& vault) {
  // Read once and used for the vault check, the save and the record, so all three concern the same
  // vault.
  const auto root = VTRY(state.root());
  // A window that has not yet heard of a vault switch would write its text
  // into the same name of the other vault.
  if (vault && *vault != fileio::path_text(root)) return fail(AppError::conflict("another vault is open now"));
  auto outcome = VTRY(note_save::save(root, rel, content, base));
  record_write(self_writes, root, rel);
  return outcome;
}

Result<std::string> create_note(const AppState& state, const std::string& dir, const std::string& title) {
  const auto root = VTRY(state.root());
  return notes::create_note(root, dir, title);
}

Result<std::string> create_folder(const AppState& state, const std::string& dir, const std::string& name) {
  const auto root = VTRY(state.root());
  return notes::create_folder(root, dir, name);
}

Status snapshot_note(const AppState& state, const std::string& rel) {
  const auto root = VTRY(state.root());
  const auto path = VTRY(vault::resolve_rel(root, rel));
  // Raw bytes, as the write path keeps them; unreadable counts as empty.
  std::string current;
  if (auto bytes = fileio::read_file(path)) current = std::move(*bytes);
  return history::snapshot_note(root, rel, current, true);
}

Result<std::vector<history::SnapshotMeta>> note_history(const std::filesystem::path& root, const std::string& rel) {
  VCHECK(vault::resolve_rel(root, rel));
  auto snapshots = history::list_snapshots(root, rel);
  // Fills the agents into the list in place, so it has to follow the listing.
  agent_log::attribute(root, rel, snapshots);
  return snapshots;
}

Result<std::string> read_history_snapshot(const AppState& state, const std::string& rel, std::int64_t timestamp) {
  const auto root = VTRY(state.root());
  VCHECK(vault::resolve_rel(root, rel));
  return history::read_snapshot(root, rel, timestamp);
}

}  // namespace vaskel::commands
