/*
 * Hands each link, rename, move and delete command to the domain function behind it, passing the
 * root and arguments on unchanged and returning the result as it came. Nothing is cached or
 * recorded here.
 */
#include "commands/link_commands.hpp"

namespace vaskel::commands {

// The graph:: qualifier is needed: a bare link_graph(root) would find this function and recurse
// without end.
Result<graph::LinkGraph> link_graph(const fs::path& root) { return graph::link_graph(root); }

Result<std::vector<backlinks::Backlink>> note_backlinks(const fs::path& root, const std::string& rel) {
  return backlinks::backlinks(root, rel);
}

Result<std::vector<mentions::Mention>> unlinked_mentions(const fs::path& root, const std::string& rel) {
  return mentions::unlinked_mentions(root, rel);
}

Status link_mention(const fs::path& root, const std::string& rel, std::uint64_t line, const std::string& text,
                    const std::string& target, const std::string& href) {
  return mentions::link_mention(root, rel, line, text, target, href);
}

Result<notes::RenameOutcome> rename_entry(const fs::path& root, const std::string& rel, const std::string& name) {
  return notes::rename_entry(root, rel, name);
}

Result<notes::RenameOutcome> move_entry(const fs::path& root, const std::string& rel, const std::string& dir) {
  return notes::move_entry(root, rel, dir);
}

Status delete_entry(const fs::path& root, const std::string& rel) { return notes::delete_entry(root, rel); }

}  // namespace vaskel::commands
