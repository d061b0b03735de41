/*
 * Answers the project and issue tools and builds their catalogue entries. Listings go through
 * scoped(), which gathers the issues of one project or of them all and drops what lies outside the
 * vault; list_issues then filters the result and next_issue picks one from it. Edits read a Target
 * of path, line and text, check their extra words such as a status or priority, and pass
 * everything to the issue code. Arguments are read before the edit is called, so a bad one ends
 * the call with nothing changed.
 */
#include "agents/project_tools.hpp"

#include <fmt/core.h>

#include "agents/tools.hpp"
#include "projects/issue_edits.hpp"
#include "projects/issue_move.hpp"
#include "projects/projects.hpp"
#include "vault/vault_guard.hpp"

namespace vaskel::agents::project_tools {

using nlohmann::json;
namespace fs = std::filesystem;
using issues::Issue;

namespace {

// Cuts from the first to the last character that is not a slash: in "/a/b/" these are at 1 and 3,
// so three characters, "a/b", are kept.
std::string strip_slashes(std::string s) {
  const auto first = s.find_first_not_of('/');
  // Empty text or slashes alone have no such character, and substr would throw on npos.
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of('/') - first + 1);
}

json issues_json(const std::vector<Issue>& list) {
  json out = json::array();
  for (const auto& i : list) out.push_back(json(issues::to_json(i)));
  return out;
}

// The optional status of list_issues and add_issue: a non-empty string.
Result<std::optional<issues::IssueStatus>> opt_status(const json& args) {
  const std::string word = tools::opt(args, "status");
  if (word.empty()) return std::nullopt;
  return VTRY(status_of(word));
}

Result<std::size_t> line_arg(const json& args, std::string_view name) {
  if (const auto n = tools::count(args, name)) return static_cast<std::size_t>(*n);
  return fail(AppError::invalid_input(fmt::format("{} is required", name)));
}

// The issue an edit names: path, line, text, read in this order.
struct Target {
  // Line and text travel together: the line says where the issue was, and the text lets the edit
  // tell whether it is still there.
  std::string path;
  std::size_t line = 0;
  std::string text;
};

// The first argument that is missing or of the wrong kind gives the error, and the later ones are
// not looked at.
Result<Target> target(const json& args) {
  Target t;
  t.path = VTRY(tools::arg(args, "path"));
  t.line = VTRY(line_arg(args, "line"));
  t.text = VTRY(tools::arg(args, "text"));
  return t;
}

Result<json> list_projects(const fs::path& root) {
  json out = json::array();
  for (const auto& p : VTRY(projects::list_projects(root)))
    if (vault_guard::rel_inside(root, p.rel)) out.push_back(json(p));
  return out;
}

Result<json> list_issues(const fs::path& root, const json& args) {
  auto list = VTRY(scoped(root, args));
  const auto status = VTRY(opt_status(args));
  // Drops the issues whose status differs; without a status the list stays as scoped() made it, in
  // the same order.
  if (status) std::erase_if(list, [&](const Issue& i) { return i.status != *status; });
  return issues_json(list);
}

Result<json> next_issue(const fs::path& root, const json& args) {
  const auto chosen = projects::next_issue(VTRY(scoped(root, args)));
  // Having nothing to work on is a normal answer, {"issue": null}, so the client can tell it from
  // a failed call.
  return json{{"issue", chosen ? json(issues::to_json(*chosen)) : json(nullptr)}};
}

Result<json> claim_issue(const fs::path& root, const json& args) {
  std::string agent = tools::opt(args, "agent");
  // The fallback keeps the claim from being made under an empty name.
  if (agent.empty()) agent = "agent";
  const auto t = VTRY(target(args));
  VCHECK(issues::claim_issue(root, t.path, t.line, t.text, agent, /*checkpoint=*/true));
  return json{{"claimed", true}};
}

Result<json> set_issue_status(const fs::path& root, const json& args) {
  // Turned into a status before the target is read, so an unknown word is reported ahead of a
  // missing path, line or text.
  const auto status = VTRY(status_of(VTRY(tools::arg(args, "status"))));
  const auto t = VTRY(target(args));
  VCHECK(issues::set_issue_status(root, t.path, t.line, t.text, status, /*checkpoint=*/true));
  return json{{"updated", true}};
}

Result<json> set_issue_priority(const fs::path& root, const json& args) {
  const std::string word = VTRY(tools::arg(args, "priority"));
  std::optional<issues::Priority> priority;
  // "none" leaves the priority empty, which clears it. An unknown word gets an error instead, so
  // that a misspelt "hihg" does not wipe the priority the issue has.
  if (word != "none") {
    priority = issues::priority_from_word(word);
    if (!priority) return fail(AppError::invalid_input("priority must be urgent, high, medium, low or none"));
  }
  const auto t = VTRY(target(args));
  VCHECK(issues::set_issue_priority(root, t.path, t.line, t.text, priority, /*checkpoint=*/true));
  return json{{"updated", true}};
}

Result<json> move_issue(const fs::path& root, const json& args) {
  const auto target_line = VTRY(line_arg(args, "target_line"));
  const std::string position = tools::opt(args, "position");
  // Empty is let through here and means after.
  if (!position.empty() && position != "after" && position != "before")
    return fail(AppError::invalid_input("position must be before or after"));
  const auto t = VTRY(target(args));
  const std::string target_text = VTRY(tools::arg(args, "target_text"));
  // The flag is true for after: "before" gives false, while "after" and an absent position give
  // true. This holds because other words were refused above.
  VCHECK(issue_move::move_issue(root, t.path, t.line, t.text, target_line, target_text, position != "before",
                                /*checkpoint=*/true));
  return json{{"moved", true}};
}

Result<json> add_decision(const fs::path& root, const json& args) {
  const auto t = VTRY(target(args));
  const std::string decision = VTRY(tools::arg(args, "decision"));
  VCHECK(issues::add_issue_note(root, t.path, t.line, t.text, decision, /*checkpoint=*/true));
  return json{{"added", true}};
}

Result<json> add_issue(const fs::path& root, const json& args) {
  const auto status = VTRY(opt_status(args));
  const std::string project = VTRY(tools::arg(args, "project"));
  const std::string text = VTRY(tools::arg(args, "text"));
  // The folder that was checked is the one written to.
  const std::string folder = strip_slashes(project);
  VCHECK(vault_guard::contained_rel(root, folder));
  const std::string path = VTRY(projects::add_issue(root, folder, text, status.value_or(issues::IssueStatus::Todo)));
  return json{{"path", path}};
}

}  // namespace

