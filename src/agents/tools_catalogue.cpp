/*
 * Builds the JSON schemas that describe tool arguments and joins the tool lists of three modules
 * into one table, searched by exact name. The table is made on first use and kept for the rest of
 * the run.
 */
#include "agents/tools_catalogue.hpp"

#include "agents/note_tools.hpp"
#include "agents/project_tools.hpp"
#include "agents/section_tools.hpp"

namespace vaskel::agents::tools {

using nlohmann::json;

json object(json properties, const std::vector<std::string>& required) {
  // Empty braces make a null json, which becomes {} here so that the schema's properties are an
  // object.
  if (!properties.is_object()) properties = json::object();
  json schema = json::object();
  schema["type"] = "object";
  schema["properties"] = std::move(properties);
  schema["required"] = json::array();
  for (const auto& name : required) schema["required"].push_back(name);
  return schema;
}

json prop(std::string_view type) { return json{{"type", type}}; }

json prop(std::string_view type, std::string_view description) {
  return json{{"description", description}, {"type", type}};
}

json note_path_prop() { return prop("string", "Note path relative to the vault's notes folder, e.g. projects/app.md"); }

const std::vector<Tool>& tools() {
  // Never changed once built, so the pointers find returns stay valid; the initialisation runs
  // once even with several threads.
  static const std::vector<Tool> table = [] {
    std::vector<Tool> out = note_tools::definitions();
    for (auto& t : section_tools::definitions()) out.push_back(std::move(t));
    for (auto& t : project_tools::definitions()) out.push_back(std::move(t));
    return out;
  }();
  return table;
}

const Tool* find(std::string_view name) {
  for (const auto& t : tools())
    if (t.name == name) return &t;
  return nullptr;
}

}  // namespace vaskel::agents::tools
