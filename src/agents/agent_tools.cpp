/*
 * Runs the note actions an agent requests and answers each with JSON or an error. A request enters
 * through execute, which checks that its path and directory stay inside the vault, then
 * execute_notes picks the handler by action name. Handlers that change the vault test the
 * permission mode before reading arguments or touching files; read and search take no mode. A
 * client can carry the rev from read into update as expectedRev, so an edit based on outdated text
 * is refused.
 */
#include "agents/agent_tools.hpp"

#include <algorithm>

#include <fmt/core.h>

#include "agents/tools.hpp"
#include "links/notes_move.hpp"
#include "search/quick_search.hpp"
#include "text/line_diff.hpp"
#include "text/revision.hpp"
#include "vault/notes.hpp"
#include "vault/vault_guard.hpp"

namespace vaskel::agent_tools {

using nlohmann::json;

namespace {

constexpr std::uint64_t kDefaultLimit = 20;
constexpr std::uint64_t kMaxLimit = 100;

// A refusal has the same error kind as a malformed argument; only the message tells them apart.
AppError blocked(std::string_view action) {
  return AppError::invalid_input(fmt::format("{} is blocked in the selected permission mode", action));
}

// The view borrows the string inside s, so s must outlive it. In update the temporary lasts until
// the check has returned.
std::optional<std::string_view> as_view(const std::optional<std::string>& s) {
  if (!s) return std::nullopt;
  return std::string_view(*s);
}

Result<json> read(const fs::path& vault, const json& args) {
  const auto path = VTRY(required_string(args, "path"));
  auto text = VTRY(notes::read_note(vault, path));
  return json{{"content", text}, {"rev", revision::of(text)}};
}

Result<json> search(const fs::path& vault, const json& args) {
  const auto query = VTRY(required_string(args, "query"));
  // Without a limit the search asks for 20 hits; a limit of 500 is cut to 100, and 5 stays 5.
  const std::uint64_t limit = std::min(agents::tools::count(args, "limit").value_or(kDefaultLimit), kMaxLimit);
  const auto hits = VTRY(quick_search::search_notes(vault, query, static_cast<std::size_t>(limit)));
  json out = json::array();
  // Filtering comes after the limit was applied, so the answer can be shorter than asked: 20 hits
  // with 3 outside the vault leave 17.
  for (const auto& hit : hits)
    if (vault_guard::rel_inside(vault, hit.rel)) out.push_back(json(hit));
  return out;
}

Result<json> create_folder(const fs::path& vault, PermissionMode mode, const json& args) {
  if (mode == 0) return fail(blocked("createFolder"));
  const auto directory = optional_string(args);
  const auto name = VTRY(required_string(args, "name"));
  const auto rel = VTRY(notes::create_folder(vault, directory, name));
  return json{{"path", rel}};
}

Result<json> create(const fs::path& vault, PermissionMode mode, const json& args) {
  VCHECK(require(mode, false, "create"));
  const auto directory = optional_string(args);
  const auto title = VTRY(required_string(args, "title"));
  const auto rel = VTRY(notes::create_note(vault, directory, title));
  const std::string content = agents::tools::opt(args, "content");
  // The new note stays even when its content cannot be written.
  if (!content.empty()) VCHECK(notes::write_note_with_history(vault, rel, content, /*checkpoint=*/true));
  return json{{"path", rel}, {"rev", revision::of(content)}};
}

Result<json> update(const fs::path& vault, PermissionMode mode, const json& args) {
  VCHECK(require(mode, false, "update"));
  const auto path = VTRY(required_string(args, "path"));
  const auto content = VTRY(required_string(args, "content"));
  // The revision checked is the one replaced: nobody writes in between.
  const auto held = VTRY(notes::lock(vault));
  // Read under the lock, because this text serves the revision check, the diff and the dry run's
  // rev.
  const auto current = VTRY(notes::read_note(vault, path));
  VCHECK(revision::check(path, current, as_view(expected_rev(args))));
  // A dry run comes after the permission and revision checks, so it fails on those just as a real
  // update would. It returns the rev of the unchanged text, which fits as expectedRev for the real
  // update, while a real write returns the rev of the new content.
  if (agents::tools::flag(args, "dryRun"))
    return json{{"diff", line_diff::diff(current, content)},
                {"dryRun", true},
                {"path", path},
                {"rev", revision::of(current)}};
  VCHECK(notes::write_note_with_history(vault, path, content, /*checkpoint=*/true));
  return json{{"path", path}, {"rev", revision::of(content)}};
}

Result<json> rename(const fs::path& vault, PermissionMode mode, const json& args) {
  VCHECK(require(mode, true, "rename"));
  const auto path = VTRY(required_string(args, "path"));
  const auto title = VTRY(required_string(args, "title"));
  const auto outcome = VTRY(notes::rename_entry(vault, path, title));
  return json{{"path", json(outcome)}};
}

Result<json> move(const fs::path& vault, PermissionMode mode, const json& args) {
  if (mode != 2) return fail(blocked("move"));
  const auto path = VTRY(required_string(args, "path"));
  const auto directory = optional_string(args);
  const auto outcome = VTRY(notes::move_entry(vault, path, directory));
  return json{{"path", json(outcome)}};
}

Result<json> remove(const fs::path& vault, PermissionMode mode, const json& args) {
  // The action is named "delete", as the agent sent it; the function can't be, since that is a C++
  // keyword.
  VCHECK(require(mode, true, "delete"));
  const auto path = VTRY(required_string(args, "path"));
  VCHECK(notes::delete_entry(vault, path));
  return json{{"deleted", true}};
}

}  // namespace

// Mode 0 allows neither kind of change, mode 2 allows both, and mode 1 lets create and update
// through but refuses rename and delete.
Status require(PermissionMode mode, bool destructive, std::string_view action) {
  if (destructive ? mode == 2 : mode != 0) return {};
  return fail(blocked(action));
}

Result<std::string> required_string(const json& args, std::string_view name) { return agents::tools::arg(args, name); }

std::string optional_string(const json& args) { return agents::tools::opt(args, "directory"); }

// A missing or non-string expectedRev gives nullopt, not an error, so the check in update then
// runs without an expected revision.
std::optional<std::string> expected_rev(const json& args) {
  if (!args.is_object()) return std::nullopt;
  const auto it = args.find("expectedRev");
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

Result<json> execute(const fs::path& vault, PermissionMode mode, BridgeRequest request) {
  if (request.resource != "notes") return fail(AppError::invalid_input("unknown resource"));
  const json& args = request.arguments;
  if (args.is_object()) {
    if (const auto it = args.find("path"); it != args.end() && it->is_string())
      VCHECK(vault_guard::contained_rel(vault, it->get_ref<const std::string&>()));
    // An empty directory skips the containment check and goes on to the handler as it is.
    if (const auto it = args.find("directory");
        it != args.end() && it->is_string() && !it->get_ref<const std::string&>().empty())
      VCHECK(vault_guard::contained_rel(vault, it->get_ref<const std::string&>()));
  }
  return execute_notes(vault, mode, request.action, args);
}

// Names match exactly, including case. Containment is checked in execute, not here, so a direct
// caller must have checked path and directory already.
Result<json> execute_notes(const fs::path& vault, PermissionMode mode, std::string_view action, const json& args) {
  if (action == "read") return read(vault, args);
  if (action == "search") return search(vault, args);
  if (action == "createFolder") return create_folder(vault, mode, args);
  if (action == "create") return create(vault, mode, args);
  if (action == "update") return update(vault, mode, args);
  if (action == "rename") return rename(vault, mode, args);
  if (action == "move") return move(vault, mode, args);
  if (action == "delete") return remove(vault, mode, args);
  return fail(AppError::invalid_input(fmt::format("unknown notes action: {}", action)));
}

}  // namespace vaskel::agent_tools
