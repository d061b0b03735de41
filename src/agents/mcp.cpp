#include "agents/mcp.hpp"

#include <fmt/core.h>

#include "agents/tools.hpp"
#include "agents/tools_catalogue.hpp"
#include "base/version.hpp"
#include "settings/usage.hpp"
#include "vault/agent_log.hpp"

namespace vaskel::cli::mcp {

using nlohmann::json;

namespace {

constexpr std::string_view kDefaultProtocol = "2025-06-18";
// The revisions of the protocol this server speaks, oldest first. A client
// asking for another gets the newest, and decides itself whether it can
// speak that: echoing its own would make it go on in a revision we do not.
constexpr std::string_view kProtocols[] = {"2024-11-05", "2025-03-26", "2025-06-18", "2025-11-25"};

using tools::member;

json protocol_version(const json* asked) {
  if (!asked || !asked->is_string()) return json(kDefaultProtocol);
  const auto& text = asked->get_ref<const std::string&>();
  for (const std::string_view known : kProtocols)
    if (text == known) return *asked;
  return json(std::end(kProtocols)[-1]);
}

json initialize(Level level, const json& params) {
  const json* version = member(params, "protocolVersion");
  return json{
      {"capabilities", {{"tools", json::object()}}},
      {"instructions",
       fmt::format(
           "Vaskel notes vault. This connection is {}. Notes are Markdown files; paths are relative to the notes "
           "folder. These are the user's own notes and they may be editing them in Vaskel while you work: read a "
           "note before you write it, prefer adding to rewriting, and pass the rev from read_note back as "
           "expectedRev. On a conflict the note changed since you read it: read it again and redo the edit, never "
           "force it. Vaskel shows the user what you do: call set_status with one short line when you start and "
           "whenever your focus changes. Afterwards, tell the user which notes you changed (open_in_app shows one "
           "in Vaskel).",
           level.text())},
      {"protocolVersion", protocol_version(version)},
      {"serverInfo", {{"name", "vaskel"}, {"version", kVersion}}},
  };
}

json list_tools(Level level) {
  json listed = json::array();
  if (level == Level::off) return json{{"tools", std::move(listed)}};
  for (const auto& t : tools::tools()) {
    if (t.level > level) continue;
    listed.push_back(json{
        {"annotations", {{"destructiveHint", t.level == Level::full}, {"readOnlyHint", t.level == Level::read}}},
        {"description", t.description},
        {"inputSchema", t.input_schema},
        {"name", t.name},
    });
  }
  return json{{"tools", std::move(listed)}};
}

json call_tool(const std::filesystem::path& vault, Level level, std::string_view client, const json& params) {
  const json* name_member = member(params, "name");
  const std::string name = name_member && name_member->is_string() ? name_member->get<std::string>() : "";
  const json* given = member(params, "arguments");
  json args = given ? *given : json::object();

  // A named client claims in its own name, whatever the agent wrote.
  if (name == "claim_issue" && !client.empty() && client != "unknown") {
    if (args.is_null()) args = json::object();
    if (args.is_object()) args["agent"] = std::string(client);
  }

  const tools::Tool* tool = tools::find(name);
  if (tool) usage::record({"tool:" + name, "client:" + usage::slug(client)});
  const bool writes = tool && tool->level == Level::write;

  const Result<json> outcome = agent_log::as_agent(client.empty() ? std::string_view("agent") : client, [&] {
    Result<json> r = tool ? tools::call(vault, level, *tool, args) : tools::call(vault, level, name, args);
    // A successful write is in the log already as the writes it made, and a
    // status line records itself.
    if (name != "set_status" && !(writes && r)) {
      std::optional<std::string> rel;
      if (const json* path = member(args, "path"); path && path->is_string()) rel = path->get<std::string>();
      agent_log::record_call(vault, name, std::move(rel), r.has_value());
    }
    return r;
  });

  const std::string text = outcome ? dump(*outcome, 2) : outcome.error().message();
  return json{
      {"content", json::array({json{{"text", text}, {"type", "text"}}})},
      {"isError", !outcome.has_value()},
  };
}

}  // namespace

std::string dump(const json& value, int indent) {
  return value.dump(indent, ' ', /*ensure_ascii=*/false, json::error_handler_t::replace);
}

json result(const json& id, json result) { return json{{"id", id}, {"jsonrpc", "2.0"}, {"result", std::move(result)}}; }

json error(const json& id, int code, std::string_view message) {
  return json{{"error", {{"code", code}, {"message", message}}}, {"id", id}, {"jsonrpc", "2.0"}};
}

std::optional<json> handle(const std::filesystem::path& vault, Level level, std::string_view client,
                           const json& message) {
  const json* id = member(message, "id");
  if (!id) return std::nullopt;
  const json* method_member = member(message, "method");
  const std::string method =
      method_member && method_member->is_string() ? method_member->get<std::string>() : std::string();
  const json* given = member(message, "params");
  const json params = given ? *given : json();

  if (method == "ping") return result(*id, json::object());
  if (method == "initialize") return result(*id, initialize(level, params));
  if (method == "tools/list") return result(*id, list_tools(level));
  if (method == "tools/call") return result(*id, call_tool(vault, level, client, params));
  return error(*id, kMethodNotFound, "method not found");
}

}  // namespace vaskel::cli::mcp
