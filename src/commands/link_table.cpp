// The link commands and the renaming, moving and deleting of entries in the
// table. The listings read every note, so they run on the blocking pool;
// renames and moves run to their end on the delivering thread. None of these
// writes is the editor's own, so none is recorded as a self-write: the
// watcher reports them like changes from outside.
#include "commands/areas.hpp"
#include "commands/link_commands.hpp"
#include "commands/runtime.hpp"
#include "session/app_state.hpp"

namespace vaskel::commands {

void add_link_commands(Table& t) {
  t.add("rename_entry", Runs::sync, [](Context& ctx, const Args& a, const Call&) -> Answer {
    auto rel = VARG(a.str("rel"));
    auto name = VARG(a.str("name"));
    auto root = VAPP(ctx.state->root());
    return answer(rename_entry(root, rel, name));
  });
  t.add("move_entry", Runs::sync, [](Context& ctx, const Args& a, const Call&) -> Answer {
    auto rel = VARG(a.str("rel"));
    auto dir = VARG(a.str("dir"));
    auto root = VAPP(ctx.state->root());
    return answer(move_entry(root, rel, dir));
  });
  t.add("delete_entry", Runs::sync, [](Context& ctx, const Args& a, const Call&) -> Answer {
    auto rel = VARG(a.str("rel"));
    auto root = VAPP(ctx.state->root());
    return answer(delete_entry(root, rel));
  });
  t.add("note_backlinks", Runs::task, [](Context& ctx, const Args& a, const Call&) -> Answer {
    auto rel = VARG(a.str("rel"));
    auto root = VAPP(ctx.state->root());
    // Written straight out: a much linked note's answer is megabytes.
    auto items = off_main([root, rel] { return backlinks::backlinks_json(root, rel); });
    if (!items) return std::unexpected(items.error().to_json());
    auto j = raw_json_joined("[", *items, "]");
    drop_later(std::move(*items));
    return j;
  });
  t.add("unlinked_mentions", Runs::task, [](Context& ctx, const Args& a, const Call&) -> Answer {
    auto rel = VARG(a.str("rel"));
    auto root = VAPP(ctx.state->root());
    return answer(off_main([root, rel] { return unlinked_mentions(root, rel); }));
  });
  t.add("link_mention", Runs::sync, [](Context& ctx, const Args& a, const Call&) -> Answer {
    auto rel = VARG(a.str("rel"));
    auto line = VARG(a.u64("line"));
    auto text = VARG(a.str("text"));
    auto target = VARG(a.str("target"));
    auto href = VARG(a.str("href"));
    auto root = VAPP(ctx.state->root());
    return answer(link_mention(root, rel, line, text, target, href));
  });
  t.add("link_graph", Runs::task, [](Context& ctx, const Args&, const Call&) -> Answer {
    auto root = VAPP(ctx.state->root());
    return answer(off_main([root] { return link_graph(root); }));
  });
}

}  // namespace vaskel::commands
