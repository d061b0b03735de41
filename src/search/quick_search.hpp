// Quick search of the command palette: notes by a few words, matched in the
// title, in the text, or as a typed abbreviation of the title; title
// matches rank first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.hpp"

namespace vaskel::quick_search {

namespace fs = std::filesystem;

struct SearchHit {
  std::string rel;
  std::string title;
  std::string snippet;
  bool title_match = false;
  std::string term;       // the first term that matched
  std::uint8_t rank = 3;  // for sorting only: 0 best, 3 worst
  bool operator==(const SearchHit&) const = default;
};

// {"rel", "title", "snippet", "titleMatch", "term"}; rank is never written.
void to_json(nlohmann::ordered_json& j, const SearchHit& h);
// The same five keys as a generic value (sorted), for the agent tools.
void to_json(nlohmann::json& j, const SearchHit& h);

// The query's whitespace-separated words, lower-cased, later repeats dropped.
std::vector<std::string> terms_of(std::string_view query);

// The hits, best first, at most `limit` of them. A blank query reads nothing.
Result<std::vector<SearchHit>> search_notes(const fs::path& vault, std::string_view query, std::size_t limit);

// Up to 60 characters of the text on each side of the first occurrence of
// `term` (ignoring case), line feeds shown as spaces, "…" where cut; the
// first 120 characters of the text when the term does not occur.
std::string snippet(std::string_view text, std::string_view term);

}  // namespace vaskel::quick_search
