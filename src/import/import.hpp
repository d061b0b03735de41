// Import of a folder of Markdown notes from outside the vault into a new
// folder under the notes folder: names cleaned (and Logseq's mapped), links
// converted to the notes' new places, images copied into the image store,
// other files copied beside the notes. The source is only read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.hpp"
#include "import/convert.hpp"

namespace vaskel::import {

namespace fs = std::filesystem;

// The family of an import source. Only "logseq" (name rules, its own
// "logseq" folder skipped) and "iaWriter" (the folder's name) change the
// import; "markdown" is a folder the user picked.
enum class SourceKind { obsidian, logseq, ia_writer, markdown };

// "obsidian", "logseq", "iaWriter", "markdown", in this order.
inline constexpr std::string_view kKindWords[] = {"obsidian", "logseq", "iaWriter", "markdown"};
std::string_view kind_word(SourceKind kind);
std::optional<SourceKind> parse_kind(std::string_view word);

struct ImportReport {
  std::string folder;  // rel of the new folder (directly under notes)
  std::uint64_t notes = 0;
  std::uint64_t images = 0;
  std::uint64_t files = 0;
  std::uint64_t unresolved = 0;
  // {"folder","notes","images","files","unresolved"} in this order.
  nlohmann::ordered_json to_json() const;
};

// The name ends with ".md" or ".markdown", ASCII case ignored.
bool is_note(std::string_view name);

// The new path components of a note from its components relative to the
// source.
std::vector<std::string> note_path(const std::vector<std::string>& parts, SourceKind kind);

// An image's name in the store: letters and digits of any alphabet, "." and
// "_" kept, every other character "-".
std::string asset_name(std::string_view name);

// "." dropped, ".." taking back the previous component (never the root);
// the file system is not asked.
fs::path normalize(const fs::path& path);

// Walks a folder depth first without following links: entries for which
// `skip(folder, name)` holds are passed over, other folders entered, and
// every other entry handed to `visit` with its type. Unreadable folders and
// entries are passed over too.
void walk_source(const fs::path& root, const std::function<bool(const fs::path&, const std::string&)>& skip,
                 const std::function<void(const fs::path&, fs::file_type)>& visit);

// The lookup tables of one import.
struct Plan {
  fs::path root;                                                   // the canonical source folder
  std::unordered_map<std::string, convert::NoteTarget> by_source;  // source file path
  std::unordered_map<std::string, convert::NoteTarget> by_path;    // lower-cased new path
  std::unordered_map<std::string, convert::NoteTarget> by_title;   // lower-cased title
  std::unordered_map<std::string, std::string> images_by_path;     // source file path -> stored name
  std::unordered_map<std::string, std::string> images_by_name;     // lower-cased file name -> stored name
};

// Where the links of one note (in source folder `dir`) went.
class NoteLinks final : public convert::Links {
 public:
  NoteLinks(fs::path dir, const Plan& plan) : dir_(std::move(dir)), plan_(plan) {}
  std::optional<convert::NoteTarget> wiki(std::string_view target) override;
  std::optional<convert::NoteTarget> note_at(std::string_view path) override;
  std::optional<std::string> image(std::string_view path) override;

 private:
  fs::path dir_;
  const Plan& plan_;
};

// Imports `source` into a new folder of the vault's notes folder.
Result<ImportReport> import(const fs::path& vault, const fs::path& source, SourceKind kind);

}  // namespace vaskel::import
