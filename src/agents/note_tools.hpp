// The eighteen core note tools of the catalogue and what runs them after the
// dispatcher's common checks.
#pragma once

#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "agents/tools_catalogue.hpp"
#include "vault/vault.hpp"

namespace vaskel::agents::note_tools {

// The eighteen core tools in catalogue order.
std::vector<tools::Tool> definitions();

// Appends {"modifiedMs", "path", "title"} for every note of the tree whose
// rel lies under `folder` ("" for all), folders flattened in place.
void flatten(const std::vector<vault::TreeNode>& nodes, std::string_view folder, nlohmann::json& out);

}  // namespace vaskel::agents::note_tools
