// Unlinked mentions: places in other notes where a note's name stands in
// plain prose rather than in a link, and turning one of them into a link.
// The listing hands out a line number and that line's snippet; linking acts
// only while the line still reads the same and still holds the mention.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/error.hpp"
#include "links/backlinks.hpp"

namespace vaskel::mentions {

namespace fs = std::filesystem;

struct MentionLine {
  std::uint64_t line = 0;  // 0-based, counting lines split at "\n"
  std::string text;        // backlinks::snippet of the line
  bool operator==(const MentionLine&) const = default;
};

struct Mention {
  std::string rel;
  std::string title;               // last segment of rel without ".md"
  std::vector<MentionLine> lines;  // the first five mention lines
  std::uint64_t count = 0;         // lines with a mention
  bool operator==(const Mention&) const = default;
};

// {"line","text"} and {"rel","title","lines","count"} in this order; the
// plain json forms keep json's sorted key order.
void to_json(nlohmann::ordered_json& j, const MentionLine& m);
void to_json(nlohmann::ordered_json& j, const Mention& m);
void to_json(nlohmann::json& j, const MentionLine& m);
void to_json(nlohmann::json& j, const Mention& m);

// A note's name: the last segment of its rel without ".md", in its own case.
std::string note_name(std::string_view rel);

struct ProseLine {
  std::size_t index = 0;  // 0-based line number
  std::string_view text;  // trailing "\r"s removed
  bool operator==(const ProseLine&) const = default;
};

// The lines of a text outside front matter and fenced code. A front matter
// that is never closed hides the whole note; every line starting (after
// indentation) with ``` or ~~~ flips the fence.
std::vector<ProseLine> prose_lines(std::string_view text);

// The byte range of the first unlinked mention of `name` in the line: case
// ignored, whole words at ASCII letters and digits, outside wiki links,
// Markdown links, code spans and web addresses.
std::optional<backlinks::Span> find_unlinked(std::string_view line, std::string_view name);

// The same search, prepared once for a name looked for in many lines.
class NameFinder {
 public:
  explicit NameFinder(std::string_view name);
  std::optional<backlinks::Span> find(std::string_view line) const;

 private:
  std::unordered_map<std::string, int> ids_;  // each lower-case form of the name's characters
  std::array<int, 128> ascii_id_{};
  std::vector<int> want_;          // the name as form numbers
  std::vector<std::size_t> fail_;  // the longest proper border of each prefix
  bool word_start_ = false, word_end_ = false;
};

// Every other note that mentions `rel`'s name, sorted stably by lower-cased
// title. Names shorter than two characters have none.
Result<std::vector<Mention>> unlinked_mentions(const fs::path& vault, std::string_view rel);

// Turns the listed mention (line number and snippet as listed) of `target`'s
// name in note `rel` into "[occurrence](href)", through the note write path.
Status link_mention(const fs::path& vault, std::string_view rel, std::uint64_t line, std::string_view text,
                    std::string_view target, std::string_view href);

}  // namespace vaskel::mentions
