#include "commands/export_commands.hpp"

#include "base/fileio.hpp"
#include "commands/note_commands.hpp"
#include "commands/runtime.hpp"
#include "session/external_notes.hpp"

namespace vaskel::commands {

namespace fs = std::filesystem;

Result<std::optional<fs::path>> export_save_dialog(platform::Shell& shell, std::string proposed_name) {
  platform::DialogOptions o;
  o.default_name = std::move(proposed_name);
  auto chosen =
      VTRY(off_main([&shell, o]() -> Result<std::optional<std::string>> { return shell.dialogs().save_file(o); }));
  if (!chosen) return std::optional<fs::path>();
  return std::optional<fs::path>(fs::path(*chosen));
}

namespace {

// The last component of the path, with its extension; "note.md" for none.
std::string proposed_name(const fs::path& p) {
  std::string s = p.string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  const std::string name = fileio::lossy_utf8(fs::path(s).filename().string());
  if (name.empty() || name == "/" || name == "." || name == "..") return "note.md";
  return name;
}

// A plain overwrite of whatever the user chose: no snapshot, no backup, no
// self-write record (a file inside the notes folder is reported by the
// watcher like any change from outside).
Result<std::optional<std::string>> write_chosen(platform::Shell& shell, ExportedFiles* exported, std::string name,
                                                const std::string& content) {
  const auto chosen = VTRY(export_save_dialog(shell, std::move(name)));
  if (!chosen) return std::optional<std::string>();
  VCHECK(fileio::write_file(*chosen, content));
  reveal::remember_export(exported, *chosen);
  return std::optional<std::string>(fileio::path_text(*chosen));
}

}  // namespace

Result<std::optional<std::string>> export_note(const AppState& state, platform::Shell& shell, ExportedFiles* exported,
                                               const std::string& rel, const std::string& content) {
  (void)VTRY(read_note(state, rel));
  return write_chosen(shell, exported, proposed_name(fs::path(rel)), content);
}

Result<std::optional<std::string>> export_external_note(const AppState& state, platform::Shell& shell,
                                                        ExportedFiles* exported, const std::string& path,
                                                        const std::string& content) {
  const fs::path file = VTRY(external_notes::authorized_path(state, path));
  return write_chosen(shell, exported, proposed_name(file), content);
}

}  // namespace vaskel::commands
