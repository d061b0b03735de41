// The settings window's and the system-opened files' commands.
#include "commands/areas.hpp"
#include "session/opened_files.hpp"
#include "session/settings_window.hpp"

namespace vaskel::commands {

// Forwards settings window requests and hands over the notes the system opened. Opening the window
// is the one task; the others run in place.
void add_host_commands(Table& t) {
  t.add("get_settings", Runs::sync, [](Context& ctx, const Args&, const Call&) -> Answer {
    return Json(settings_window::get_settings(*ctx.state));
  });
  t.add("show_in_main", Runs::sync, [](Context& ctx, const Args& a, const Call&) -> Answer {
    auto what = VARG(a.str("what"));
    return answer(settings_window::show_in_main(*ctx.shell, what));
  });
  t.add("open_settings_window", Runs::task, [](Context& ctx, const Args&, const Call&) -> Answer {
    return answer(settings_window::open_settings_window(*ctx.shell));
  });
  t.add("take_opened_external_notes", Runs::sync, [](Context& ctx, const Args&, const Call&) -> Answer {
    // A failure is answered as its error object before any JSON is built, so an empty list means
    // that nothing was waiting.
    auto notes = VAPP(ctx.state->take_opened());
    return opened_files::to_json(notes);
  });
}

}  // namespace vaskel::commands
