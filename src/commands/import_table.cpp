// The import dialog's commands in the table.
#include "commands/areas.hpp"
#include "commands/runtime.hpp"
#include "import/import.hpp"
#include "import/sources.hpp"
#include "platform/platform.hpp"
#include "session/app_state.hpp"

namespace vaskel::commands {

// Import commands are tasks because their real work happens inside off_main. The vault root is
// taken before the hop and copied into the lambda, so having no open vault is answered without
// starting any pool work.
void add_import_commands(Table& t) {
  t.add("import_sources", Runs::task, [](Context& ctx, const Args&, const Call&) -> Answer {
    auto root = VAPP(ctx.state->root());
    return answer(
        off_main([root]() -> Result<std::vector<import::sources::Source>> { return import::sources::detect(root); }));
  });
  t.add("choose_import_folder", Runs::task, [](Context& ctx, const Args&, const Call&) -> Answer {
    // Captured by reference, unlike the copied root of the other commands, so the shell has to
    // outlive the dialog.
    platform::Shell& shell = *ctx.shell;
    return answer(off_main([&shell]() -> Result<std::optional<std::string>> {
      return shell.dialogs().pick_folder(platform::DialogOptions{});
    }));
  });
  t.add("import_library", Runs::task, [](Context& ctx, const Args& a, const Call&) -> Answer {
    auto path = VARG(a.str("path"));
    auto word = VARG(a.word("kind", import::kKindWords));
    // The dereference relies on the word check above: each entry of kKindWords must be one that
    // parse_kind accepts.
    const import::SourceKind kind = *import::parse_kind(word);
    auto root = VAPP(ctx.state->root());
    return answer(off_main([root, path, kind] { return import::import(root, path, kind); }));
  });
}

}  // namespace vaskel::commands
