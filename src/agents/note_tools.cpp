/*
 * Answers the note tools an MCP client can call and builds the catalogue that describes them. A
 * call arrives as a tools::Call; a small lambda takes the vault, level or arguments it needs and
 * passes them to a function here or straight to tools::bridge. The functions here read their
 * arguments, check or filter paths against the vault, then leave the work to the notes, tasks,
 * links or template code, and a failure at one step ends the call with that error. Tasks are the
 * exception in form: they are streamed as text instead of being returned as a JSON value.
 */
#include "agents/note_tools.hpp"

#include <fmt/core.h>

#include "agents/agent_tools.hpp"
#include "agents/dates.hpp"
#include "agents/tools.hpp"
#include "agents/tools_catalogue.hpp"
#include "base/fileio.hpp"
#include "base/json_text.hpp"
#include "base/util.hpp"
#include "links/backlinks.hpp"
#include "search/tasks.hpp"
#include "session/deep_link.hpp"
#include "settings/templates.hpp"
#include "text/line_diff.hpp"
#include "text/revision.hpp"
#include "vault/agent_log.hpp"
#include "vault/notes.hpp"
#include "vault/vault_guard.hpp"

namespace vaskel::agents::note_tools {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Counted in code points, not bytes: 140 characters of three bytes take 420 bytes.
constexpr std::size_t kStatusChars = 140;

// The first `n` characters (code points) of valid UTF-8 text.
std::string first_chars(std::string_view s, std::size_t n) {
  // `i` stands at the start of a character at the top of the loop. For the bytes 61 C3 A9 ("aé")
  // and n = 2 it goes to 1, then to 2, and the inner loop carries it over the continuation byte A9
  // to 3, so a character is not cut in half.
  std::size_t i = 0;
  for (std::size_t chars = 0; i < s.size() && chars < n; ++chars) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  }
  // Text with fewer than `n` characters ends the loop at s.size() and is copied whole.
  return std::string(s.substr(0, i));
}

// Takes slashes off both ends and leaves the inner ones: "/projects/2026/" gives "projects/2026",
// and "//" gives an empty view. flatten() adds its own test for the slash after the folder, so one
// left at the end would match no note.
std::string_view strip_slashes(std::string_view s) {
  while (!s.empty() && s.front() == '/') s.remove_prefix(1);
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  // Still a view into the caller's text, which has to outlive it.
  return s;
}

// The view borrows from `s`, so the optional must stay alive while the view is in use;
// append_to_note keeps it in a local for this.
std::optional<std::string_view> as_view(const std::optional<std::string>& s) {
  if (!s) return std::nullopt;
  return std::string_view(*s);
}

// Only the entries inside the notes folder, in their order.
template <typename T>
json contained(const fs::path& vault, const std::vector<T>& items) {
  // Made as an array up front, so that no entries give [] and not null.
  json out = json::array();
  for (const auto& item : items)
    if (vault_guard::rel_inside(vault, item.rel)) out.push_back(json(item));
  return out;
}

// The journal path of the day the arguments name, checked to lie inside the vault before it is
// returned. add_to_daily_note makes the same path and check itself, because it needs the bare date
// as well.
Result<std::string> day_rel(const fs::path& vault, const json& args) {
  const auto date = VTRY(dates::day(args));
  std::string rel = fmt::format("journal/{}.md", date);
  VCHECK(vault_guard::contained_rel(vault, rel));
  return rel;
}

Result<json> open_in_app(const fs::path& vault, const json& args) {
  const auto path = VTRY(tools::arg(args, "path"));
  // The text is thrown away: the read is there so that a path with no readable note fails here,
  // before another program is launched.
  VCHECK(notes::read_note(vault, path));
  // The tool counts lines from 0, the link from 1.
  std::optional<std::uint64_t> line = tools::count(args, "line");
  if (line && *line < UINT64_MAX) ++*line;
  const std::string url = deep_link::note_url(path, line);
  if (auto launched = deep_link::launch(url); !launched)
    return fail(AppError::other(fmt::format("{} — is Vaskel installed?", launched.error().message())));
  return json{{"url", url}};
}

// The "daily" template's text, or nothing when it cannot be read.
std::string daily_template(const fs::path& vault) {
  auto text = templates::read_template(vault, "daily");
  return text ? std::move(*text) : std::string();
}

Result<json> vault_info(const fs::path& vault, Level level) {
  return json{{"access", level.text()}, {"notes", vault::note_files(vault).size()}, {"root", fileio::path_text(vault)}};
}

