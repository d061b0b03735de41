/*
 * Maps a checked name to a JSON file in the vault's data folder and reads or replaces its text
 * whole; reader and writer both get their path from data_path, so a bad name is refused before
 * either touches the disk.
 */
#include "vault/app_data.hpp"

#include <system_error>

#include "base/fileio.hpp"
#include "vault/vault.hpp"

namespace vaskel::app_data {

namespace {

bool valid_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    // Dots and slashes fail here, so "a.b" and "../x" are both refused.
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

Result<fs::path> data_path(const fs::path& vault, std::string_view name) {
  if (!valid_name(name)) return fail(AppError::invalid_input("bad data file: " + std::string(name)));
  return vault::data_dir(vault) / (std::string(name) + ".json");
}

Result<std::optional<std::string>> read_data_file(const fs::path& vault, std::string_view name) {
  const auto path = VTRY(data_path(vault, name));
  // Absence is a success holding no value, and a folder under that name counts as absent too.
  if (!fileio::is_regular(path)) return std::optional<std::string>();
  return std::optional<std::string>(VTRY(fileio::read_text(path)));
}

Status write_data_file(const fs::path& vault, std::string_view name, std::string_view content) {
  const auto path = VTRY(data_path(vault, name));
  std::error_code ec;
  // An existing folder is not an error, so this can run before every write.
  fs::create_directories(path.parent_path(), ec);
  if (ec) return fail(AppError::other("data: " + AppError::io(ec).payload()));
  return fileio::replace_file(path, content);
}

}  // namespace vaskel::app_data
