// The link grammar of notes (Markdown links and wiki links), the link keys
// that resolve them to notes, and backlinks: every other note that links to
// one note. Nothing is indexed: every call reads the notes afresh.
//
// Link key of a note: its rel without a final ".md" (any case), lower-cased.
// Base key: what follows the last "/" of a link key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/error.hpp"

namespace vaskel::backlinks {

namespace fs = std::filesystem;

// One note that links to the asked-for note.
struct Backlink {
  std::string rel;
  std::string title;                  // file stem, lossy UTF-8
  std::vector<std::string> snippets;  // of the first three linking lines
  std::uint64_t count = 0;            // linking lines in the note

  bool operator==(const Backlink&) const = default;
};

// {"rel", "title", "snippets", "count"} in this order (command replies); the
// plain json form keeps json's sorted key order (agent tools).
void to_json(nlohmann::ordered_json& j, const Backlink& b);
void to_json(nlohmann::json& j, const Backlink& b);
// The compact JSON text of the list as ordered_json documents, written
// straight out: a much linked note's answer is megabytes.
std::string to_json_text(const std::vector<Backlink>& list);

// ---- The grammar ---------------------------------------------------------

// A byte range [start, end) of a line or text.
struct Span {
  std::size_t start = 0;
  std::size_t end = 0;
  bool operator==(const Span&) const = default;
};

// The untrimmed hrefs of the Markdown links of one line: the text between
// the "(" of each "](" and its matching ")". An unclosed "(" ends the scan.
std::vector<Span> markdown_href_spans(std::string_view line);

// The hrefs of one line, trimmed of white space, left to right.
std::vector<std::string_view> markdown_hrefs(std::string_view line);

// The link key an href points at; none for URLs (any "scheme:"), links
// inside the same note ("#..."), and hrefs with nothing left.
std::optional<std::string> href_to_rel(std::string_view href);

// "%XX" decoded to bytes (a lone "%" or bad digits stay as they are), then
// read as UTF-8 with U+FFFD for malformed sequences.
std::string percent_decode(std::string_view text);

// The text without a final ".md" in any letter case.
std::string_view strip_md(std::string_view text);

// The link key of a rel: strip_md, then full Unicode lower-casing.
std::string link_key(std::string_view rel);
// What follows the last "/" of a key (all of it without one).
std::string_view base_key(std::string_view key);

// The inner texts of the wiki links of one line: for every "[[" (the search
// for the next one resumes right after it), the text up to the first "]]"
// after it; a "[[" with no "]]" after it is no link.
std::vector<Span> wiki_inner_spans(std::string_view line);

// A wiki link's target as backlinks read it: the inner text up to its first
// "|", trimmed, strip_md, lower-cased. "#" is not cut.
std::string wiki_target(std::string_view inner);

// The display form of a line: trimmed, without its leading run of " #*->",
// at most 1000 characters (then "…" appended).
std::string snippet(std::string_view line);

// Does the line link to the note with this link key? Markdown links compare
// with the full key only; wiki links with the key or the base key.
bool line_links(std::string_view line, std::string_view key, std::string_view base);

// ---- Backlinks -----------------------------------------------------------

// Every other note linking to `rel`'s link key (the note need not exist),
// sorted stably by lower-cased title. Errors only from vault::rel_of.
Result<std::vector<Backlink>> backlinks(const fs::path& vault, std::string_view rel);

// The same list as the JSON texts of its entries (what to_json_text joins),
// each written on the pool as its note is read, so a much linked note's
// answer is not built again from the list on one thread.
Result<std::vector<std::string>> backlinks_json(const fs::path& vault, std::string_view rel);

// The notes below `folder` (inside the notes folder) that link to the key,
// appended to `out` in walk order (unsorted).
Status walk(const fs::path& vault, const fs::path& folder, std::string_view key, std::string_view base,
            std::vector<Backlink>& out);

}  // namespace vaskel::backlinks
