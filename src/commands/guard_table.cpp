// The crash guard's and the deep links' commands.
#include "base/paths.hpp"
#include "commands/areas.hpp"
#include "session/deep_link.hpp"
#include "session/open_guard.hpp"

namespace vaskel::commands {

// Connects the crash guard and the pending deep links to the table. Both guard commands work on
// the same config folder: one hands over the keys of the notes being opened, the other takes the
// crashed ones.
void add_guard_commands(Table& t) {
  t.add("set_opening_notes", Runs::sync, [](Context&, const Args& a, const Call&) -> Answer {
    auto keys = VARG(a.strings("keys"));
    auto folder = VAPP(paths::config_dir());
    return answer(open_guard::set_opening(folder, keys));
  });
  t.add("take_crashed_notes", Runs::sync, [](Context&, const Args&, const Call&) -> Answer {
    auto folder = paths::config_dir();
    // No config folder means an empty list here, whereas set_opening_notes answers the error.
    if (!folder) return Json::array();
    return to_json_value(open_guard::take_crashed(*folder));
  });
  t.add("take_open_links", Runs::sync, [](Context& ctx, const Args&, const Call&) -> Answer {
    return to_json_value(deep_link::take_open_links(*ctx.state, *ctx.pending_links));
  });
}

}  // namespace vaskel::commands
