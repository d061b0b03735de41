// The tool dispatcher: the one way into the vault for the command line and
// for MCP agents. It does the checks common to every tool (known name,
// access level, containment of `path`) and hands the call to the module that
// runs the tool.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "agents/access.hpp"
#include "agents/tools_catalogue.hpp"
#include "base/error.hpp"

namespace vaskel::agents::tools {

namespace fs = std::filesystem;

struct Tool;

// Runs the tool `name` for a connection at `level` on the vault folder.
Result<nlohmann::json> call(const fs::path& vault, Level level, std::string_view name, const nlohmann::json& args);
// The same for a tool the caller has already looked up.
Result<nlohmann::json> call(const fs::path& vault, Level level, const Tool& tool, const nlohmann::json& args);

// The same call, its result as the pretty JSON text an agent reads, to be
// written out; a tool that writes its own result never builds it as a value.
Result<Pretty> call_pretty(const fs::path& vault, Level level, std::string_view name, const nlohmann::json& args);
Result<Pretty> call_pretty(const fs::path& vault, Level level, const Tool& tool, const nlohmann::json& args);

// ---- Argument readers. Arguments are read leniently, never against the
// input schema. ----

// A required text: a JSON string not blank after trimming, used untrimmed;
// else invalid_input "{name} is required".
Result<std::string> arg(const nlohmann::json& args, std::string_view name);

// An optional text: the JSON string, or the empty text.
std::string opt(const nlohmann::json& args, std::string_view name);

// A non-negative JSON integer written without fraction or exponent; none for
// anything else (a negative number, 3.0, "3", a missing key).
std::optional<std::uint64_t> count(const nlohmann::json& args, std::string_view name);

// True only for the JSON literal true.
bool flag(const nlohmann::json& args, std::string_view name);

// The member `name` of a JSON object; none when `v` is no object or lacks it.
const nlohmann::json* member(const nlohmann::json& v, std::string_view name);

// ---- Helpers of the core note tools. ----

// The notes bridge for this connection (permission mode = level minus one).
Result<nlohmann::json> bridge(const fs::path& vault, Level level, std::string_view action, nlohmann::json args);

// The old text without its trailing line feeds, one "\n", the addition
// without trailing white space, one "\n" (just the addition and its "\n"
// when nothing is left of the old text).
std::string appended(std::string_view old_text, std::string_view addition);

// Appends to an existing note after the revision check; the new rev.
Result<std::string> append(const fs::path& vault, std::string_view path, std::string_view addition,
                           std::optional<std::string_view> expected);

// The rel of the day's note journal/{date}.md, created (with the journal
// folder and the template text) when it cannot be read; a free name such as
// "{date} 2.md" when something unreadable holds that name.
Result<std::string> ensure_note(const fs::path& vault, std::string_view date, std::string_view template_text);

}  // namespace vaskel::agents::tools