// Turns an unknown word into an error that lists the accepted ones. Both the optional status of
// opt_status and the required one of set_issue_status come through here, so they accept the same
// words.
Result<issues::IssueStatus> status_of(std::string_view word) {
  if (const auto s = issues::status_from_word(word)) return *s;
  return fail(AppError::invalid_input("status must be todo, doing, done or canceled"));
}

// With a project in the arguments just that folder is searched, with its outer slashes removed;
// otherwise the folders of all listed projects are, in listing order.
Result<std::vector<Issue>> scoped(const fs::path& root, const json& args) {
  const std::string project = strip_slashes(tools::opt(args, "project"));
  std::vector<std::string> folders;
  if (!project.empty()) {
    folders.push_back(project);
  } else {
    for (auto& p : VTRY(projects::list_projects(root))) folders.push_back(std::move(p.rel));
  }
  std::vector<Issue> out;
  for (const auto& folder : folders) {
    // A folder outside the vault is passed over without an error, so naming one gives an empty
    // list.
    if (!vault_guard::rel_inside(root, folder)) continue;
    // A project whose issues cannot be read fails the whole call, so the client does not take a
    // partial list for a full one. Each issue's own note is checked too, besides the folder.
    for (auto& i : VTRY(projects::project_issues(root, folder)))
      if (vault_guard::rel_inside(root, i.rel)) out.push_back(std::move(i));
  }
  return out;
}

