// The image commands in the table: loading, saving and uploading images,
// the vault's image store and its clean-up, and the upload setting.
#include <chrono>
#include <exception>

#include <fmt/format.h>

#include "base/fileio.hpp"
#include "base/util.hpp"
#include "commands/areas.hpp"
#include "commands/export_commands.hpp"
#include "commands/runtime.hpp"
#include "media/image_source.hpp"
#include "media/image_store.hpp"
#include "media/upload.hpp"
#include "platform/platform.hpp"
#include "session/app_state.hpp"
#include "settings/config.hpp"

namespace vaskel::commands {

namespace fs = std::filesystem;

namespace {

// Loads images from a source for display or saving, and manages uploads and the vault's image
// store. Handlers read their arguments first, then resolve what the work depends on, such as the
// loaded image, the upload command or the vault root, so a failure there ends the call before
// anything is written. The helpers above the table hold the rules for which command may run and
// which file may be opened. The upload setting is read from the config anew for each call that
// needs it.
Result<std::optional<std::string>> save_image_as(platform::Shell& shell, image_source::LoadedImage image) {
  auto chosen = VTRY(export_save_dialog(shell, image.file_name));
  if (!chosen) return std::optional<std::string>();
  VCHECK(fileio::write_file(*chosen, image.bytes));
  return std::optional<std::string>(chosen->string());
}

// The user's own command runs only as stored, except that the settings
// window may try out the one being edited.
Result<std::string> upload_command(const std::optional<std::string>& given, const Call& call) {
  // A command given by any other window is ignored rather than refused, and the stored one is
  // used. From the settings window it skips the mode check, so it can be tried while uploading is
  // still off.
  if (given && call.window == "settings") return *given;
  const auto cfg = config::load();
  if (cfg.image_upload.mode != config::ImageUploadMode::custom)
    return fail(AppError::invalid_input("upload service is off"));
  return cfg.image_upload.command;
}

Status open_local_image(platform::Opener& opener, const std::string& path) {
  const fs::path file = VTRY(image_source::local_path(path));
  std::error_code ec;
  (void)fs::status(file, ec);
  // Answers the system's own message for a path that cannot be examined, instead of the less
  // helpful "not an image" below.
  if (ec) return fail(AppError::other(ec.message()));
  // Only an image is handed to its default application, never an
  // arbitrary file (a script or program would be run by it).
  const auto head = fileio::read_prefix(file, 512);
  // The decision rests on at most the first 512 bytes, so the extension in the path has no say. A
  // file that cannot be read gets the same error as one with unknown content.
  if (!head || !image_source::sniff_extension(*head))
    return fail(AppError::invalid_input(fmt::format("not an image: {}", path)));
  if (auto opened = opener.open_path(file); !opened) return fail(AppError::other(opened.error().payload()));
  return {};
}

}  // namespace

// Loading, uploading and scanning for unused assets are tasks, since they may take long or wait
// for a dialog. The store commands ask for the vault root first and fail there if it is not
// available.
void add_image_commands(Table& t) {
  t.add("read_image", Runs::task, [](Context& ctx, const Args& a, const Call&) -> Answer {
    const auto source = VARG(a.str("source"));
    auto image = VAPP(image_source::load(source, ctx.shell->http()));
    return to_json_value(std::move(image).into_payload());
  });
  t.add("save_image_as", Runs::task, [](Context& ctx, const Args& a, const Call&) -> Answer {
    const auto source = VARG(a.str("source"));
    // Loading comes before the dialog: the proposed name is taken from the loaded image, and a
    // source that fails to load never asks the user for a file.
    auto image = VAPP(image_source::load(source, ctx.shell->http()));
    return answer(save_image_as(*ctx.shell, std::move(image)));
  });
  t.add("upload_image", Runs::task, [](Context&, const Args& a, const Call& call) -> Answer {
    const auto data = VARG(a.str("data"));
    const auto extension = VARG(a.str("extension"));
    const auto given = VARG(a.opt_str("command"));
    const auto command = VAPP(upload_command(given, call));
    // Capturing the locals by reference works because the result is waited for here, before they
    // go out of scope.
    return answer(off_main([&]() -> Result<std::string> {
      // An exception from the upload becomes a network error, so the caller gets an ordinary error
      // answer.
      try {
        return upload::upload_image(data, extension, command);
      } catch (const std::exception& e) {
        return fail(AppError::network(fmt::format("upload task failed: {}", e.what())));
      }
    }));
  });
  t.add("list_unused_assets", Runs::task, [](Context& ctx, const Args&, const Call&) -> Answer {
    const auto root = VAPP(ctx.state->root());
    // The cutoff time is taken when the scan starts on the worker, not when the command arrives.
    return answer(
        off_main([root] { return image_store::unreferenced_assets_before(root, std::chrono::system_clock::now()); }));
  });
  t.add("trash_assets", Runs::sync, [](Context& ctx, const Args& a, const Call&) -> Answer {
    const auto names = VARG(a.strings("names"));
    const auto root = VAPP(ctx.state->root());
    return answer(image_store::trash_assets(root, names));
  });
  t.add("save_image_asset", Runs::sync, [](Context& ctx, const Args& a, const Call&) -> Answer {
    const auto data = VARG(a.str("data"));
    const auto extension = VARG(a.str("extension"));
    const auto root = VAPP(ctx.state->root());
    const auto store = VAPP(image_store::store_dir(root));
    const auto stored = VAPP(image_store::save_image_in(store, data, extension));
    return Json(fileio::path_text(stored));
  });
  t.add("open_local_image", Runs::sync, [](Context& ctx, const Args& a, const Call&) -> Answer {
    const auto path = VARG(a.str("path"));
    return answer(open_local_image(ctx.shell->opener(), path));
  });
  t.add("get_image_upload", Runs::sync,
        [](Context&, const Args&, const Call&) -> Answer { return Json(config::load().image_upload); });
  t.add("set_image_upload", Runs::sync, [](Context&, const Args& a, const Call&) -> Answer {
    auto upload = VARG(
        a.record<config::ImageUpload>("upload",
                                      [](const nlohmann::json& j) -> std::expected<config::ImageUpload, std::string> {
                                        // The config's own reader checks the record, so the
                                        // argument follows the same rules as that reader.
                                        auto r = config::read_image_upload(json_strict::from_json(j));
                                        if (r) return *r;
                                        std::string text = r.error().message();
                                        // Drops the six characters of the prefix so the
                                        // description fits into the argument error: "json: missing
                                        // field" becomes "missing field".
                                        if (text.starts_with("json: ")) text.erase(0, 6);
                                        return std::unexpected(std::move(text));
                                      }));
    // Trimmed before saving, so later uploads run the trimmed text; a command being tried out from
    // the settings window is passed on as given.
    upload.command = std::string(util::trim(upload.command));
    // Replaces the image_upload part alone, leaving the other settings as update finds them.
    return answer(config::update([&](config::AppConfig& c) { c.image_upload = upload; }));
  });
}

}  // namespace vaskel::commands
