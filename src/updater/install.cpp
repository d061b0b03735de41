/*
 * Finds the files an installation consists of, decides whether they may be replaced, and swaps in
 * new ones. install_files() runs install_refusal() itself, so a caller need not have asked first.
 * The new contents of both files are prepared before either is committed. Then the module is put
 * in place first and the program second, with the old module held under a second name in between.
 */
#include "updater/install.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <string_view>

#include <fmt/format.h>

#include "base/fileio.hpp"
#include "base/paths.hpp"

namespace vaskel::updater {

namespace fs = std::filesystem;

namespace {

// Folders whose files belong to the system's package manager (or to a
// sandbox's read-only image). /usr/local is the administrator's own.
bool package_managed(const fs::path& program) {
  const std::string p = paths::normalize_components(program.string());
  // This has to come before the loop, where "/usr/" would match the same path.
  if (p.starts_with("/usr/local/")) return false;
  for (std::string_view root : {"/usr/", "/bin/", "/sbin/", "/lib/", "/lib64/", "/snap/", "/nix/store/", "/gnu/store/",
                                "/app/", "/var/lib/flatpak/"})
    if (p.starts_with(root)) return true;
  return false;
}

// Renaming over a file needs write and search permission on its folder, not on the file itself.
bool writable_folder(const fs::path& folder) { return ::access(folder.c_str(), W_OK | X_OK) == 0; }

std::string shown(const fs::path& p) { return fileio::path_text(p); }

}  // namespace

InstallTarget target_of(const fs::path& program) {
  InstallTarget t{program, std::nullopt};
  if (program.empty()) return t;
  const fs::path dir = program.parent_path();
  for (const fs::path& candidate : {dir / kModuleEntry, dir / ".." / "lib" / "vaskel" / kModuleEntry}) {
    if (fileio::is_regular(candidate)) {
      // The ".." is resolved by text alone: /opt/bin/../lib/vaskel becomes /opt/lib/vaskel.
      t.module = candidate.lexically_normal();
      break;
    }
  }
  return t;
}

std::optional<std::string> install_refusal(const InstallTarget& target) {
  if (target.program.empty() || !fileio::is_regular(target.program))
    return "This copy of Vaskel cannot update itself: the program file it runs from cannot be found.";
  if (package_managed(target.program) || (target.module && package_managed(*target.module)))
    return fmt::format("This copy of Vaskel was installed by a package manager ({}): update it there instead.",
                       shown(target.program));
  // The module may lie in another folder than the program, so both folders are tested.
  for (const auto& file : {std::optional<fs::path>(target.program), target.module}) {
    if (!file) continue;
    const fs::path folder = file->parent_path();
    if (!writable_folder(folder))
      return fmt::format(
          "This copy of Vaskel cannot update itself: its folder {} is not writable. Download the new version from "
          "the website instead.",
          shown(folder));
  }
  return std::nullopt;
}

Status install_files(const InstallTarget& target, const UpdateFiles& files) {
  if (auto why = install_refusal(target)) return fail(AppError::other(*why));
  if (target.module && !files.module)
    return fail(AppError::other("This update does not bring the desktop module this installation needs."));
  // A module where none was before (an installation of the program alone)
  // goes beside the program, where it is looked for first.
  const std::optional<fs::path> module_path =
      files.module ? std::optional(target.module.value_or(target.program.parent_path() / kModuleEntry)) : std::nullopt;

  struct stat st {};
  if (::stat(target.program.c_str(), &st) != 0) return fail(AppError::io_errno(errno));
  const unsigned program_mode = st.st_mode & 07777;

  fileio::PreparedReplace new_module;
  if (module_path) {
    fileio::ReplaceOptions opts;
    // A module that is new here has no old mode to keep, so it takes the program's.
    if (!fileio::is_regular(*module_path)) opts.mode = program_mode;
    new_module = VTRY(fileio::prepare_replace(*module_path, *files.module, opts));
  }
  // Preparing can fail, for instance on a full disk. At this point neither file has been replaced
  // yet, so returning leaves the installation as it was.
  fileio::PreparedReplace new_program = VTRY(fileio::prepare_replace(target.program, files.program));

  // The old module is kept under another name until the program is in
  // place, so that a failure between the two renames can put it back.
  std::optional<fs::path> kept;
  if (module_path && fileio::is_regular(*module_path)) {
    fs::path k = *module_path;
    k += ".before-update";
    std::error_code ec;
    // link() fails when the name is taken, so a leftover of an interrupted run is removed first.
    // An error here can be ignored because link() then reports it.
    fs::remove(k, ec);
    // A hard link gives the old file a second name without moving it, so the module's path is not
    // empty at any moment before the commit.
    if (::link(module_path->c_str(), k.c_str()) != 0) return fail(AppError::io_errno(errno));
    kept = k;
  }
  auto drop_kept = [&] {
    if (kept) {
      std::error_code ec;
      fs::remove(*kept, ec);
    }
  };
  if (module_path) {
    if (auto done = new_module.commit(); !done) {
      drop_kept();
      return done;
    }
  }
  if (auto done = new_program.commit(); !done) {
    if (kept) {
      std::error_code ec;
      fs::rename(*kept, *module_path, ec);
      // Flushes the folder so that the restored name lasts through a crash. The result is dropped
      // because the caller needs the program's error, not this one.
      if (!ec) (void)fileio::sync_path(module_path->parent_path());
    }
    drop_kept();
    return done;
  }
  drop_kept();
  return {};
}

}  // namespace vaskel::updater
