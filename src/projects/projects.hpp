// Projects: folders under the notes folder marked by an empty
// `.vaskel-project` file. Listing them with counts of their issues,
// collecting issues, appending new issues and issue notes, and choosing the
// issue to work on next. No state: every call reads the folders afresh.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.hpp"
#include "text/issues.hpp"

namespace vaskel::projects {

namespace fs = std::filesystem;

inline constexpr std::string_view kMarker = ".vaskel-project";

struct ProjectSummary {
  std::string rel;
  std::string name;
  std::size_t todo = 0;
  std::size_t doing = 0;
  std::size_t done = 0;
  std::size_t canceled = 0;
  bool operator==(const ProjectSummary&) const = default;
};

// {"rel", "name", "todo", "doing", "done", "canceled"} in this order.
nlohmann::ordered_json to_json(const ProjectSummary& p);
void to_json(nlohmann::ordered_json& j, const ProjectSummary& p);
void to_json(nlohmann::json& j, const ProjectSummary& p);

struct Entry {
  fs::path path;
  std::string name;  // lossy UTF-8
};

// The folder's entries not beginning with ".", stably sorted by their
// lower-cased names; a folder that cannot be listed has none.
std::vector<Entry> visible_entries(const fs::path& folder);

// True when the folder holds the marker as a regular file.
bool is_project(const fs::path& folder);

// The folder of a would-be project; the notes root is refused.
Result<fs::path> project_dir(const fs::path& vault, std::string_view rel);

Status set_project(const fs::path& vault, std::string_view rel, bool on);

Result<std::vector<ProjectSummary>> list_projects(const fs::path& vault);

Result<std::vector<issues::Issue>> project_issues(const fs::path& vault, std::string_view rel);

// The issues of every note under `folder`, its own notes before those of its
// sub-folders; with `stop_at_projects`, nested projects are left out.
Result<std::vector<issues::Issue>> issues_in(const fs::path& vault, const fs::path& folder, bool stop_at_projects);

// Appends one issue line to the project's Backlog.md, else Tasks.md (made
// when missing); the rel of that file.
Result<std::string> add_issue(const fs::path& vault, std::string_view project, std::string_view text,
                              issues::IssueStatus status);

// A new note in the project's issues folder; its rel.
Result<std::string> create_issue_note(const fs::path& vault, std::string_view project, std::string_view title,
                                      std::string_view body);

// Doing before todo, then by priority rank (none last), then by due date
// text ("9999" when none); the first of equals wins.
std::optional<issues::Issue> next_issue(std::vector<issues::Issue> list);

}  // namespace vaskel::projects
