// The backup pane's commands in the table.
#include "commands/areas.hpp"
#include "commands/runtime.hpp"
#include "session/backup_schedule.hpp"

namespace vaskel::commands {

namespace bc = backup_schedule;

void add_backup_commands(Table& t) {
  t.add("get_backup", Runs::sync,
        [](Context& ctx, const Args&, const Call&) -> Answer { return answer(bc::get_backup(*ctx.state)); });
  t.add("set_backup_folder", Runs::sync, [](Context& ctx, const Args& a, const Call&) -> Answer {
    // A missing folder and an explicit null both arrive as an empty optional, which is passed on
    // as it is.
    auto folder = VARG(a.opt_str("folder"));
    return answer(bc::set_backup_folder(*ctx.state, folder));
  });
  // A task, because the handler waits for the user to answer the dialog; a sync command would hold
  // up its caller for that long.
  t.add("choose_backup_folder", Runs::task, [](Context& ctx, const Args&, const Call&) -> Answer {
    platform::Shell& shell = *ctx.shell;
    auto picked = VAPP(off_main([&shell]() -> Result<std::optional<std::string>> {
      return shell.dialogs().pick_folder(platform::DialogOptions{});
    }));
    return answer(bc::store_chosen_folder(*ctx.state, picked));
  });
  t.add("run_backup_now", Runs::task, [](Context& ctx, const Args&, const Call&) -> Answer {
    // The root is fetched first and copied into the closure, so the backup works on one fixed
    // folder and does not reach into the state.
    auto root = VAPP(ctx.state->root());
    platform::Shell& shell = *ctx.shell;
    VAPP(off_main([&shell, root] { return bc::perform(bc::shared_guard(), shell, root); }));
    // Read after the backup has returned, so the answer describes the folder as the run left it.
    return answer(Result<bc::BackupInfo>(bc::info(root)));
  });
  t.add("reveal_backup_folder", Runs::sync, [](Context& ctx, const Args&, const Call&) -> Answer {
    return answer(bc::reveal_backup_folder(ctx.shell->opener()));
  });
}

}  // namespace vaskel::commands
