// The note, folder and history commands in the table.
#include "commands/areas.hpp"
#include "commands/note_commands.hpp"
#include "commands/runtime.hpp"
#include "session/reveal.hpp"

namespace vaskel::commands {

// Most handlers pass the state on and let the command take the root, so a bad argument is answered
// before a missing vault is noticed. The sync ones finish before their answer is returned;
// note_history alone goes to the pool.
void add_note_commands(Table& t) {
  t.add("read_note", Runs::sync, [](Context& ctx, const Args& a, const Call&) -> Answer {
    auto rel = VARG(a.str("rel"));
    return answer(read_note(*ctx.state, rel));
  });
  t.add("note_writable", Runs::sync, [](Context& ctx, const Args& a, const Call&) -> Answer {
    auto rel = VARG(a.str("rel"));
    return answer(note_writable(*ctx.state, rel));
  });
  // Needs self_writes as well as the state, as save_note does, because the editor's text writes
  // are recorded for the watcher.
  t.add("write_note", Runs::sync, [](Context& ctx, const Args& a, const Call&) -> Answer {
    auto rel = VARG(a.str("rel"));
    auto content = VARG(a.str("content"));
    return answer(write_note(*ctx.state, *ctx.self_writes, rel, content));
  });
  t.add("save_note", Runs::sync, [](Context& ctx, const Args& a, const Call&) -> Answer {
    auto rel = VARG(a.str("rel"));
    auto content = VARG(a.str("content"));
    // Both this and the vault are optional and are passed on as empty when left out. Without a
    // vault the check against the open one is skipped, so a caller that may lag behind a vault
    // switch has to send it.
    auto base = VARG(a.opt_str("base"));
    auto vault = VARG(a.opt_str("vault"));
    return answer(save_note(*ctx.state, *ctx.self_writes, rel, content, base, vault));
  });
  t.add("create_note", Runs::sync, [](Context& ctx, const Args& a, const Call&) -> Answer {
    auto dir = VARG(a.str("dir"));
    auto title = VARG(a.str("title"));
    return answer(create_note(*ctx.state, dir, title));
  });
  t.add("create_folder", Runs::sync, [](Context& ctx, const Args& a, const Call&) -> Answer {
    auto dir = VARG(a.str("dir"));
    auto name = VARG(a.str("name"));
    return answer(create_folder(*ctx.state, dir, name));
  });
  t.add("reveal_entry", Runs::sync, [](Context& ctx, const Args& a, const Call&) -> Answer {
    auto rel = VARG(a.str("rel"));
    return answer(reveal::reveal_entry(*ctx.state, ctx.shell->opener(), rel));
  });
  t.add("reveal_export", Runs::sync, [](Context& ctx, const Args& a, const Call&) -> Answer {
    auto path = VARG(a.str("path"));
    // Stands in when the context has no exported files, so the lookup runs against an empty set
    // instead of a null pointer. Being static and const, it is built once and shared by later
    // calls.
    static const ExportedFiles none;
    return answer(reveal::reveal_export(ctx.exported_files ? *ctx.exported_files : none, ctx.shell->opener(), path));
  });
  t.add("snapshot_note", Runs::sync, [](Context& ctx, const Args& a, const Call&) -> Answer {
    auto rel = VARG(a.str("rel"));
    return answer(snapshot_note(*ctx.state, rel));
  });
  t.add("note_history", Runs::task, [](Context& ctx, const Args& a, const Call&) -> Answer {
    auto rel = VARG(a.str("rel"));
    // note_history takes a root and not the state, so the root is fetched here and copied into the
    // lambda. A vault switch during the listing does not change which vault is read.
    auto root = VAPP(ctx.state->root());
    return answer(off_main([root, rel] { return note_history(root, rel); }));
  });
  t.add("read_history_snapshot", Runs::sync, [](Context& ctx, const Args& a, const Call&) -> Answer {
    auto rel = VARG(a.str("rel"));
    auto timestamp = VARG(a.i64("timestamp"));
    return answer(read_history_snapshot(*ctx.state, rel, timestamp));
  });
}

}  // namespace vaskel::commands