Result<json> list_notes(const fs::path& vault, const json& args) {
  auto tree = VTRY(vault::scan_tree(vault));
  // Has to come before flatten(), which does no containment check of its own and would list
  // whatever the tree holds.
  tree = vault_guard::retain_tree(vault, std::move(tree));
  const std::string folder = tools::opt(args, "folder");
  json out = json::array();
  // "/projects/" is looked up as "projects"; a folder of slashes alone becomes empty and so lists
  // the whole tree.
  flatten(tree, strip_slashes(folder), out);
  return out;
}

Result<json> set_status(const fs::path& vault, const json& args) {
  const std::string text = tools::opt(args, "text");
  // Trimmed before it is cut, so that blanks at the start do not use up the limit. Text of nothing
  // but blanks is recorded as an empty status.
  agent_log::record_status(vault, first_chars(util::trim(text), kStatusChars));
  return json{{"ok", true}};
}

Result<json> get_backlinks(const fs::path& vault, const json& args) {
  const auto path = VTRY(tools::arg(args, "path"));
  const auto links = VTRY(backlinks::backlinks(vault, path));
  // The links come from the whole vault, so linking notes that fail the containment check are
  // taken out before the client sees them.
  return contained(vault, links);
}

// Written as dump(2) writes the array of {"line", "rel", "text", "title"}:
// a note can hold hundreds of thousands of tasks, so they are never built as
// JSON values.
Result<tools::Pretty> list_tasks(const fs::path& vault) {
  // All reading is done here, while a failure can still be returned as an error; once the writer
  // below has begun, part of the array may already be out.
  auto notes = VTRY(tasks::open_tasks_by_note(vault));
  // Every task of a note shares its rel: one containment check per note.
  std::erase_if(notes, [&](const tasks::NoteTasks& n) { return !vault_guard::rel_inside(vault, n.rel); });
  // The closure takes the notes over by move, because it can run after this function has returned
  // and its locals are gone.
  return tools::Pretty([notes = std::move(notes)](json_text::Writer& w) {
    std::string& out = w.out();
    // dump(2) writes an empty array as "[]" with no line break inside, which the general path
    // below would not give.
    if (notes.empty()) {
      out += "[]";
      return;
    }
    // The rel and title as JSON strings, made once per note.
    const tasks::NoteTasks* current = nullptr;
    std::string rel, title;
    bool first = true;
    out += '[';
    tasks::for_each_in_order(notes, [&](const tasks::NoteTasks& n, std::size_t i) {
      // Compared by address, which works because the vector is not changed during the walk and its
      // elements stay where they are.
      if (&n != current) {
        current = &n;
        rel.clear();
        json_text::append_string(rel, n.rel);
        title.clear();
        json_text::append_string(title, n.title);
      }
      // The comma belongs to the item that follows, so the first one goes without. The keys are
      // written in alphabetical order with indents of two and four, as dump(2) would place them; a
      // new key must keep to both.
      out += first ? "\n  {\n    \"line\": " : ",\n  {\n    \"line\": ";
      first = false;
      json_text::append_int(out, static_cast<std::int64_t>(n.tasks[i].line));
      out += ",\n    \"rel\": ";
      out += rel;
      out += ",\n    \"text\": ";
      json_text::append_string(out, n.text(i));
      out += ",\n    \"title\": ";
      out += title;
      out += "\n  }";
      // Called between tasks, so the buffer does not have to grow with the number of tasks.
      w.flush_if_full();
    });
    out += "\n]";
  });
}

Result<json> get_daily_note(const fs::path& vault, const json& args) {
  const auto rel = VTRY(day_rel(vault, args));
  // A failed read is an answer and not an error: the client gets exists false and the path the
  // note would have. A failure in day_rel is still returned as an error.
  if (auto text = notes::read_note(vault, rel)) return json{{"content", *text}, {"exists", true}, {"path", rel}};
  return json{{"exists", false}, {"path", rel}};
}

Result<json> append_to_note(const fs::path& vault, const json& args) {
  const auto path = VTRY(tools::arg(args, "path"));
  const auto expected = agent_tools::expected_rev(args);
  // A dry run goes through the same revision check as a write, but against text read here, and
  // returns a diff without writing.
  if (tools::flag(args, "dryRun")) {
    const auto current = VTRY(notes::read_note(vault, path));
    VCHECK(revision::check(path, current, as_view(expected)));
    // Read after the note and its revision, so in a dry run an unreadable note or a conflict is
    // reported ahead of missing content.
    const auto content = VTRY(tools::arg(args, "content"));
    // The rev returned here is that of the unchanged note, so the client can pass it as
    // expectedRev when it makes the real write.
    return json{{"diff", line_diff::diff(current, tools::appended(current, content))},
                {"dryRun", true},
                {"path", path},
                {"rev", revision::of(current)}};
  }
  const auto content = VTRY(tools::arg(args, "content"));
  // Without an expected rev this passes none, and the append does not depend on what the client
  // last read.
  const auto rev = VTRY(tools::append(vault, path, content, as_view(expected)));
  return json{{"path", path}, {"rev", rev}};
}

