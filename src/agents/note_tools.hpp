// The eighteen core note tools of the catalogue, run after the dispatcher's
// common checks.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "agents/access.hpp"
#include "base/error.hpp"
#include "vault/vault.hpp"

namespace vaskel::cli::note_tools {

// None when `name` is not a core tool.
std::optional<Result<nlohmann::json>> call(const std::filesystem::path& vault, Level level, std::string_view name,
                                           const nlohmann::json& args);

// Appends {"modifiedMs", "path", "title"} for every note of the tree whose
// rel lies under `folder` ("" for all), folders flattened in place.
void flatten(const std::vector<vault::TreeNode>& nodes, std::string_view folder, nlohmann::json& out);

}  // namespace vaskel::cli::note_tools
