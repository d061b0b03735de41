#include "agents/tools_catalogue.hpp"

#include "agents/project_tools.hpp"
#include "agents/section_tools.hpp"

namespace vaskel::cli::tools {

using nlohmann::json;

json object(json properties, const std::vector<std::string>& required) {
  if (!properties.is_object()) properties = json::object();
  json schema = json::object();
  schema["type"] = "object";
  schema["properties"] = std::move(properties);
  schema["required"] = json::array();
  for (const auto& name : required) schema["required"].push_back(name);
  return schema;
}

namespace {

json prop(std::string_view type) { return json{{"type", type}}; }

json prop(std::string_view type, std::string_view description) {
  return json{{"description", description}, {"type", type}};
}

std::vector<Tool> core_tools() {
  const json path = prop("string", "Note path relative to the vault's notes folder, e.g. projects/app.md");
  const json content = prop("string", "Markdown text");
  const json date = prop("string", "YYYY-MM-DD; defaults to today");
  const json expected_rev =
      prop("string",
           "The rev read_note returned. The write is refused with a conflict if the note changed since; read it "
           "again and redo the edit.");
  const json dry_run = prop("boolean", "Only return the diff the write would make");

  std::vector<Tool> out;
  auto add = [&](std::string name, Level level, json properties, std::vector<std::string> required,
                 std::string description) {
    out.push_back(Tool{std::move(name), std::move(description), object(std::move(properties), required), level});
  };

  add("vault_info", Level::read, json::object(), {},
      "Describe the vault: folder, note count, and what this connection may do.");
  add("list_notes", Level::read, {{"folder", prop("string", "Folder path prefix, e.g. projects")}}, {},
      "List notes (path, title, modified time), optionally under one folder.");
  add("read_note", Level::read, {{"path", path}}, {"path"},
      "Read a note's full Markdown, including any frontmatter, and its rev. Pass the rev back as expectedRev "
      "when you write, so you never overwrite a change you have not seen (the user may be editing the note).");
  add("search_notes", Level::read, {{"query", prop("string")}, {"limit", prop("integer", "Default 20, max 100")}},
      {"query"}, "Search titles and content. Title matches rank first; titles also match from shorthand.");
  add("open_in_app", Level::read, {{"path", path}, {"line", prop("integer")}}, {"path"},
      "Show the user a note in Vaskel, scrolled to a line (zero-based, as get_outline and list_tasks give "
      "it). Use it after an edit so they can see it; it changes nothing.");
  add("set_status", Level::read, {{"text", prop("string")}}, {"text"},
      "Tell the user what you are working on, in one short present-tense line (e.g. \"Tidying this week's "
      "meeting notes\"). Vaskel shows it in its status bar while you work and in its activity log. Call it "
      "when you start and whenever your focus changes; an empty text clears it.");
  add("get_backlinks", Level::read, {{"path", path}}, {"path"}, "Notes that link to a note, with the linking lines.");
  add("list_tasks", Level::read, json::object(), {},
      "Every open `- [ ]` task across the vault, with note path and line.");
  add("get_daily_note", Level::read, {{"date", date}}, {},
      "Read a day's note (journal/YYYY-MM-DD.md). Reports exists:false when there is none.");
  add("create_note", Level::write,
      {{"title", prop("string")},
       {"directory", prop("string", "Folder path; default is the notes root")},
       {"content", content}},
      {"title"}, "Create a note, optionally with Markdown content.");
  add("update_note", Level::write,
      {{"path", path}, {"content", content}, {"expectedRev", expected_rev}, {"dryRun", dry_run}}, {"path", "content"},
      "Replace a note's whole content. The previous text is kept in the note's history. Pass expectedRev "
      "from read_note.");
  add("append_to_note", Level::write,
      {{"path", path}, {"content", content}, {"expectedRev", expected_rev}, {"dryRun", dry_run}}, {"path", "content"},
      "Append Markdown to the end of a note.");
  add("add_to_daily_note", Level::write, {{"text", content}, {"date", date}}, {"text"},
      "Append Markdown to a day's note, creating it from the daily template if needed.");
  add("complete_task", Level::write, {{"path", path}, {"line", prop("integer")}, {"text", prop("string")}},
      {"path", "line", "text"},
      "Tick an open task. Pass the path, line, and text from list_tasks; refused if the line changed.");
  add("create_folder", Level::write, {{"name", prop("string")}, {"directory", prop("string")}}, {"name"},
      "Create a folder.");
  add("rename_note", Level::full, {{"path", path}, {"title", prop("string", "New name")}}, {"path", "title"},
      "Rename a note or folder. Links that point to it are rewritten.");
  add("move_note", Level::full,
      {{"path", path}, {"directory", prop("string", "Target folder; empty for the notes root")}}, {"path"},
      "Move a note or folder into another folder. Links that point to it are rewritten.");
  add("delete_note", Level::full, {{"path", path}}, {"path"}, "Move a note or folder to the system Trash.");
  return out;
}

}  // namespace

std::vector<Tool> tools() {
  std::vector<Tool> out = core_tools();
  for (auto& t : section_tools::definitions()) out.push_back(std::move(t));
  for (auto& t : project_tools::definitions()) out.push_back(std::move(t));
  return out;
}

std::optional<Tool> find(std::string_view name) {
  for (auto& t : tools())
    if (t.name == name) return std::move(t);
  return std::nullopt;
}

}  // namespace vaskel::cli::tools
