// The guide files at a vault's root for agents that edit the vault with their
// own file tools: AGENTS.md, and CLAUDE.md pointing to it. They belong to the
// user once written, so they are only ever created, never overwritten.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/error.hpp"

namespace vaskel::agent_docs {

// AGENTS.md's text.
std::string_view guide_text();

// Writes AGENTS.md, then CLAUDE.md, each only when nothing is at its path.
// The first write failure is returned (kind io) and ends the call.
Status ensure(const std::filesystem::path& vault);

}  // namespace vaskel::agent_docs
