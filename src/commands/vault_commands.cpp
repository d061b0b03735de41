#include "commands/vault_commands.hpp"

#include "agents/agent_docs.hpp"
#include "base/fileio.hpp"
#include "base/stale_temps.hpp"
#include "commands/areas.hpp"
#include "commands/runtime.hpp"
#include "import/legacy.hpp"
#include "platform/platform.hpp"
#include "session/backup_schedule.hpp"
#include "session/watcher.hpp"
#include "settings/config.hpp"
#include "settings/config_notices.hpp"
#include "settings/guide.hpp"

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

Result<VaultSnapshot> activate_vault(Context& ctx, const std::filesystem::path& path) {
  const bool had_data = vault::has_data_dir(path);
  VCHECK(vault::ensure_layout(path));
  // Temporary files of writes that were killed; those a writer may still
  // finish stay.
  for (const auto& folder : {vault::notes_dir(path), vault::data_dir(path)})
    (void)fileio::remove_stale_replace_temps(folder, /*recursive=*/true);
  // Older application data becomes notes; a failure leaves the vault usable.
  (void)legacy::archive_collections(path);
  // The agent guide files; a vault whose guide cannot be written opens anyway.
  (void)agent_docs::ensure(path);
  // The getting-started notes, only for a folder that had no data folder;
  // a failure leaves the vault usable, so it is not reported.
  if (!had_data) (void)guide::seed(path, config::load().language == config::Language::zh_cn);
  // The vault's pasted images become loadable by the windows, while the
  // store stays inside the vault.
  if (auto* access = platform::asset_access_of(*ctx.shell)) access->allow_assets(path / ".vaskel" / "assets", path);
  // A poisoned root lock leaves the root as it was; activation goes on.
  (void)ctx.state->set_root(path);
  watcher::spawn(*ctx.state, ctx.self_writes, ctx.shell->events(), path);
  backup_schedule::spawn_scheduler(*ctx.state, *ctx.shell, path);
  const std::string path_text = fileio::path_text(path);
  // A settings file that cannot be written (a read-only configuration
  // folder) leaves the vault open for this run; the user is told why it
  // will not open by itself next time.
  if (auto saved = config::update([&](config::AppConfig& c) { c.vault_path = path_text; }); !saved)
    config::report_failed_save(saved.error());
  auto tree = VTRY(vault::scan_tree(path));
  const auto cfg = config::load();
  VaultSnapshot s;
  s.root = path_text;
  s.name = vault::vault_name(path);
  s.tree = std::move(tree);
  s.theme = std::string(config::word(cfg.theme));
  s.light_palette = std::string(config::word(cfg.light_palette));
  s.dark_palette = std::string(config::word(cfg.dark_palette));
  s.outline_sound = cfg.outline_sound;
  s.cursor_animation = cfg.cursor_animation;
  s.image_upload = nlohmann::ordered_json(cfg.image_upload);
  return s;
}

Result<std::optional<VaultSnapshot>> startup(Context& ctx) {
  const auto cfg = config::load();
  if (!cfg.vault_path || !fileio::is_dir(*cfg.vault_path)) return std::optional<VaultSnapshot>();
  auto snap = VTRY(activate_vault(ctx, *cfg.vault_path));
  return std::optional<VaultSnapshot>(std::move(snap));
}

namespace {

// The dialog runs on a blocking worker; activation then runs in the task.
Answer open_picked(Context& ctx, const Result<std::optional<std::string>>& picked, bool create) {
  if (!picked) return std::unexpected(picked.error().to_json());
  if (!*picked) return Json(nullptr);
  std::filesystem::path path = **picked;
  if (create) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) return std::unexpected(AppError::io(ec).to_json());
  }
  return answer(activate_vault(ctx, path));
}

}  // namespace

void add_vault_commands(Table& t) {
  t.add("startup", Runs::sync, [](Context& ctx, const Args&, const Call&) -> Answer { return answer(startup(ctx)); });
  t.add("choose_vault", Runs::task, [](Context& ctx, const Args&, const Call&) -> Answer {
    auto* shell = ctx.shell;
    auto picked = off_main([shell]() -> Result<std::optional<std::string>> {
      return shell->dialogs().pick_folder(platform::DialogOptions{});
    });
    return open_picked(ctx, picked, false);
  });
  t.add("create_vault", Runs::task, [](Context& ctx, const Args&, const Call&) -> Answer {
    auto* shell = ctx.shell;
    auto picked = off_main([shell]() -> Result<std::optional<std::string>> {
      platform::DialogOptions o;
      o.default_name = "Vaskel Vault";
      return shell->dialogs().save_file(o);
    });
    return open_picked(ctx, picked, true);
  });
  t.add("load_tree", Runs::task, [](Context& ctx, const Args&, const Call&) -> Answer {
    auto root = VAPP(ctx.state->root());
    // Written straight from the walk: the tree of a large vault is megabytes
    // of JSON, and a document built node by node costs more than the walk.
    auto text = off_main([root] { return vault::tree_json(root); });
    if (!text) return std::unexpected(text.error().to_json());
    return raw_json(std::move(*text));
  });
}

void stop_vault_services() {
  watcher::stop_all();
  backup_schedule::stop_schedulers();
}

}  // namespace vaskel::commands
