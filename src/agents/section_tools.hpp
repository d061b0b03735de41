// Agent tools that work on one section of a long note instead of the whole
// text: its outline, one section read, one section edited.
#pragma once

#include <vector>

#include "agents/tools_catalogue.hpp"

namespace vaskel::agents::section_tools {

// get_outline, read_section, edit_section, in this order.
std::vector<tools::Tool> definitions();

}  // namespace vaskel::agents::section_tools
