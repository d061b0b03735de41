// The domain side of the link commands and of renaming, moving and deleting
// entries: plain blocking functions over an open vault's root. The
// dispatcher takes the root from the application state and runs the
// listings on the pool for blocking work.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "links/backlinks.hpp"
#include "links/graph.hpp"
#include "links/mentions.hpp"
#include "links/notes_move.hpp"

namespace vaskel::commands {

namespace fs = std::filesystem;

Result<graph::LinkGraph> link_graph(const fs::path& root);
Result<std::vector<backlinks::Backlink>> note_backlinks(const fs::path& root, const std::string& rel);
Result<std::vector<mentions::Mention>> unlinked_mentions(const fs::path& root, const std::string& rel);
Status link_mention(const fs::path& root, const std::string& rel, std::uint64_t line, const std::string& text,
                    const std::string& target, const std::string& href);

Result<notes::RenameOutcome> rename_entry(const fs::path& root, const std::string& rel, const std::string& name);
Result<notes::RenameOutcome> move_entry(const fs::path& root, const std::string& rel, const std::string& dir);
Status delete_entry(const fs::path& root, const std::string& rel);

}  // namespace vaskel::commands
