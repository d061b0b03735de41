// The notes bridge: the whole-note operations of the agent tools (read with
// its rev, search, create, update with a revision check and a dry run,
// rename, move, delete). It repeats the containment and permission checks
// of its caller, so it is safe whatever the caller checked.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.hpp"

namespace vaskel::agent_tools {

namespace fs = std::filesystem;

// 0 read-only, 1 read-write, 2 full: a connection's Level minus one.
using PermissionMode = std::uint8_t;

struct BridgeRequest {
  std::string resource;  // must be "notes"
  std::string action;    // compared exactly
  nlohmann::json arguments;
};

// Checks `path` and a non-empty `directory` for containment, then runs the
// action. invalid_input "unknown resource" for any resource but "notes".
Result<nlohmann::json> execute(const fs::path& vault, PermissionMode mode, BridgeRequest request);

// The actions "read", "search", "createFolder", "create", "update",
// "rename", "move" and "delete".
Result<nlohmann::json> execute_notes(const fs::path& vault, PermissionMode mode, std::string_view action,
                                     const nlohmann::json& args);

// Destructive actions need mode 2, the others any mode but 0; else
// invalid_input "{action} is blocked in the selected permission mode".
Status require(PermissionMode mode, bool destructive, std::string_view action);

// A JSON string not blank after trimming, used untrimmed; else
// invalid_input "{name} is required".
Result<std::string> required_string(const nlohmann::json& args, std::string_view name);
// The `directory` argument when it is a string, else the empty text (the
// notes root).
std::string optional_string(const nlohmann::json& args);
// The `expectedRev` argument when it is a JSON string.
std::optional<std::string> expected_rev(const nlohmann::json& args);

}  // namespace vaskel::agent_tools
