// Agent tools for the project board: projects, their issues, and the edits
// of one issue line.
#pragma once

#include <vector>

#include "cli/tools_catalogue.hpp"

namespace vaskel::cli::project_tools {

// The nine project tools in catalogue order.
std::vector<tools::Tool> definitions();

}  // namespace vaskel::cli::project_tools
