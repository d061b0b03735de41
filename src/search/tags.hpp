// Tags of notes: a "tags:" key in the front matter and inline "#words"
// outside fenced code, and the vault-wide views of the tag panel.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.hpp"

namespace vaskel::tags {

namespace fs = std::filesystem;

struct TagCount {
  std::string tag;
  std::uint64_t count = 0;
  bool operator==(const TagCount&) const = default;
};

// {"tag", "count"} in this order.
void to_json(nlohmann::ordered_json& j, const TagCount& t);

// The note's tags, lower-cased, without repeats: front-matter tags first in
// their order, then inline tags in text order.
std::vector<std::string> extract_tags(std::string_view text);

// Appends one front-matter token, trimmed and stripped of surrounding quotes
// and apostrophes, lower-cased; nothing when it comes out empty.
void push_tag_token(std::vector<std::string>& out, std::string_view token);

using TagVisitor = std::function<void(const std::string& rel, const std::vector<std::string>& tags)>;

// Calls `visit` with the rel and tags of every note under the folder `under`
// (a rel; "" is the whole notes folder), in walk order, on the calling
// thread. The notes are read in parallel.
Status collect(const fs::path& vault, std::string_view under, const TagVisitor& visit);

// Every tag with the number of notes carrying it: most used first, equal
// counts in byte order of the tag.
Result<std::vector<TagCount>> list_tags(const fs::path& vault);

// The rels, in byte order, of the notes whose tags contain the tag as given
// after lower-casing (not trimmed, "#" kept).
Result<std::vector<std::string>> notes_with_tag(const fs::path& vault, std::string_view tag);

}  // namespace vaskel::tags
