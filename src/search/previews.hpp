// Previews of notes for cards and hover: the beginning of each asked note
// after its front matter. Never fails: what cannot be read is left out.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vaskel::previews {

namespace fs = std::filesystem;

struct NoteHead {
  std::string rel;  // exactly as asked
  std::string text;
  bool operator==(const NoteHead&) const = default;
};

// {"rel", "text"} in this order.
void to_json(nlohmann::ordered_json& j, const NoteHead& h);

inline constexpr std::size_t kReadBytes = 16384;
inline constexpr std::size_t kPreviewChars = 2400;

// One NoteHead per asked rel that could be resolved and read, in the order
// asked (a rel asked twice is answered twice).
std::vector<NoteHead> note_heads(const fs::path& vault, const std::vector<std::string>& rels);

// The preview of a note's decoded beginning: front matter and leading line
// breaks dropped, the first 2,400 characters without replacement characters.
std::string head_of(std::string_view text);

}  // namespace vaskel::previews
