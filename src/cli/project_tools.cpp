/*
 * Builds the catalogue entries of the board tools: a name, a description, a schema of the
 * arguments and the access level for each. The property schemas are made once at the top and
 * copied into the tools that take them, so an argument such as path or line is described alike
 * wherever it appears. Tools that only list are at read level and those that change a note are at
 * write level. No tool is run here.
 */
#include "cli/project_tools.hpp"

namespace vaskel::cli::project_tools {

using nlohmann::json;

namespace {

// Covers the properties with just a type and a description; those limited to a set of values are
// written out below with an enum list.
json prop(std::string_view type, std::string_view description) {
  return json{{"description", description}, {"type", type}};
}

}  // namespace

std::vector<tools::Tool> definitions() {
  const json path = prop("string", "Note path of the issue, from list_issues");
  const json line = prop("integer", "Line from list_issues");
  // Goes together with line: the number says where the issue was, and the text shows whether it is
  // still there.
  const json text = prop("string", "The issue's `text` from list_issues; refused if the line changed");
  // Offered under the key "text" by add_issue, where it is the content of a new line and not a
  // check on an existing one.
  const json new_text = prop("string", "One line; may include #tag !high @2026-11-10");
  const json project = prop("string", "Project folder path from list_projects; default is all projects");
  const json status = {{"enum", {"todo", "doing", "done", "canceled"}}, {"type", "string"}};
  const json agent =
      prop("string", "Only used when the connection did not say who it is; normally your MCP client name is shown");
  const json priority = {{"enum", {"urgent", "high", "medium", "low", "none"}}, {"type", "string"}};
  const json target_line = prop("integer", "Line of the issue to place it next to, from list_issues");
  const json target_text = prop("string", "That issue's `text` from list_issues");
  const json position = {{"description", "Default after"}, {"enum", {"before", "after"}}, {"type", "string"}};
  const json decision = {{"type", "string"}};

  std::vector<tools::Tool> out;
  // Entries land in the order of the calls below, which is the catalogue order. The description
  // comes last here only in the parameters; Tool takes it second.
  auto add = [&](std::string name, Level level, json properties, std::vector<std::string> required,
                 std::string description) {
    out.push_back({std::move(name), std::move(description), tools::object(std::move(properties), required), level});
  };
  // json::object() is an empty object; plain braces would make a null value instead.
  add("list_projects", Level::read, json::object(), {},
      "List projects (folders marked as projects) with issue counts by status.");
  // Nothing is required, so both arguments only narrow the list.
  add("list_issues", Level::read, {{"project", project}, {"status", status}}, {},
      "List issues — the task lines of a project's notes — with status, priority, due date, tags and decision "
      "notes.");
  add("next_issue", Level::read, {{"project", project}}, {},
      "The issue to work on next: in-progress first, then by priority and due date.");
  add("claim_issue", Level::write, {{"path", path}, {"line", line}, {"text", text}, {"agent", agent}},
      {"path", "line", "text"},
      "Mark an issue as in progress and show on the board that this agent is working on it.");
  // The same status schema is optional in list_issues and add_issue; only the required list makes
  // it compulsory here.
  add("set_issue_status", Level::write, {{"path", path}, {"line", line}, {"text", text}, {"status", status}},
      {"path", "line", "text", "status"},
      "Change an issue's status (todo, doing, done, canceled). Leaving doing releases the claim.");
  add("set_issue_priority", Level::write, {{"path", path}, {"line", line}, {"text", text}, {"priority", priority}},
      {"path", "line", "text", "priority"},
      "Set an issue's priority (urgent, high, medium, low), or clear it with none.");
  // Both issues are named by a line and its text. The position stays out of the required list
  // because it has a default.
  add("move_issue", Level::write,
      {{"path", path},
       {"line", line},
       {"text", text},
       {"target_line", target_line},
       {"target_text", target_text},
       {"position", position}},
      {"path", "line", "text", "target_line", "target_text"},
      "Reorder an issue within its note: move it, with the notes indented under it, just before or after another "
      "issue of the same note and nesting. Order on the board follows the order of lines.");
  add("add_decision", Level::write, {{"path", path}, {"line", line}, {"text", text}, {"decision", decision}},
      {"path", "line", "text", "decision"}, "Record a one-line decision or progress note under an issue.");
  add("add_issue", Level::write, {{"project", project}, {"text", new_text}, {"status", status}},
      {"project", "text"}, "Add an issue to a project's Tasks.md note (status defaults to todo).");
  return out;
}

}  // namespace vaskel::cli::project_tools
