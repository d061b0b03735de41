/*
 * Runs the project and issue commands on the open vault. The writers take the root from the state
 * and stop at the first error, while vault_issues gets its root from the caller because it runs on
 * the pool. Only write_issue_context records a self-write.
 */
#include "commands/project_commands.hpp"

#include "settings/config.hpp"
#include "settings/templates.hpp"
#include "vault/vault.hpp"

namespace vaskel::commands {

Result<std::vector<issues::Issue>> vault_issues(const fs::path& root) {
  return projects::issues_in(root, vault::notes_dir(root), false);
}

Status set_project(const AppState& state, const std::string& rel, bool on) {
  const auto root = VTRY(state.root());
  VCHECK(projects::set_project(root, rel, on));
  // Switching a project off ends here; templates are seeded only when one is switched on, in the
  // language of the current settings.
  if (!on) return {};
  // The folder stays a project when the seeding fails; the error is the reply.
  return templates::seed_project_templates(root, config::load().language == config::Language::zh_cn);
}

Result<std::string> add_issue(const AppState& state, const std::string& project, const std::string& text,
                              std::optional<issues::IssueStatus> status) {
  const auto root = VTRY(state.root());
  return projects::add_issue(root, project, text, status.value_or(issues::IssueStatus::Todo));
}

Result<std::string> create_issue_note(const AppState& state, const std::string& project, const std::string& title,
                                      const std::optional<std::string>& body) {
  const auto root = VTRY(state.root());
  // A missing body and an empty one give the same note.
  return projects::create_issue_note(root, project, title, body.value_or(std::string()));
}

Result<std::string> write_issue_context(const AppState& state, SelfWrites& self_writes, const std::string& rel,
                                        std::size_t start, std::size_t end, const std::string& rev,
                                        const std::string& content) {
  const auto root = VTRY(state.root());
  // A refused write returns here, before anything is recorded.
  std::string next = VTRY(issue_context::write(root, rel, start, end, rev, content));
  // The editor's own write: the watcher must not report it back.
  self_writes.record(VTRY(vault::resolve_rel(root, rel)));
  return next;
}

}  // namespace vaskel::commands
