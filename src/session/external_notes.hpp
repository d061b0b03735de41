// Markdown files outside the vault that the user opened: the allow-list
// gate every command passes, and reading, writing, renaming, deleting,
// storing pasted images beside and following links from such files. None
// of the vault's machinery applies: no history, no self-write records, no
// link rewriting.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "platform/platform.hpp"
#include "session/app_state.hpp"

namespace vaskel::external_notes {

namespace fs = std::filesystem;

// Canonical path of an existing .md/.markdown file put on the allow-list,
// its folder allowed to the web views when the shell has them (`shell` may
// be null).
Result<ExternalNote> authorize(platform::Shell* shell, AppState& state, const std::string& path);
// The canonical path of a file already on the allow-list.
Result<fs::path> authorized_path(const AppState& state, const std::string& path);
ExternalNote descriptor(const fs::path& canonical);
// "stem.ext" in the folder, or "stem n.ext" with a number.
fs::path available_rename_path(const fs::path& folder, std::string_view stem, std::string_view extension,
                               std::optional<unsigned> number = std::nullopt);

// Each path authorized in order; the ones refused are left out.
std::vector<ExternalNote> authorize_external_notes(platform::Shell* shell, AppState& state,
                                                   const std::vector<std::string>& paths);
// The picker's answer authorized in order; the first refusal ends it (the
// picks before it stay allowed). A cancelled picker gives no notes.
Result<std::vector<ExternalNote>> authorize_picks(platform::Shell* shell, AppState& state,
                                                  const std::optional<std::vector<std::string>>& picks);
// The file picker's options: one "Markdown" filter.
platform::DialogOptions picker_options();

Result<std::string> read_external_note(const AppState& state, const std::string& path);
Status write_external_note(const AppState& state, const std::string& path, std::string_view content);
Result<ExternalNote> rename_external_note(AppState& state, const std::string& path, std::string_view name);
Status delete_external_note(AppState& state, const std::string& path);
// The stored image's absolute path, in "assets" beside the note.
Result<std::string> save_external_image(const AppState& state, const std::string& path, std::string_view data,
                                        std::string_view extension);
// The note a link of an external note leads to; none for links within the
// note and links that are not to local files.
Result<std::optional<ExternalNote>> open_external_link(platform::Shell* shell, AppState& state, const std::string& path,
                                                       std::string_view href);

}  // namespace vaskel::external_notes
