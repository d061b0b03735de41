// The front end's project, issue and agent-activity commands: each takes the
// open vault and calls one function of the projects and issues code or one
// reader of the agent log. The user's own edits never carry a checkpoint.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "projects/agent_activity.hpp"
#include "projects/issue_context.hpp"
#include "projects/projects.hpp"
#include "session/app_state.hpp"
#include "session/self_writes.hpp"
#include "text/issues.hpp"
#include "vault/agent_log.hpp"

namespace vaskel::commands {

namespace fs = std::filesystem;

// Readers, run on the blocking pool with the root taken beforehand.
Result<std::vector<issues::Issue>> vault_issues(const fs::path& root);

// Writers, run in place.
Status set_project(const AppState& state, const std::string& rel, bool on);
Result<std::string> add_issue(const AppState& state, const std::string& project, const std::string& text,
                              std::optional<issues::IssueStatus> status);
Result<std::string> create_issue_note(const AppState& state, const std::string& project, const std::string& title,
                                      const std::optional<std::string>& body);
Result<std::string> write_issue_context(const AppState& state, SelfWrites& self_writes, const std::string& rel,
                                        std::size_t start, std::size_t end, const std::string& rev,
                                        const std::string& content);

}  // namespace vaskel::commands
