// The editor's save: write the editor's text, or, when the note changed on
// disk since the editor loaded it, merge the two edits line by line; when
// they overlap the editor's text wins and the other stays in the history.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json_fwd.hpp>

#include "base/error.hpp"

namespace vaskel::note_save {

namespace fs = std::filesystem;

// How far back the agent that last wrote a note is looked up.
inline constexpr std::int64_t kLastWriterWindowMs = 1'800'000;

struct Saved {
  bool operator==(const Saved&) const = default;
};
struct Merged {
  std::string text;  // what was written
  std::optional<std::string> by;
  bool operator==(const Merged&) const = default;
};
struct Kept {
  std::optional<std::string> by;
  bool operator==(const Kept&) const = default;
};

struct SaveOutcome {
  std::variant<Saved, Merged, Kept> value;

  // "saved", "merged" or "kept".
  std::string_view kind() const;
  bool operator==(const SaveOutcome&) const = default;
};

// {"kind": "saved"} | {"kind": "merged", "text", "by"} | {"kind": "kept", "by"};
// `by` is null when no agent is known.
void to_json(nlohmann::ordered_json& j, const SaveOutcome& o);

// Save `content` over the note `rel`; `base` is the text the editor last
// loaded (none: the editor's text wins without a merge). Errors are the
// write path's; a change under the editor is never an error.
Result<SaveOutcome> save(const fs::path& vault, std::string_view rel, std::string_view content,
                         const std::optional<std::string>& base);

}  // namespace vaskel::note_save
