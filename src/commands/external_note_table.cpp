// The commands on Markdown files outside the vault in the table.
#include "commands/areas.hpp"
#include "commands/runtime.hpp"
#include "session/external_notes.hpp"
#include "session/opened_files.hpp"

namespace vaskel::commands {

namespace ext = external_notes;

namespace {

// Binds each command on outside notes to a call in external_notes, reading the arguments first so
// that a bad call changes nothing. Notes that are authorized, renamed or opened through a link are
// written by opened_files::to_json, while the other results go through the generic answer(). The
// file picker waits for the user and is therefore the one task; the rest run in place on the
// caller's thread.
Answer notes_answer(const Result<std::vector<ExternalNote>>& r) {
  if (!r) return std::unexpected(r.error().to_json());
  return opened_files::to_json(*r);
}

}  // namespace

void add_external_note_commands(Table& t) {
  t.add("authorize_external_notes", Runs::sync, [](Context& ctx, const Args& a, const Call&) -> Answer {
    const auto paths = VARG(a.strings("paths"));
    return opened_files::to_json(ext::authorize_external_notes(ctx.shell, *ctx.state, paths));
  });
  t.add("choose_external_notes", Runs::task, [](Context& ctx, const Args&, const Call&) -> Answer {
    platform::Shell& shell = *ctx.shell;
    // The picks stay optional and are passed on as they come, so authorize_picks is where a dialog
    // without a choice is handled. Only a failure of the dialog itself returns early here.
    auto picks = VAPP(off_main([&shell]() -> Result<std::optional<std::vector<std::string>>> {
      return shell.dialogs().pick_files(ext::picker_options());
    }));
    return notes_answer(ext::authorize_picks(ctx.shell, *ctx.state, picks));
  });
  t.add("read_external_note", Runs::sync, [](Context& ctx, const Args& a, const Call&) -> Answer {
    const auto path = VARG(a.str("path"));
    return answer(ext::read_external_note(*ctx.state, path));
  });
  t.add("write_external_note", Runs::sync, [](Context& ctx, const Args& a, const Call&) -> Answer {
    const auto path = VARG(a.str("path"));
    const auto content = VARG(a.str("content"));
    return answer(ext::write_external_note(*ctx.state, path, content));
  });
  t.add("rename_external_note", Runs::sync, [](Context& ctx, const Args& a, const Call&) -> Answer {
    const auto path = VARG(a.str("path"));
    const auto name = VARG(a.str("name"));
    // Unwrapped first because to_json takes the note itself, not a Result.
    const auto note = VAPP(ext::rename_external_note(*ctx.state, path, name));
    return opened_files::to_json(note);
  });
  t.add("delete_external_note", Runs::sync, [](Context& ctx, const Args& a, const Call&) -> Answer {
    const auto path = VARG(a.str("path"));
    return answer(ext::delete_external_note(*ctx.state, path));
  });
  t.add("save_external_image", Runs::sync, [](Context& ctx, const Args& a, const Call&) -> Answer {
    const auto path = VARG(a.str("path"));
    const auto data = VARG(a.str("data"));
    const auto extension = VARG(a.str("extension"));
    return answer(ext::save_external_image(*ctx.state, path, data, extension));
  });
  t.add("open_external_link", Runs::sync, [](Context& ctx, const Args& a, const Call&) -> Answer {
    const auto path = VARG(a.str("path"));
    const auto href = VARG(a.str("href"));
    const auto note = VAPP(ext::open_external_link(ctx.shell, *ctx.state, path, href));
    // A link can succeed without yielding a note; that is answered as null, which callers must
    // tell apart from an error.
    if (!note) return Json(nullptr);
    return opened_files::to_json(*note);
  });
}

}  // namespace vaskel::commands