Result<json> add_to_daily_note(const fs::path& vault, const json& args) {
  const auto date = VTRY(dates::day(args));
  VCHECK(vault_guard::contained_rel(vault, fmt::format("journal/{}.md", date)));
  // Read before the lock is taken, so other processes do not wait for it. A template that cannot
  // be read gives an empty string and does not stop the call.
  const std::string template_text = daily_template(vault);
  // One turn for making the note and adding to it: another process adding
  // to the same day must find the note made, not make a second one.
  const auto held = VTRY(notes::lock(vault));
  const auto rel = VTRY(tools::ensure_note(vault, date, template_text));
  const auto text = VTRY(tools::arg(args, "text"));
  // No expected rev: the text goes after whatever the day's note holds by now, whether it was just
  // made or was there before.
  const auto rev = VTRY(tools::append(vault, rel, text, std::nullopt));
  return json{{"path", rel}, {"rev", rev}};
}

Result<json> read_note(const fs::path& vault, Level level, const json& args) {
  const auto path = VTRY(tools::arg(args, "path"));
  // A new object with the path alone is passed on, so other arguments the client may have sent do
  // not reach the bridge.
  return tools::bridge(vault, level, "read", json{{"path", path}});
}

Result<json> complete_task(const fs::path& vault, const json& args) {
  const auto line = tools::count(args, "line");
  // The presence of the number is tested, not its value, because lines count from 0 and the first
  // line is a valid answer.
  if (!line) return fail(AppError::invalid_input("line is required"));
  const auto path = VTRY(tools::arg(args, "path"));
  const auto text = VTRY(tools::arg(args, "text"));
  VCHECK(vault_guard::contained_rel(vault, path));
  // The text goes along with the line so that the task can be recognised: a line number alone
  // could point at another task after an edit.
  VCHECK(tasks::complete_task(vault, path, static_cast<std::size_t>(*line), text));
  return json{{"completed", true}};
}

}  // namespace

// Walks depth first with the same `folder` and `out` at every level, so notes come out in tree
// order. Folders add no entry of their own, and one without children is passed over.
void flatten(const std::vector<vault::TreeNode>& nodes, std::string_view folder, json& out) {
  for (const auto& node : nodes) {
    if (node.kind == vault::NodeKind::folder) {
      if (node.children) flatten(*node.children, folder, out);
      continue;
    }
    // With folder "projects", "projects/a.md" passes because a slash stands at index 8, while
    // "projects-old/a.md" has a "-" there and is left out. The size test comes first and keeps
    // that index inside the string.
    if (!folder.empty() && !(node.rel.size() > folder.size() && node.rel.compare(0, folder.size(), folder) == 0 &&
                             node.rel[folder.size()] == '/'))
      continue;
    out.push_back(json{{"modifiedMs", node.modified_ms}, {"path", node.rel}, {"title", node.name}});
  }
}

