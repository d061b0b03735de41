// Agent tools for the project board: projects, their issues, and the edits
// of one issue line.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "agents/tools_catalogue.hpp"
#include "base/error.hpp"
#include "text/issues.hpp"

namespace vaskel::agents::project_tools {

// The nine project tools in catalogue order.
std::vector<tools::Tool> definitions();

// The issues an agent may see for the optional `project` argument: that
// project's, or every project's; nothing that leads out of the notes folder.
Result<std::vector<issues::Issue>> scoped(const std::filesystem::path& root, const nlohmann::json& args);

// "todo", "doing", "done", "canceled", exactly.
Result<issues::IssueStatus> status_of(std::string_view word);

}  // namespace vaskel::agents::project_tools
