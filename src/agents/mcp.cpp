#include "agents/mcp.hpp"

#include <fmt/core.h>

#include "agents/tools.hpp"
#include "agents/tools_catalogue.hpp"
#include "base/json_text.hpp"
#include "base/version.hpp"
#include "settings/usage.hpp"
#include "vault/agent_log.hpp"

namespace vaskel::agents::mcp {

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

// A tool call's outcome: the result text to be written, or the error.
using ToolReply = Result<tools::Pretty>;

ToolReply call_tool(const std::filesystem::path& vault, Level level, std::string_view client, const json& params) {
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

  return agent_log::as_agent(client.empty() ? std::string_view("agent") : client, [&] {
    Result<tools::Pretty> r =
        tool ? tools::call_pretty(vault, level, *tool, args) : tools::call_pretty(vault, level, name, args);
    // A successful write is in the log already as the writes it made, and a
    // status line records itself.
    if (name != "set_status" && !(writes && r)) {
      std::optional<std::string> rel;
      if (const json* path = member(args, "path"); path && path->is_string()) rel = path->get<std::string>();
      agent_log::record_call(vault, name, std::move(rel), r.has_value());
    }
    return r;
  });
}

// A response before it is written: a JSON value, or a tool call's result
// envelope around the text the tool writes.
struct Outgoing {
  std::optional<json> value;
  json id;
  std::optional<ToolReply> tool;
};

std::optional<Outgoing> respond(const std::filesystem::path& vault, Level level, std::string_view client,
                                const json& message) {
  const json* id = member(message, "id");
  if (!id) return std::nullopt;
  const json* method_member = member(message, "method");
  const std::string method =
      method_member && method_member->is_string() ? method_member->get<std::string>() : std::string();
  const json* given = member(message, "params");
  const json params = given ? *given : json();

  auto value = [](json v) { return Outgoing{std::move(v), nullptr, std::nullopt}; };
  if (method == "ping") return value(result(*id, json::object()));
  if (method == "initialize") return value(result(*id, initialize(level, params)));
  if (method == "tools/list") return value(result(*id, list_tools(level)));
  if (method == "tools/call") return Outgoing{std::nullopt, *id, call_tool(vault, level, client, params)};
  return value(error(*id, kMethodNotFound, "method not found"));
}

// Escapes what the tool writes into the JSON string of the envelope.
class EscapingWriter final : public json_text::Writer {
 public:
  explicit EscapingWriter(json_text::Writer& next) : next_(next) {}

 private:
  void drain(std::string_view bytes) override {
    json_text::append_escaped(next_.out(), bytes);
    next_.flush_if_full();
  }
  json_text::Writer& next_;
};

// {"id","jsonrpc","result":{"content":[{"text","type":"text"}],"isError"}},
// written as dump() writes the same value: the result text is the tool's
// pretty JSON or the error's display text.
void write_tool_result(const json& id, ToolReply& reply, json_text::Writer& out) {
  out.out() += R"({"id":)";
  out.out() += dump(id);
  out.out() += R"(,"jsonrpc":"2.0","result":{"content":[{"text":")";
  if (reply) {
    EscapingWriter text(out);
    (*reply)(text);
    text.flush();
  } else {
    // As dump() writes it: a display text may quote bytes that are not UTF-8.
    const std::string quoted = dump(json(reply.error().message()));
    out.out().append(quoted, 1, quoted.size() - 2);
  }
  out.out() += R"(","type":"text"}],"isError":)";
  out.out() += reply ? "false" : "true";
  out.out() += "}}";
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
  auto out = respond(vault, level, client, message);
  if (!out) return std::nullopt;
  if (out->value) return std::move(*out->value);
  ToolReply& reply = *out->tool;
  std::string text;
  if (reply) {
    json_text::StringWriter w;
    (*reply)(w);
    text = w.take();
  } else {
    text = reply.error().message();
  }
  return result(out->id, json{
                             {"content", json::array({json{{"text", std::move(text)}, {"type", "text"}}})},
                             {"isError", !reply.has_value()},
                         });
}

bool handle_to(const std::filesystem::path& vault, Level level, std::string_view client, const json& message,
               json_text::Writer& out) {
  auto reply = respond(vault, level, client, message);
  if (!reply) return false;
  if (reply->value) out.out() += dump(*reply->value);
  else write_tool_result(reply->id, *reply->tool, out);
  return true;
}

}  // namespace vaskel::agents::mcp
