/*
 * Checks a tool call and runs it, giving the result either as a JSON value or as a writer of
 * pretty text. Both forms pass the same access and path checks, then use whichever of handler and
 * streamer the entry sets, converting its result when it is of the other kind. The lenient
 * argument readers share one object lookup. The helpers that append to a note or create a journal
 * note hold the notes lock from before their first look at it until their last write.
 */
#include "agents/tools.hpp"

#include <fmt/core.h>

#include "agents/agent_tools.hpp"
#include "agents/tools_catalogue.hpp"
#include "base/fileio.hpp"
#include "base/util.hpp"
#include "text/revision.hpp"
#include "vault/notes.hpp"
#include "vault/vault.hpp"
#include "vault/vault_guard.hpp"

namespace vaskel::agents::tools {

using nlohmann::json;

const json* member(const json& v, std::string_view name) {
  if (!v.is_object()) return nullptr;
  const auto it = v.find(name);
  return it == v.end() ? nullptr : &*it;
}

Result<std::string> arg(const json& args, std::string_view name) {
  const json* v = member(args, name);
  if (v && v->is_string()) {
    const auto& s = v->get_ref<const std::string&>();
    if (!util::trim(s).empty()) return s;
  }
  return fail(AppError::invalid_input(fmt::format("{} is required", name)));
}

std::string opt(const json& args, std::string_view name) {
  const json* v = member(args, name);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

std::optional<std::uint64_t> count(const json& args, std::string_view name) {
  const json* v = member(args, name);
  if (!v) return std::nullopt;
  // Tested first because is_number_integer is also true for unsigned values, and one above the
  // signed 64-bit maximum must not pass through int64_t. The next line takes non-negative integers
  // stored as signed, as when built from a C++ int.
  if (v->is_number_unsigned()) return v->get<std::uint64_t>();
  if (v->is_number_integer() && v->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v->get<std::int64_t>());
  return std::nullopt;
}

bool flag(const json& args, std::string_view name) {
  const json* v = member(args, name);
  return v && v->is_boolean() && v->get<bool>();
}

namespace {

// The checks every call passes first.
Status admit(const fs::path& vault, Level level, const Tool& tool, const json& args) {
  if (level == Level::off)
    return fail(AppError::invalid_input("agent access to this vault is off — turn it on in Vaskel Settings"));
  if (level < tool.level) {
    // A read tool is not refused here, since off has already returned, so two words are enough.
    const std::string_view needs = tool.level == Level::full ? "full" : "read & write";
    return fail(AppError::invalid_input(
        fmt::format("{} needs {} access, but this vault allows {} — change it in Vaskel Settings", tool.name, needs,
                    level.text())));
  }
  if (const json* path = member(args, "path"); path && path->is_string())
    VCHECK(vault_guard::contained_rel(vault, path->get_ref<const std::string&>()));
  return {};
}

Result<const Tool*> lookup(std::string_view name) {
  const Tool* tool = find(name);
  if (!tool) return fail(AppError::invalid_input(fmt::format("unknown tool: {}", name)));
  return tool;
}

}  // namespace

Result<json> call(const fs::path& vault, Level level, std::string_view name, const json& args) {
  const Tool* tool = VTRY(lookup(name));
  return call(vault, level, *tool, args);
}

Result<json> call(const fs::path& vault, Level level, const Tool& tool, const json& args) {
  VCHECK(admit(vault, level, tool, args));
  if (tool.handler) return tool.handler(Call{vault, level, args});
  // Callers that want a value get the written text read back.
  auto pretty = VTRY(tool.streamer(Call{vault, level, args}));
  // The streamer's text must be complete, valid JSON, since parse throws on anything else.
  json_text::StringWriter text;
  pretty(text);
  return json::parse(text.take());
}

Result<Pretty> call_pretty(const fs::path& vault, Level level, std::string_view name, const json& args) {
  const Tool* tool = VTRY(lookup(name));
  return call_pretty(vault, level, *tool, args);
}

Result<Pretty> call_pretty(const fs::path& vault, Level level, const Tool& tool, const json& args) {
  VCHECK(admit(vault, level, tool, args));
  // The Call is a temporary holding references, so the Pretty a streamer returns must own what it
  // writes and not refer to the Call.
  if (tool.streamer) return tool.streamer(Call{vault, level, args});
  auto value = VTRY(tool.handler(Call{vault, level, args}));
  return Pretty([value = std::move(value)](json_text::Writer& out) mutable {
    // Invalid UTF-8 becomes the replacement character instead of making dump throw.
    const std::string text = value.dump(2, ' ', /*ensure_ascii=*/false, json::error_handler_t::replace);
    // Frees the value once its text exists, so the two are not both held during writing; a second
    // run would therefore write null.
    value = nullptr;
    // In pieces, so the writers never hold a second copy of a note's text.
    constexpr std::size_t kPiece = std::size_t{1} << 16;
    // The append stops at the end of text, so the last piece may be short: 150000 bytes go out as
    // 65536, 65536 and 18928.
    for (std::size_t at = 0; at < text.size(); at += kPiece) {
      out.out().append(text, at, kPiece);
      out.flush_if_full();
    }
  });
}

Result<json> bridge(const fs::path& vault, Level level, std::string_view action, json args) {
  // Plain arithmetic links the two scales, so their order must stay in step. A call at level off
  // is refused by admit before a handler runs.
  const auto mode = static_cast<agent_tools::PermissionMode>(level.value() - 1);
  return agent_tools::execute(vault, mode, agent_tools::BridgeRequest{"notes", std::string(action), std::move(args)});
}

std::string appended(std::string_view old_text, std::string_view addition) {
  while (!old_text.empty() && old_text.back() == '\n') old_text.remove_suffix(1);
  // For example, "a\n\n" with "b  \n" gives "a\nb\n"; an old text of line feeds only leaves no
  // blank first line.
  std::string out(old_text);
  if (!out.empty()) out.push_back('\n');
  out += util::trim_end(addition);
  out.push_back('\n');
  return out;
}

Result<std::string> append(const fs::path& vault, std::string_view path, std::string_view addition,
                           std::optional<std::string_view> expected) {
  // Safe by itself, whatever its caller checked.
  VCHECK(vault_guard::contained_rel(vault, path));
  // Read, check and write share one lock, so no other holder can change the note between the check
  // and the write.
  const auto held = VTRY(notes::lock(vault));
  const auto current = VTRY(notes::read_note(vault, path));
  VCHECK(revision::check(path, current, expected));
  const std::string next = appended(current, addition);
  VCHECK(notes::write_note_with_history(vault, path, next, /*checkpoint=*/true));
  return revision::of(next);
}

Result<std::string> ensure_note(const fs::path& vault, std::string_view date, std::string_view template_text) {
  const std::string rel = fmt::format("journal/{}.md", date);
  const auto held = VTRY(notes::lock(vault));
  // Today's note is there but cannot be read (a folder of that name, bytes
  // that are not UTF-8): the read error, not a new "{date} 2.md" on every
  // call.
  const fs::path path = VTRY(vault::resolve_rel(vault, rel));
  // A dangling link counts as present and goes to the read as well. An existing note is returned
  // as it is, without applying the template.
  if (fileio::exists_nofollow(path)) {
    VCHECK(notes::read_note(vault, rel));
    return rel;
  }
  const auto journal = vault::resolve_rel(vault, "journal");
  if (!journal || !fileio::is_dir(*journal)) VTRY(notes::create_folder(vault, "", "journal"));
  // From here on the path create_note returns is used, not rel, since the name it settles on may
  // differ.
  auto created = VTRY(notes::create_note(vault, "journal", date));
  if (!template_text.empty())
    VCHECK(notes::write_note_with_history(vault, created, template_text, /*checkpoint=*/true));
  return created;
}

}  // namespace vaskel::agents::tools
