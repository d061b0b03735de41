#include "vault/notes.hpp"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <sys/stat.h>

#include <fmt/core.h>

#include "base/fileio.hpp"
#include "base/util.hpp"
#include "vault/agent_log.hpp"
#include "vault/history.hpp"
#include "vault/vault.hpp"
#include "vault/vault_guard.hpp"

namespace vaskel::notes {

namespace {

fs::path candidate(const fs::path& folder, std::string_view base, std::optional<std::string_view> ext, std::int32_t n) {
  std::string name = n == 1 ? std::string(base) : fmt::format("{} {}", base, n);
  if (ext) name = fmt::format("{}.{}", name, *ext);
  return folder / name;
}

bool is_eexist(const AppError& e) { return e == AppError::io_errno(EEXIST); }

// Creates an entry under the first free name. `make` must fail with EEXIST
// when the name is taken, so a name taken between the check and the creation
// moves on to the next one instead of being overwritten.
template <class Make>
Result<fs::path> create_free(const fs::path& folder, std::string_view base, std::optional<std::string_view> ext,
                             Make&& make) {
  for (std::int32_t n = 1;; ++n) {
    fs::path p = candidate(folder, base, ext, n);
    if (fileio::exists_nofollow(p) && n < INT32_MAX) continue;
    Status made = make(p);
    if (made) return p;
    if (!is_eexist(made.error()) || n == INT32_MAX) return fail(std::move(made).error());
  }
}

// Nothing is created in a folder that a link leads out of the vault.
Result<fs::path> existing_folder(const fs::path& vault, std::string_view folder_rel) {
  fs::path folder = VTRY(vault_guard::contained_rel(vault, folder_rel));
  if (!fileio::is_dir(folder)) return fail(AppError::not_found(std::string(folder_rel)));
  return folder;
}

}  // namespace

Result<std::string> read_note(const fs::path& vault, std::string_view rel) {
  fs::path path = VTRY(vault::resolve_rel(vault, rel));
  if (!fileio::is_regular(path)) return fail(AppError::not_found(std::string(rel)));
  return fileio::read_text(path);
}

Result<FileLock> lock(const fs::path& vault) {
  const fs::path data = vault::data_dir(vault);
  if (::mkdir(data.c_str(), 0777) != 0 && errno != EEXIST) return fail(AppError::io_errno(errno));
  return FileLock::take(data / "notes.lock");
}

Status write_note_with_history(const fs::path& vault, std::string_view rel, std::string_view text, bool checkpoint) {
  fs::path path = VTRY(vault::resolve_rel(vault, rel));
  if (!fileio::is_regular(path)) return fail(AppError::not_found(std::string(rel)));
  const auto held = VTRY(lock(vault));
  // Written where it really is, so that a link to a note stays a link; a
  // link that leads out of the notes folder is never written through.
  const fs::path real = VTRY(vault_guard::real_path(vault, rel));

  // The replaced bytes go to the history whatever they are, invalid UTF-8
  // included; content that cannot even be read cannot be kept, so the write
  // is refused rather than losing it.
  std::string current = VTRY(fileio::read_file(real));
  VCHECK(history::snapshot_note(vault, rel, current, checkpoint));
  VCHECK(fileio::replace_file(real, text));

  if (checkpoint) {
    std::optional<std::int64_t> stamp;
    if (!current.empty()) stamp = history::newest(vault, rel);
    agent_log::record_write(vault, rel, stamp);
  }
  return {};
}

fs::path available_path(const fs::path& folder, std::string_view base, std::optional<std::string_view> ext) {
  for (std::int32_t n = 1;; ++n) {
    fs::path p = candidate(folder, base, ext, n);
    if (!fileio::exists_nofollow(p) || n == INT32_MAX) return p;
  }
}

Result<std::string> create_note(const fs::path& vault, std::string_view folder_rel, std::string_view name) {
  fs::path folder = VTRY(existing_folder(vault, folder_rel));
  const std::string base = util::sanitize_name(name);
  fs::path path =
      VTRY(create_free(folder, base, "md", [](const fs::path& p) { return fileio::create_exclusive(p, ""); }));
  return vault::rel_of(vault, path);
}

Result<std::string> create_folder(const fs::path& vault, std::string_view folder_rel, std::string_view name) {
  fs::path folder = VTRY(existing_folder(vault, folder_rel));
  const std::string base = util::sanitize_name(name);
  fs::path path = VTRY(create_free(folder, base, std::nullopt, [](const fs::path& p) -> Status {
    if (::mkdir(p.c_str(), 0777) != 0) return fail(AppError::io_errno(errno));
    return {};
  }));
  return vault::rel_of(vault, path);
}

}  // namespace vaskel::notes
