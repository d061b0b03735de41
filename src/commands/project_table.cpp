// The project and issue commands in the table.
#include "commands/areas.hpp"
#include "commands/project_commands.hpp"
#include "commands/runtime.hpp"
#include "projects/issue_edits.hpp"
#include "projects/issue_move.hpp"
#include "text/issues.hpp"

namespace vaskel::commands {

namespace {

// Only for words already checked against kStatusWords: the result is dereferenced without a test,
// so each word in that list must be one status_from_word knows.
issues::IssueStatus status_of(const std::string& word) { return *issues::status_from_word(word); }

}  // namespace

// Readers are tasks that copy the root and arguments into a pool lambda; writers are sync and run
// in place. Some writers go through the project commands, which take the root from the state, and
// the others take it here and call the issue code directly. Of all these writers only
// write_issue_context is given self_writes, so this table records nothing for the rest.
void add_project_commands(Table& t) {
  t.add("vault_issues", Runs::task, [](Context& ctx, const Args&, const Call&) -> Answer {
    auto root = VAPP(ctx.state->root());
    return answer(off_main([root] { return vault_issues(root); }));
  });
  t.add("project_issues", Runs::task, [](Context& ctx, const Args& a, const Call&) -> Answer {
    auto rel = VARG(a.str("rel"));
    auto root = VAPP(ctx.state->root());
    // Calls the projects code directly, with the one project's rel, where vault_issues covers the
    // whole notes folder.
    return answer(off_main([root, rel] { return projects::project_issues(root, rel); }));
  });
  t.add("list_projects", Runs::task, [](Context& ctx, const Args&, const Call&) -> Answer {
    auto root = VAPP(ctx.state->root());
    return answer(off_main([root] { return projects::list_projects(root); }));
  });
  t.add("issue_context", Runs::task, [](Context& ctx, const Args& a, const Call&) -> Answer {
    auto rel = VARG(a.str("rel"));
    // The line is captured by value with the root and rel, so the read does not depend on the
    // arguments once it is on the pool.
    auto line = VARG(a.u64("line"));
    auto root = VAPP(ctx.state->root());
    return answer(off_main([root, rel, line] { return issue_context::read(root, rel, line); }));
  });
  t.add("set_project", Runs::sync, [](Context& ctx, const Args& a, const Call&) -> Answer {
    auto rel = VARG(a.str("rel"));
    auto on = VARG(a.boolean("on"));
    return answer(set_project(*ctx.state, rel, on));
  });
  t.add("add_issue", Runs::sync, [](Context& ctx, const Args& a, const Call&) -> Answer {
    auto project = VARG(a.str("project"));
    auto text = VARG(a.str("text"));
    auto word = VARG(a.opt_word("status", issues::kStatusWords));
    std::optional<issues::IssueStatus> status;
    if (word) status = status_of(*word);
    return answer(add_issue(*ctx.state, project, text, status));
  });
  t.add("create_issue_note", Runs::sync, [](Context& ctx, const Args& a, const Call&) -> Answer {
    auto project = VARG(a.str("project"));
    auto title = VARG(a.str("title"));
    // Optional: when left out, the note is created with an empty body.
    auto body = VARG(a.opt_str("body"));
    return answer(create_issue_note(*ctx.state, project, title, body));
  });
  t.add("set_issue_status", Runs::sync, [](Context& ctx, const Args& a, const Call&) -> Answer {
    auto rel = VARG(a.str("rel"));
    auto line = VARG(a.u64("line"));
    // Sent along with the line number and passed on with it, as in the other issue edits below.
    // Keep the two from the same reading of the note, since a line number alone may point
    // elsewhere after an edit.
    auto text = VARG(a.str("text"));
    auto status = VARG(a.word("status", issues::kStatusWords));
    auto root = VAPP(ctx.state->root());
    // The word was checked above, which is what status_of requires.
    return answer(issues::set_issue_status(root, rel, line, text, status_of(status), false));
  });
  t.add("set_issue_priority", Runs::sync, [](Context& ctx, const Args& a, const Call&) -> Answer {
    auto rel = VARG(a.str("rel"));
    auto line = VARG(a.u64("line"));
    auto text = VARG(a.str("text"));
    auto word = VARG(a.opt_word("priority", issues::kPriorityWords));
    // An empty priority is passed on as it is, with no default put in its place, unlike a missing
    // status in add_issue. The callee can therefore tell "no priority" from each of the words.
    std::optional<issues::Priority> priority;
    if (word) priority = issues::priority_from_word(*word);
    auto root = VAPP(ctx.state->root());
    return answer(issues::set_issue_priority(root, rel, line, text, priority, false));
  });
  t.add("replace_issue_text", Runs::sync, [](Context& ctx, const Args& a, const Call&) -> Answer {
    auto rel = VARG(a.str("rel"));
    auto line = VARG(a.u64("line"));
    auto text = VARG(a.str("text"));
    // The argument is spelled newText on the front end's side; text is the old wording and newText
    // the replacement, and their order in the call below matters since both are strings.
    auto new_text = VARG(a.str("newText"));
    auto root = VAPP(ctx.state->root());
    return answer(issues::replace_issue_text(root, rel, line, text, new_text));
  });
  t.add("remove_issue_notes", Runs::sync, [](Context& ctx, const Args& a, const Call&) -> Answer {
    auto rel = VARG(a.str("rel"));
    auto line = VARG(a.u64("line"));
    auto text = VARG(a.str("text"));
    auto root = VAPP(ctx.state->root());
    return answer(issue_move::remove_issue_notes(root, rel, line, text));
  });
  t.add("move_issue", Runs::sync, [](Context& ctx, const Args& a, const Call&) -> Answer {
    auto rel = VARG(a.str("rel"));
    auto line = VARG(a.u64("line"));
    auto text = VARG(a.str("text"));
    auto target_line = VARG(a.u64("targetLine"));
    auto target_text = VARG(a.str("targetText"));
    // Chooses the side of the target. The source and the target each come as a line and text pair,
    // and the single rel serves both, so the call names one note only.
    auto after = VARG(a.boolean("after"));
    auto root = VAPP(ctx.state->root());
    return answer(issue_move::move_issue(root, rel, line, text, target_line, target_text, after, false));
  });
  t.add("write_issue_context", Runs::sync, [](Context& ctx, const Args& a, const Call&) -> Answer {
    auto rel = VARG(a.str("rel"));
    // The range and rev go to the write together with the content, and a refusal there comes back
    // as the answer with nothing recorded.
    auto start = VARG(a.u64("start"));
    auto end = VARG(a.u64("end"));
    auto rev = VARG(a.str("rev"));
    auto content = VARG(a.str("content"));
    return answer(write_issue_context(*ctx.state, *ctx.self_writes, rel, start, end, rev, content));
  });
}

// Registers the readers of agent activity. All are tasks that read on the pool with a copied root,
// and none changes a note. Their lambdas spell out a Result return type, so off_main gets a Result
// whatever type the reader itself returns.
void add_activity_commands(Table& t) {
  t.add("agent_activity", Runs::task, [](Context& ctx, const Args& a, const Call&) -> Answer {
    auto limit = VARG(a.u64("limit"));
    auto root = VAPP(ctx.state->root());
    return answer(off_main(
        [root, limit]() -> Result<std::vector<agent_log::Event>> { return agent_activity::recent(root, limit); }));
  });
  t.add("agent_activity_tail", Runs::task, [](Context& ctx, const Args& a, const Call&) -> Answer {
    // The position to read on from is supplied by the caller and no position is kept here, so
    // several windows can follow the log independently.
    auto offset = VARG(a.u64("offset"));
    auto root = VAPP(ctx.state->root());
    return answer(
        off_main([root, offset]() -> Result<agent_activity::Tail> { return agent_activity::tail(root, offset); }));
  });
  t.add("agent_writes_since", Runs::task, [](Context& ctx, const Args& a, const Call&) -> Answer {
    auto since = VARG(a.i64("since"));
    auto root = VAPP(ctx.state->root());
    return answer(off_main([root, since]() -> Result<std::vector<agent_activity::NoteWrite>> {
      return agent_activity::writes_since(root, since);
    }));
  });
  t.add("agent_write_change", Runs::task, [](Context& ctx, const Args& a, const Call&) -> Answer {
    auto rel = VARG(a.str("rel"));
    // Optional, unlike at: a write with no earlier point to compare against is asked for by
    // leaving it out.
    auto before = VARG(a.opt_i64("before"));
    auto at = VARG(a.i64("at"));
    auto root = VAPP(ctx.state->root());
    // Unwrapped here instead of going through answer, because the pair is turned into JSON by hand
    // below. A failed read leaves at this point.
    auto change = VAPP(off_main(
        [root, rel, before, at]() -> Result<std::pair<std::optional<std::string>, std::optional<std::string>>> {
          return agent_activity::write_change(root, rel, before, at);
        }));
    // A fixed array of two, so each text keeps its place: a missing first one does not move the
    // second to the front.
    return Json::array({to_json_value(change.first), to_json_value(change.second)});
  });
  t.add("recent_agent_write", Runs::task, [](Context& ctx, const Args& a, const Call&) -> Answer {
    auto rel = VARG(a.str("rel"));
    auto root = VAPP(ctx.state->root());
    // The inner optional keeps "no writer found" apart from a failed read: the first is a
    // successful answer without a name.
    return answer(off_main(
        [root, rel]() -> Result<std::optional<std::string>> { return agent_log::last_writer(root, rel, 120'000); }));
  });
  t.add("task_changes", Runs::task, [](Context& ctx, const Args& a, const Call&) -> Answer {
    auto agent = VARG(a.str("agent"));
    auto rel = VARG(a.str("rel"));
    auto title = VARG(a.str("title"));
    // A signed time in milliseconds, going by the argument's name, passed through unconverted.
    auto closed = VARG(a.i64("closedMs"));
    auto root = VAPP(ctx.state->root());
    // The optional around the list lets the reader answer with no list at all, which differs from
    // an empty list and from an error. Callers have to handle all three.
    return answer(
        off_main([root, agent, rel, title, closed]() -> Result<std::optional<std::vector<agent_log::TaskChange>>> {
          return agent_log::task_changes(root, agent, rel, title, closed);
        }));
  });
}

}  // namespace vaskel::commands
