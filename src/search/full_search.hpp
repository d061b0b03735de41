// Full search of the search panel: the notes that hold every word and
// phrase of a query, optionally in one folder, with one tag and under the
// query's filters; for each note its matching lines, cut to a window around
// the first match and split into plain and highlighted parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.hpp"

namespace vaskel::full_search {

namespace fs = std::filesystem;

struct Filters {
  std::optional<std::string> folder;  // a folder rel; "/" at either end ignored
  std::optional<std::string> tag;     // with or without leading "#"
};

struct Part {
  std::string text;
  bool hit = false;
  bool operator==(const Part&) const = default;
};

struct LineHit {
  std::size_t line = 0;  // 0-based, front-matter lines counted
  std::vector<Part> parts;
  std::string reveal;  // the line without markers and markup, to find it in the editor
  bool operator==(const LineHit&) const = default;
};

struct NoteHits {
  std::string rel;
  std::string title;
  bool title_match = false;
  std::vector<LineHit> lines;  // the first 30 matching lines
  std::uint64_t more = 0;      // matching lines not in `lines`
  bool operator==(const NoteHits&) const = default;
};

struct SearchResults {
  std::vector<NoteHits> notes;  // the first 200 in sorted order
  std::uint64_t total_lines = 0;
  std::uint64_t total_notes = 0;
  bool operator==(const SearchResults&) const = default;
};

// Keys in declared order: "text", "hit" / "line", "parts", "reveal" /
// "rel", "title", "titleMatch", "lines", "more" / "notes", "totalLines",
// "totalNotes".
void to_json(nlohmann::ordered_json& j, const Part& p);
void to_json(nlohmann::ordered_json& j, const LineHit& l);
void to_json(nlohmann::ordered_json& j, const NoteHits& n);
void to_json(nlohmann::ordered_json& j, const SearchResults& r);
// The compact JSON text of to_json's document, written straight out: the
// answer to a common word is megabytes, and a document built part by part
// costs more than the search.
std::string to_json_text(const SearchResults& r);
// The same text in pieces, for a reply joined in one go: kNotesHead, the
// notes' entries (written on the pool) separated by commas, totals_text.
inline constexpr std::string_view kNotesHead = "{\"notes\":[";
std::vector<std::string> note_texts(const SearchResults& r);
std::string totals_text(const SearchResults& r);

inline constexpr std::size_t kMaxNotes = 200;
inline constexpr std::size_t kMaxLinesPerNote = 30;
inline constexpr std::size_t kWindow = 160;

// invalid_path when the folder is refused by the rel rule.
Result<SearchResults> search(const fs::path& vault, std::string_view query, const Filters& filters);

// A character's lower-case form when that form is one character, else the
// character itself; so lowering keeps one character for each character and
// positions carry over between a text and its lowered form.
char32_t lower(char32_t c);

// A UTF-8 text lowered character by character with lower().
std::string lower_text(std::string_view text);

// The line without images, link targets and the emphasis characters
// "*", "`" and "~"; a link keeps its text.
std::string visible(std::string_view line);

}  // namespace vaskel::full_search
