// The front end's search, tag and preview commands. Each is a blocking
// function over the open vault's root; the dispatcher takes the root from
// the application state and runs them on the pool for blocking work, since
// every one of them reads many files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "search/full_search.hpp"
#include "search/previews.hpp"
#include "search/quick_search.hpp"
#include "search/tags.hpp"

namespace vaskel::commands {

// The palette's quick search; at most `limit` hits, 30 when none is given.
Result<std::vector<quick_search::SearchHit>> search_notes(const std::filesystem::path& root, const std::string& query,
                                                          const std::optional<std::uint64_t>& limit);

// The search panel's full search, optionally in one folder and one tag.
Result<full_search::SearchResults> search_vault(const std::filesystem::path& root, const std::string& query,
                                                const std::optional<std::string>& folder,
                                                const std::optional<std::string>& tag);

// Previews of the asked notes; never an error (unreadable notes are left out).
Result<std::vector<previews::NoteHead>> note_heads(const std::filesystem::path& root,
                                                   const std::vector<std::string>& rels);

Result<std::vector<tags::TagCount>> list_tags(const std::filesystem::path& root);

Result<std::vector<std::string>> notes_with_tag(const std::filesystem::path& root, const std::string& tag);

}  // namespace vaskel::commands
