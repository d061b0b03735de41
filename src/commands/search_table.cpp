// The search, tag and preview commands in the table. Every one reads many
// files, so each hands its work to the blocking pool.
#include "commands/areas.hpp"
#include "commands/runtime.hpp"
#include "commands/search_commands.hpp"
#include "session/app_state.hpp"

namespace vaskel::commands {

// Each handler reads its arguments and the root first and captures copies of them, so a job keeps
// searching the vault it was asked about even if another one is opened meanwhile. The work returns
// a Result, which is what lets off_main turn an exception into an error value.
void add_search_commands(Table& t) {
  t.add("search_notes", Runs::task, [](Context& ctx, const Args& a, const Call&) -> Answer {
    auto query = VARG(a.str("query"));
    auto limit = VARG(a.opt_u64("limit"));
    auto root = VAPP(ctx.state->root());
    return answer(off_main([root, query, limit] { return search_notes(root, query, limit); }));
  });
  t.add("search_vault", Runs::task, [](Context& ctx, const Args& a, const Call&) -> Answer {
    auto query = VARG(a.str("query"));
    auto folder = VARG(a.opt_str("folder"));
    auto tag = VARG(a.opt_str("tag"));
    auto root = VAPP(ctx.state->root());
    // Written straight out: the answer to a common word is megabytes.
    auto value = off_main([root, query, folder, tag]() -> Result<Json> {
      auto found = VTRY(search_vault(root, query, folder, tag));
      Json v =
          raw_json_joined(full_search::kNotesHead, full_search::note_texts(found), full_search::totals_text(found));
      // The move has to come after v is built, since note_texts and totals_text both read found.
      drop_later(std::move(found));
      return v;
    });
    // The value is already finished JSON, so the result is unwrapped by hand: an error turns into
    // its JSON form, and the value is moved out because copying megabytes of text would be
    // wasteful.
    if (!value) return std::unexpected(value.error().to_json());
    return std::move(*value);
  });
  t.add("note_heads", Runs::task, [](Context& ctx, const Args& a, const Call&) -> Answer {
    auto rels = VARG(a.strings("rels"));
    auto root = VAPP(ctx.state->root());
    return answer(off_main([root, rels] { return note_heads(root, rels); }));
  });
  t.add("notes_with_tag", Runs::task, [](Context& ctx, const Args& a, const Call&) -> Answer {
    auto tag = VARG(a.str("tag"));
    auto root = VAPP(ctx.state->root());
    return answer(off_main([root, tag] { return notes_with_tag(root, tag); }));
  });
  t.add("list_tags", Runs::task, [](Context& ctx, const Args&, const Call&) -> Answer {
    auto root = VAPP(ctx.state->root());
    return answer(off_main([root] { return list_tags(root); }));
  });
}

}  // namespace vaskel::commands