// Property schemas are shared between tools, but whether one is required is set per tool: `status`
// is optional for list_issues and required for set_issue_status.
std::vector<tools::Tool> definitions() {
  const json path = tools::prop("string", "Note path of the issue, from list_issues");
  const json line = tools::prop("integer", "Line from list_issues");
  const json text = tools::prop("string", "The issue's `text` from list_issues; refused if the line changed");
  // For the text of a new issue, used by add_issue alone; the edits use `text`, which has to
  // repeat what list_issues returned.
  const json new_text = tools::prop("string", "One line; may include #tag !high @2026-11-10");
  const json project = tools::prop("string", "Project folder path from list_projects; default is all projects");
  const json status = {{"enum", issues::kStatusWords}, {"type", "string"}};
  const json agent =
      tools::prop("string",
                  "Only used when the connection did not say who it is; normally your MCP client name is shown");
  // A copy, so that "none" is added for this schema alone. The word is not a priority;
  // set_issue_priority handles it before it looks the word up.
  json priority_words = issues::kPriorityWords;
  priority_words.push_back("none");
  const json priority = {{"enum", priority_words}, {"type", "string"}};
  const json target_line = tools::prop("integer", "Line of the issue to place it next to, from list_issues");
  const json target_text = tools::prop("string", "That issue's `text` from list_issues");
  // The inner pair of strings becomes a JSON array: braces make an object just when every element
  // is itself a pair that starts with a string.
  const json position = {{"description", "Default after"}, {"enum", {"before", "after"}}, {"type", "string"}};
  const json decision = {{"type", "string"}};

  std::vector<tools::Tool> out;
  auto add = [&](std::string name, Level level, json properties, std::vector<std::string> required,
                 std::string description, tools::Handler handler) {
    out.push_back({std::move(name), std::move(description), tools::object(std::move(properties), required), level,
                   std::move(handler)});
  };
  // The tools that read come first and those that write follow; none here asks for full access.
  add("list_projects", Level::read, json::object(), {},
      "List projects (folders marked as projects) with issue counts by status.",
      [](const tools::Call& c) { return list_projects(c.vault); });
  add("list_issues", Level::read, {{"project", project}, {"status", status}}, {},
      "List issues — the task lines of a project's notes — with status, priority, due date, tags and decision "
      "notes.",
      [](const tools::Call& c) { return list_issues(c.vault, c.args); });
  add("next_issue", Level::read, {{"project", project}}, {},
      "The issue to work on next: in-progress first, then by priority and due date.",
      [](const tools::Call& c) { return next_issue(c.vault, c.args); });
  add("claim_issue", Level::write, {{"path", path}, {"line", line}, {"text", text}, {"agent", agent}},
      {"path", "line", "text"}, "Mark an issue as in progress and show on the board that this agent is working on it.",
      [](const tools::Call& c) { return claim_issue(c.vault, c.args); });
  add("set_issue_status", Level::write, {{"path", path}, {"line", line}, {"text", text}, {"status", status}},
      {"path", "line", "text", "status"},
      "Change an issue's status (todo, doing, done, canceled). Leaving doing releases the claim.",
      [](const tools::Call& c) { return set_issue_status(c.vault, c.args); });
  add("set_issue_priority", Level::write, {{"path", path}, {"line", line}, {"text", text}, {"priority", priority}},
      {"path", "line", "text", "priority"},
      "Set an issue's priority (urgent, high, medium, low), or clear it with none.",
      [](const tools::Call& c) { return set_issue_priority(c.vault, c.args); });
  add("move_issue", Level::write,
      {{"path", path},
       {"line", line},
       {"text", text},
       {"target_line", target_line},
       {"target_text", target_text},
       {"position", position}},
      {"path", "line", "text", "target_line", "target_text"},
      "Reorder an issue within its note: move it, with the notes indented under it, just before or after another "
      "issue of the same note and nesting. Order on the board follows the order of lines.",
      [](const tools::Call& c) { return move_issue(c.vault, c.args); });
  add("add_decision", Level::write, {{"path", path}, {"line", line}, {"text", text}, {"decision", decision}},
      {"path", "line", "text", "decision"}, "Record a one-line decision or progress note under an issue.",
      [](const tools::Call& c) { return add_decision(c.vault, c.args); });
  add("add_issue", Level::write, {{"project", project}, {"text", new_text}, {"status", status}}, {"project", "text"},
      "Add an issue to a project's Tasks.md note (status defaults to todo).",
      [](const tools::Call& c) { return add_issue(c.vault, c.args); });
  return out;
}

}  // namespace vaskel::agents::project_tools
