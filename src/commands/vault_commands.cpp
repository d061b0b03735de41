#include "commands/vault_commands.hpp"

#include "commands/areas.hpp"
#include "commands/runtime.hpp"
#include "config.hpp"
#include "fileio.hpp"

namespace vaskel::commands {

nlohmann::ordered_json VaultSnapshot::to_json() const {
  nlohmann::ordered_json j;
  j["root"] = root;
  j["name"] = name;
  j["tree"] = vault::to_json(tree);
  j["theme"] = theme;
  j["lightPalette"] = light_palette;
  j["darkPalette"] = dark_palette;
  j["outlineSound"] = outline_sound;
  j["cursorAnimation"] = cursor_animation;
  j["imageUpload"] = image_upload;
  return j;
}

std::string vault_name(const std::filesystem::path& path) {
  // The last name component, ignoring trailing separators and "." as a
  // path's own file name does; a path ending in ".." or a root has none.
  std::filesystem::path last;
  for (const auto& part : path) {
    if (part.empty() || part == "." || part == "/") continue;
    last = part;
  }
  if (last.empty() || last == "..") return "Vault";
  return fileio::path_text(last);
}

Result<VaultSnapshot> activate_vault(Context& ctx, const std::filesystem::path& path) {
  const bool had_data = vault::has_data_dir(path);
  VCHECK(vault::ensure_layout(path));
  // Older application data becomes notes (import and migration): not built yet.
  // The agent guide files (agent server): not built yet.
  // The getting-started notes, only for a folder that had no data folder:
  (void)had_data;
  // The vault's images allowed to the web view (desktop host): not built yet.
  // A poisoned root lock leaves the root as it was; activation goes on.
  (void)ctx.state->set_root(path);
  // The vault watcher (desktop host): not built yet.
  // The backup scheduler: not built yet.
  const std::string path_text = fileio::path_text(path);
  auto saved = config::update([&](config::AppConfig& c) { c.vault_path = path_text; });
  if (!saved) return fail(saved.error());
  auto tree = VTRY(vault::scan_tree(path));
  const auto cfg = config::load();
  VaultSnapshot s;
  s.root = path_text;
  s.name = vault_name(path);
  s.tree = std::move(tree);
  s.theme = std::string(config::word(cfg.theme));
  s.light_palette = std::string(config::word(cfg.light_palette));
  s.dark_palette = std::string(config::word(cfg.dark_palette));
  s.outline_sound = cfg.outline_sound;
  s.cursor_animation = cfg.cursor_animation;
  s.image_upload = nlohmann::ordered_json(cfg.image_upload);
  return s;
}

void add_vault_commands(Table& t) {
  t.add("load_tree", Runs::pool, [](Context& ctx, const Args&, const Call&) -> Answer {
    auto root = VAPP(ctx.state->root());
    return answer(off_main([root] { return vault::scan_tree(root); }));
  });
}

}  // namespace vaskel::commands
