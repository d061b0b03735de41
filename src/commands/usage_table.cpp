// Usage counting's commands: the front end's own events and the switch.
#include "commands/areas.hpp"
#include "settings/usage.hpp"

namespace vaskel::commands {

void add_usage_commands(Table& t) {
  t.add("record_usage", Runs::sync, [](Context&, const Args& a, const Call&) -> Answer {
    usage::record_usage(VARG(a.str("event")));
    return Json(nullptr);
  });
  t.add("set_usage_stats", Runs::sync, [](Context&, const Args& a, const Call&) -> Answer {
    return answer(usage::set_usage_stats(VARG(a.boolean("enabled"))));
  });
  t.add("get_usage_stats", Runs::sync,
        [](Context&, const Args&, const Call&) -> Answer { return Json(usage::get_usage_stats()); });
}

}  // namespace vaskel::commands