// The property schemas used by several tools are made once and copied into each. The order of the
// add() calls is the catalogue order, and it also runs from read through write to full access.
std::vector<tools::Tool> definitions() {
  const json path = tools::note_path_prop();
  const json content = tools::prop("string", "Markdown text");
  const json date = tools::prop("string", "YYYY-MM-DD; defaults to today");
  const json expected_rev =
      tools::prop("string",
                  "The rev read_note returned. The write is refused with a conflict if the note changed since; read it "
                  "again and redo the edit.");
  const json dry_run = tools::prop("boolean", "Only return the diff the write would make");

  std::vector<tools::Tool> out;
  auto add = [&](std::string name, Level level, json properties, std::vector<std::string> required,
                 std::string description, tools::Handler handler) {
    // The fields follow the order of tools::Tool, where the description comes second; add() takes
    // it near the end so that it stands beside the handler.
    out.push_back({std::move(name), std::move(description), tools::object(std::move(properties), required), level,
                   std::move(handler)});
  };

  add("vault_info", Level::read, json::object(), {},
      "Describe the vault: folder, note count, and what this connection may do.",
      [](const tools::Call& c) { return vault_info(c.vault, c.level); });
  add("list_notes", Level::read, {{"folder", tools::prop("string", "Folder path prefix, e.g. projects")}}, {},
      "List notes (path, title, modified time), optionally under one folder.",
      [](const tools::Call& c) { return list_notes(c.vault, c.args); });
  add("read_note", Level::read, {{"path", path}}, {"path"},
      "Read a note's full Markdown, including any frontmatter, and its rev. Pass the rev back as expectedRev "
      "when you write, so you never overwrite a change you have not seen (the user may be editing the note).",
      [](const tools::Call& c) { return read_note(c.vault, c.level, c.args); });
  // The bridge has its own command names, such as "search" here and "createFolder" for
  // create_folder, so renaming a tool does not rename its command.
  add("search_notes", Level::read,
      {{"query", tools::prop("string")}, {"limit", tools::prop("integer", "Default 20, max 100")}}, {"query"},
      "Search titles and content. Title matches rank first; titles also match from shorthand.",
      [](const tools::Call& c) { return tools::bridge(c.vault, c.level, "search", c.args); });
  add("open_in_app", Level::read, {{"path", path}, {"line", tools::prop("integer")}}, {"path"},
      "Show the user a note in Vaskel, scrolled to a line (zero-based, as get_outline and list_tasks give "
      "it). Use it after an edit so they can see it; it changes nothing.",
      [](const tools::Call& c) { return open_in_app(c.vault, c.args); });
  add("set_status", Level::read, {{"text", tools::prop("string")}}, {"text"},
      "Tell the user what you are working on, in one short present-tense line (e.g. \"Tidying this week's "
      "meeting notes\"). Vaskel shows it in its status bar while you work and in its activity log. Call it "
      "when you start and whenever your focus changes; an empty text clears it.",
      [](const tools::Call& c) { return set_status(c.vault, c.args); });
  add("get_backlinks", Level::read, {{"path", path}}, {"path"}, "Notes that link to a note, with the linking lines.",
      [](const tools::Call& c) { return get_backlinks(c.vault, c.args); });
  add("list_tasks", Level::read, json::object(), {},
      "Every open `- [ ]` task across the vault, with note path and line.", nullptr);
  // Belongs to the add() just above, which passed no handler. Another add() put between the two
  // would give this streamer to the wrong tool.
  out.back().streamer = [](const tools::Call& c) { return list_tasks(c.vault); };
  add("get_daily_note", Level::read, {{"date", date}}, {},
      "Read a day's note (journal/YYYY-MM-DD.md). Reports exists:false when there is none.",
      [](const tools::Call& c) { return get_daily_note(c.vault, c.args); });
  add("create_note", Level::write,
      {{"title", tools::prop("string")},
       {"directory", tools::prop("string", "Folder path; default is the notes root")},
       {"content", content}},
      {"title"}, "Create a note, optionally with Markdown content.",
      [](const tools::Call& c) { return tools::bridge(c.vault, c.level, "create", c.args); });
  // The arguments go to the bridge whole, expectedRev and dryRun included, whereas append_to_note
  // deals with both in its own function.
  add("update_note", Level::write,
      {{"path", path}, {"content", content}, {"expectedRev", expected_rev}, {"dryRun", dry_run}}, {"path", "content"},
      "Replace a note's whole content. The previous text is kept in the note's history. Pass expectedRev "
      "from read_note.",
      [](const tools::Call& c) { return tools::bridge(c.vault, c.level, "update", c.args); });
  add("append_to_note", Level::write,
      {{"path", path}, {"content", content}, {"expectedRev", expected_rev}, {"dryRun", dry_run}}, {"path", "content"},
      "Append Markdown to the end of a note.", [](const tools::Call& c) { return append_to_note(c.vault, c.args); });
  add("add_to_daily_note", Level::write, {{"text", content}, {"date", date}}, {"text"},
      "Append Markdown to a day's note, creating it from the daily template if needed.",
      [](const tools::Call& c) { return add_to_daily_note(c.vault, c.args); });
  add("complete_task", Level::write,
      {{"path", path}, {"line", tools::prop("integer")}, {"text", tools::prop("string")}}, {"path", "line", "text"},
      "Tick an open task. Pass the path, line, and text from list_tasks; refused if the line changed.",
      [](const tools::Call& c) { return complete_task(c.vault, c.args); });
  add("create_folder", Level::write, {{"name", tools::prop("string")}, {"directory", tools::prop("string")}}, {"name"},
      "Create a folder.", [](const tools::Call& c) { return tools::bridge(c.vault, c.level, "createFolder", c.args); });
  add("rename_note", Level::full, {{"path", path}, {"title", tools::prop("string", "New name")}}, {"path", "title"},
      "Rename a note or folder. Links that point to it are rewritten.",
      [](const tools::Call& c) { return tools::bridge(c.vault, c.level, "rename", c.args); });
  add("move_note", Level::full,
      {{"path", path}, {"directory", tools::prop("string", "Target folder; empty for the notes root")}}, {"path"},
      "Move a note or folder into another folder. Links that point to it are rewritten.",
      [](const tools::Call& c) { return tools::bridge(c.vault, c.level, "move", c.args); });
  add("delete_note", Level::full, {{"path", path}}, {"path"}, "Move a note or folder to the system Trash.",
      [](const tools::Call& c) { return tools::bridge(c.vault, c.level, "delete", c.args); });
  return out;
}

}  // namespace vaskel::agents::note_tools
