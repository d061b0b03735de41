/*
 * Passes search, preview and tag requests on to the modules that do the work, keeping no state
 * between calls. The module's result or error goes back unchanged; what is added here is the
 * default hit limit, its clamp to size_t and the packing of two optional filters.
 */
#include "commands/search_commands.hpp"

#include <limits>

namespace vaskel::commands {

namespace {
constexpr std::uint64_t kDefaultLimit = 30;
}

Result<std::vector<quick_search::SearchHit>> search_notes(const std::filesystem::path& root, const std::string& query,
                                                          const std::optional<std::uint64_t>& limit) {
  const std::uint64_t n = limit.value_or(kDefaultLimit);
  // The clamp matters where size_t has 32 bits: a limit of 4294967297 would wrap to 1 in a plain
  // cast, but becomes 4294967295 here. A given limit of 0 stays 0; the default replaces only a
  // missing one.
  const auto cap = static_cast<std::size_t>(std::min<std::uint64_t>(n, std::numeric_limits<std::size_t>::max()));
  return quick_search::search_notes(root, query, cap);
}

Result<full_search::SearchResults> search_vault(const std::filesystem::path& root, const std::string& query,
                                                const std::optional<std::string>& folder,
                                                const std::optional<std::string>& tag) {
  return full_search::search(root, query, full_search::Filters{folder, tag});
}

Result<std::vector<previews::NoteHead>> note_heads(const std::filesystem::path& root,
                                                   const std::vector<std::string>& rels) {
  return previews::note_heads(root, rels);
}

Result<std::vector<tags::TagCount>> list_tags(const std::filesystem::path& root) { return tags::list_tags(root); }

Result<std::vector<std::string>> notes_with_tag(const std::filesystem::path& root, const std::string& tag) {
  return tags::notes_with_tag(root, tag);
}

}  // namespace vaskel::commands
