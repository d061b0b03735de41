// The table of agent tools: each tool's name, access level, input schema and
// handler in one entry, the single source of what an MCP connection is
// offered and of what the tool dispatcher runs. Names, descriptions and
// schemas are read by AI agents and belong to the external interface.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "agents/access.hpp"
#include "base/error.hpp"
#include "base/json_text.hpp"

namespace vaskel::agents::tools {

// One call of a tool, after the dispatcher's common checks (known name,
// level, containment of `path`).
struct Call {
  const std::filesystem::path& vault;
  Level level;
  const nlohmann::json& args;
};

using Handler = std::function<Result<nlohmann::json>(const Call& call)>;

// Writes a tool's result as the pretty JSON text (two-space indent, members
// in ascending order) that dumping its value would give.
using Pretty = std::move_only_function<void(json_text::Writer& out)>;
// A handler for results as large as a note (a task per line, a heading per
// section): the result is written from what the tool gathered, never built
// as a JSON value. Failures come back before anything is written.
using Streamer = std::function<Result<Pretty>(const Call& call)>;

struct Tool {
  std::string name;
  std::string description;
  nlohmann::json input_schema;
  Level level;  // read, write or full; never off
  Handler handler;
  Streamer streamer = nullptr;  // set instead of handler by the tools that write their result
};

// {"properties": properties, "required": [...], "type": "object"}, with
// `required` in the given order and present also when empty.
nlohmann::json object(nlohmann::json properties, const std::vector<std::string>& required);

// A property's schema: {"type": type} and its description when given.
nlohmann::json prop(std::string_view type);
nlohmann::json prop(std::string_view type, std::string_view description);

// The `path` argument of the tools that take one note.
nlohmann::json note_path_prop();

// The 30 tools in catalogue order: the core note tools, then the section
// tools, then the project tools.
const std::vector<Tool>& tools();

// The entry of that exact name; null when there is none.
const Tool* find(std::string_view name);

}  // namespace vaskel::agents::tools
