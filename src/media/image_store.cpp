/*
 * Writes images into a folder from their text form and builds the checked path of the vault's
 * store. save_image_in works in a fixed order, extension, text length, decoding, folder, file, so
 * input refused by the first three leaves no new folder behind. save_external_image only picks the
 * folder and hands over to it, while store_dir itself creates nothing.
 */
#include "media/image_store.hpp"

#include <uuid/uuid.h>

#include <system_error>

#include <fmt/format.h>

#include "base/base64.hpp"
#include "base/fileio.hpp"
#include "base/util.hpp"
#include "vault/vault.hpp"
#include "vault/vault_guard.hpp"

namespace vaskel::image_store {

AppError too_large() { return AppError::invalid_input(fmt::format("image exceeds the {} MB limit", 20)); }

namespace {

std::string new_uuid() {
  uuid_t raw;
  uuid_generate_random(raw);
  // 36 characters of the UUID and the closing NUL.
  char text[37];
  uuid_unparse_lower(raw, text);
  return text;
}

bool accepted_extension(std::string_view ext) {
  for (std::string_view known : {"png", "jpg", "jpeg", "gif", "webp", "svg"})
    if (ext == known) return true;
  return false;
}

}  // namespace

std::string normalize_extension(std::string_view extension) {
  while (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
  return util::lower(extension);
}

Result<fs::path> store_dir(const fs::path& vault) {
  fs::path store = vault::data_dir(vault) / "assets";
  if (!vault_guard::stays_within(vault, store))
    return fail(AppError::invalid_path(".vaskel/assets points outside the vault"));
  return store;
}

Result<fs::path> save_image_in(const fs::path& folder, std::string_view data, std::string_view extension) {
  const std::string ext = normalize_extension(extension);
  // The extension becomes part of the file name, so this fixed list also keeps path separators out
  // of it: "/../x" is refused.
  if (!accepted_extension(ext)) return fail(AppError::invalid_input(fmt::format("unsupported image type: {}", ext)));
  // Measured on the text as received, before anything is allocated for it.
  if (data.size() > kMaxDataChars) return fail(too_large());
  const std::string bytes = VTRY(base64::decode(data));
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail(AppError::io(ec));
  fs::path target = folder / (new_uuid() + "." + ext);
  VCHECK(fileio::create_exclusive(target, bytes));
  return target;
}

Result<fs::path> save_external_image(const fs::path& note, std::string_view data, std::string_view extension) {
  const fs::path parent = note.parent_path();
  // A bare "note.md" has no parent; without this check the image would land in "assets" under the
  // working directory.
  if (parent.empty()) return fail(AppError::invalid_path(fileio::path_text(note)));
  return save_image_in(parent / "assets", data, extension);
}

nlohmann::ordered_json UnusedAsset::to_json() const {
  nlohmann::ordered_json j;
  j["name"] = name;
  j["size"] = size;
  return j;
}

}  // namespace vaskel::image_store
