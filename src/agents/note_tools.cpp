#include "agents/note_tools.hpp"

#include <fmt/core.h>

#include "agents/agent_tools.hpp"
#include "agents/dates.hpp"
#include "agents/tools.hpp"
#include "base/fileio.hpp"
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

namespace vaskel::cli::note_tools {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kStatusChars = 140;

// The first `n` characters (code points) of valid UTF-8 text.
std::string first_chars(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t chars = 0; i < s.size() && chars < n; ++chars) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  }
  return std::string(s.substr(0, i));
}

std::string_view strip_slashes(std::string_view s) {
  while (!s.empty() && s.front() == '/') s.remove_prefix(1);
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  return s;
}

std::optional<std::string_view> as_view(const std::optional<std::string>& s) {
  if (!s) return std::nullopt;
  return std::string_view(*s);
}

// Only the entries inside the notes folder, in their order.
template <typename T>
json contained(const fs::path& vault, const std::vector<T>& items) {
  json out = json::array();
  for (const auto& item : items)
    if (vault_guard::rel_inside(vault, item.rel)) out.push_back(json(item));
  return out;
}

Result<std::string> day_rel(const fs::path& vault, const json& args) {
  const auto date = VTRY(dates::day(args));
  std::string rel = fmt::format("journal/{}.md", date);
  VCHECK(vault_guard::contained_rel(vault, rel));
  return rel;
}

Result<json> open_in_app(const fs::path& vault, const json& args) {
  const auto path = VTRY(tools::arg(args, "path"));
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
  tree = vault_guard::retain_tree(vault, std::move(tree));
  const std::string folder = tools::opt(args, "folder");
  json out = json::array();
  flatten(tree, strip_slashes(folder), out);
  return out;
}

Result<json> set_status(const fs::path& vault, const json& args) {
  const std::string text = tools::opt(args, "text");
  agent_log::record_status(vault, first_chars(util::trim(text), kStatusChars));
  return json{{"ok", true}};
}

Result<json> get_backlinks(const fs::path& vault, const json& args) {
  const auto path = VTRY(tools::arg(args, "path"));
  const auto links = VTRY(backlinks::backlinks(vault, path));
  return contained(vault, links);
}

Result<json> list_tasks(const fs::path& vault) {
  const auto open = VTRY(tasks::open_tasks(vault));
  return contained(vault, open);
}

Result<json> get_daily_note(const fs::path& vault, const json& args) {
  const auto rel = VTRY(day_rel(vault, args));
  if (auto text = notes::read_note(vault, rel)) return json{{"content", *text}, {"exists", true}, {"path", rel}};
  return json{{"exists", false}, {"path", rel}};
}

Result<json> append_to_note(const fs::path& vault, const json& args) {
  const auto path = VTRY(tools::arg(args, "path"));
  const auto expected = agent_tools::expected_rev(args);
  if (tools::flag(args, "dryRun")) {
    const auto current = VTRY(notes::read_note(vault, path));
    VCHECK(revision::check(path, current, as_view(expected)));
    const auto content = VTRY(tools::arg(args, "content"));
    return json{{"diff", line_diff::diff(current, tools::appended(current, content))},
                {"dryRun", true},
                {"path", path},
                {"rev", revision::of(current)}};
  }
  const auto content = VTRY(tools::arg(args, "content"));
  const auto rev = VTRY(tools::append(vault, path, content, as_view(expected)));
  return json{{"path", path}, {"rev", rev}};
}

Result<json> add_to_daily_note(const fs::path& vault, const json& args) {
  const auto date = VTRY(dates::day(args));
  VCHECK(vault_guard::contained_rel(vault, fmt::format("journal/{}.md", date)));
  const std::string template_text = daily_template(vault);
  // One turn for making the note and adding to it: another process adding
  // to the same day must find the note made, not make a second one.
  const auto held = VTRY(notes::lock(vault));
  const auto rel = VTRY(tools::ensure_note(vault, date, template_text));
  const auto text = VTRY(tools::arg(args, "text"));
  const auto rev = VTRY(tools::append(vault, rel, text, std::nullopt));
  return json{{"path", rel}, {"rev", rev}};
}

Result<json> complete_task(const fs::path& vault, const json& args) {
  const auto line = tools::count(args, "line");
  if (!line) return fail(AppError::invalid_input("line is required"));
  const auto path = VTRY(tools::arg(args, "path"));
  const auto text = VTRY(tools::arg(args, "text"));
  VCHECK(vault_guard::contained_rel(vault, path));
  VCHECK(tasks::complete_task(vault, path, static_cast<std::size_t>(*line), text));
  return json{{"completed", true}};
}

}  // namespace

void flatten(const std::vector<vault::TreeNode>& nodes, std::string_view folder, json& out) {
  for (const auto& node : nodes) {
    if (node.kind == vault::NodeKind::folder) {
      if (node.children) flatten(*node.children, folder, out);
      continue;
    }
    if (!folder.empty() && !(node.rel.size() > folder.size() && node.rel.compare(0, folder.size(), folder) == 0 &&
                             node.rel[folder.size()] == '/'))
      continue;
    out.push_back(json{{"modifiedMs", node.modified_ms}, {"path", node.rel}, {"title", node.name}});
  }
}

std::optional<Result<json>> call(const fs::path& vault, Level level, std::string_view name, const json& args) {
  if (name == "vault_info") return vault_info(vault, level);
  if (name == "list_notes") return list_notes(vault, args);
  if (name == "read_note") {
    auto path = tools::arg(args, "path");
    if (!path) return fail(std::move(path).error());
    return tools::bridge(vault, level, "read", json{{"path", *path}});
  }
  if (name == "search_notes") return tools::bridge(vault, level, "search", args);
  if (name == "open_in_app") return open_in_app(vault, args);
  if (name == "set_status") return set_status(vault, args);
  if (name == "get_backlinks") return get_backlinks(vault, args);
  if (name == "list_tasks") return list_tasks(vault);
  if (name == "get_daily_note") return get_daily_note(vault, args);
  if (name == "create_note") return tools::bridge(vault, level, "create", args);
  if (name == "update_note") return tools::bridge(vault, level, "update", args);
  if (name == "append_to_note") return append_to_note(vault, args);
  if (name == "add_to_daily_note") return add_to_daily_note(vault, args);
  if (name == "complete_task") return complete_task(vault, args);
  if (name == "create_folder") return tools::bridge(vault, level, "createFolder", args);
  if (name == "rename_note") return tools::bridge(vault, level, "rename", args);
  if (name == "move_note") return tools::bridge(vault, level, "move", args);
  if (name == "delete_note") return tools::bridge(vault, level, "delete", args);
  return std::nullopt;
}

}  // namespace vaskel::cli::note_tools
