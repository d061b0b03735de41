// The catalogue of agent tools: the single source of what an MCP connection
// is offered and of what the tool dispatcher accepts. Names, descriptions and
// schemas are read by AI agents and are part of the external interface.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "agents/access.hpp"

namespace vaskel::cli::tools {

struct Tool {
  std::string name;
  std::string description;
  nlohmann::json input_schema;
  Level level;  // read, write or full; never off

  bool operator==(const Tool&) const = default;
};

// {"properties": properties, "required": [...], "type": "object"}, with
// `required` in the given order and present also when empty.
nlohmann::json object(nlohmann::json properties, const std::vector<std::string>& required);

// The 30 tools in catalogue order: the core note tools, then the section
// tools, then the project tools. Built anew on every call.
std::vector<Tool> tools();

// The catalogue entry of that exact name.
std::optional<Tool> find(std::string_view name);

}  // namespace vaskel::cli::tools
