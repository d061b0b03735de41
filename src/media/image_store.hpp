// The vault's image store (.vaskel/assets) and the images kept beside an
// external note (assets/ next to it): the writer, and the clean-up of images
// nothing refers to any more.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.hpp"

namespace vaskel::image_store {

namespace fs = std::filesystem;

// Image data texts above this many characters are refused before decoding:
// 20 MiB in whole 3-byte groups, as Base64.
inline constexpr std::size_t kMaxDataChars = 27'962'024;
// Files of the store younger than this are never offered for removal: the
// editor may be about to write the link.
inline constexpr std::int64_t kMinUnusedAgeMs = 600'000;

// "image exceeds the 20 MB limit", the one size message of every image path.
AppError too_large();

// Leading dots removed, Unicode lower case.
std::string normalize_extension(std::string_view extension);

// The vault's image store, `.vaskel/assets`. invalid_path ".vaskel/assets
// points outside the vault" when its real path (or, while it is missing,
// that of the nearest folder on its way) lies outside the vault: a vault
// that came as an archive or a synced folder can carry such a link, and
// nothing is written into, served from or trashed in the folder it leads to.
Result<fs::path> store_dir(const fs::path& vault);

// Writes the decoded image into `folder` (created when missing) under a new
// random UUID name with the normalised extension; returns its path.
Result<fs::path> save_image_in(const fs::path& folder, std::string_view data, std::string_view extension);
// The same into the folder "assets" beside an external note.
Result<fs::path> save_external_image(const fs::path& note, std::string_view data, std::string_view extension);

// ---- Unused images ------------------------------------------------------

struct UnusedAsset {
  std::string name;
  std::uint64_t size = 0;
  nlohmann::ordered_json to_json() const;
};

using NameSet = std::unordered_set<std::string>;

// Adds every file name that `text` refers to right after "assets/".
void collect_asset_names(std::string_view text, NameSet& names);
// The names referenced by the ".md" files of a folder tree inside `vault`.
Status collect_references(const fs::path& vault, const fs::path& folder, NameSet& names);
// The same for the history snapshot files (named by a number).
Status collect_history_references(const fs::path& vault, const fs::path& folder, NameSet& names);

// Files of .vaskel/assets that no note, snapshot or template refers to and
// that are at least ten minutes old at `now`; largest first. A file whose
// real path lies outside the store is never listed; a store outside the
// vault is refused (store_dir).
Result<std::vector<UnusedAsset>> unreferenced_assets_before(const fs::path& vault,
                                                            std::chrono::system_clock::time_point now);
// Moves the named files to the Trash when they are still unused at `now`
// (the listing is made again); the number moved.
Result<std::uint64_t> trash_assets(const fs::path& vault, const std::vector<std::string>& names,
                                   std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace vaskel::image_store
