// The project, issue and agent-activity commands as the front end reaches
// them: through the real dispatcher in a `vaskel-devhost run` child, on a
// fixture vault with projects, nested issues, fences, headings and every
// token kind of the issue grammar.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "base/util.hpp"
#include "support/devhost_answers.hpp"
#include "support/devhost_client.hpp"
#include "support/tempdir.hpp"
#include "text/revision.hpp"
#include "vault/agent_log.hpp"
#include "vault/history.hpp"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using vaskel::testing::DevHost;
using vaskel::testing::err;
using vaskel::testing::ok;
using vaskel::testing::TempDir;
using vaskel::testing::TempVault;

namespace {

// Builds the whole error object, including the "invalid input: " prefix repeated in the message,
// so tests compare kind and text in one equality and an extra key would fail them.
json invalid(const std::string& message) {
  return json{{"kind", "invalid_input"}, {"message", "invalid input: " + message}};
}

const std::string kTasks =
    "# Tasks\n"                                                                        // 0
    "- [ ] Write the launch post #writing !high @2026-12-01 \u25F72026-01-02T10:00\n"  // 1
    "  - a note\n"                                                                     // 2
    "  - [/] Draft outline +ada\n"                                                     // 3
    "    - child note\n"                                                               // 4
    "- [x] Fix login \u27132026-01-05 \u2713by:ada\n"                                  // 5
    "- [-] Old idea \u27172026-01-06\n"                                                // 6
    "```\n"                                                                            // 7
    "- [ ] fenced, not an issue\n"                                                     // 8
    "```\n"                                                                            // 9
    "## Later\n"                                                                       // 10
    "  - orphan note\n"                                                                // 11
    "- [ ] Someday !MED #Bug, @soon +4chan\n";                                         // 12

const std::string kLaunch = "Write the launch post #writing !high @2026-12-01 \u25F72026-01-02T10:00";

// Member order matters. `home` and `vault` must exist before `host`, whose initializer uses both,
// and destruction runs in reverse, so the host goes before the folders it works in.
struct Fixture {
  TempDir home;
  TempVault vault;
  DevHost host;
  Fixture() : host(make(vault), {"HOME=" + home.path().string()}) {}
  // Runs inside the initializer of `host`, so all notes are on disk before the child starts. It is
  // static and takes the vault as an argument because the fixture is still under construction.
  // Work contains a second project, Site, while loose.md and Plain lie outside any project, which
  // separates project listings from vault-wide ones.
  static fs::path make(const TempVault& v) {
    v.note("Work/.vaskel-project", "");
    v.note("Work/Tasks.md", kTasks);
    v.note("Work/Site/.vaskel-project", "");
    v.note("Work/Site/s.md", "- [ ] Site task\n");
    v.note("loose.md", "- [ ] Loose\n");
    v.note("Plain/p.md", "no tasks\n");
    return v.root();
  }
  std::string tasks() const { return vault.note_text("Work/Tasks.md"); }
  // Entries of `extra` are assigned after the three common arguments and would replace one of the
  // same name. With the default empty object an optional key is left out entirely, which the tests
  // use as a case distinct from sending null.
  json edit(const std::string& command, std::size_t line, const std::string& text, json extra = json::object()) {
    json args{{"rel", "Work/Tasks.md"}, {"line", line}, {"text", text}};
    for (auto& [k, v] : extra.items()) args[k] = v;
    return host.call(command, args);
  }
};

std::vector<std::string> titles(const json& issues) {
  std::vector<std::string> out;
  for (const auto& i : issues) out.push_back(i["title"].get<std::string>());
  return out;
}

}  // namespace

// Arguments are filled in even though no note or project exists, so the expected answer is about
// the vault. A bad argument would be answered with a plain string and not with this object.
TEST(DevHostProjects, EveryCommandWithoutAVaultAnswersNoVault) {
  TempDir home;
  DevHost host(std::nullopt, {"HOME=" + home.path().string()});
  const json no_vault{{"kind", "no_vault"}, {"message", "no vault is open"}};
  const json issue{{"rel", "a.md"}, {"line", 0}, {"text", "x"}};
  const std::vector<std::pair<std::string, json>> calls = {
      {"vault_issues", json::object()},
      {"project_issues", {{"rel", "P"}}},
      {"list_projects", json::object()},
      {"issue_context", {{"rel", "a.md"}, {"line", 0}}},
      {"set_project", {{"rel", "P"}, {"on", true}}},
      {"add_issue", {{"project", "P"}, {"text", "x"}}},
      {"create_issue_note", {{"project", "P"}, {"title", "x"}}},
      {"set_issue_status", {{"rel", "a.md"}, {"line", 0}, {"text", "x"}, {"status", "done"}}},
      {"set_issue_priority", issue},
      {"replace_issue_text", {{"rel", "a.md"}, {"line", 0}, {"text", "x"}, {"newText", "y"}}},
      {"remove_issue_notes", issue},
      {"move_issue",
       {{"rel", "a.md"}, {"line", 0}, {"text", "x"}, {"targetLine", 1}, {"targetText", "y"}, {"after", true}}},
      {"write_issue_context", {{"rel", "a.md"}, {"start", 0}, {"end", 0}, {"rev", ""}, {"content", ""}}},
      {"agent_activity", {{"limit", 5}}},
      {"agent_activity_tail", {{"offset", 0}}},
      {"agent_writes_since", {{"since", 0}}},
      {"agent_write_change", {{"rel", "a.md"}, {"at", 0}}},
      {"recent_agent_write", {{"rel", "a.md"}}},
      {"task_changes", {{"agent", "ada"}, {"rel", "a.md"}, {"title", "x"}, {"closedMs", 0}}},
  };
  for (const auto& [cmd, args] : calls) EXPECT_EQ(err(host.call(cmd, args)), no_vault) << cmd;
  // The child must still end normally after all the refusals.
  EXPECT_EQ(host.finish(), 0);
}

TEST(DevHostProjects, ListsProjectsAndIssues) {
  Fixture f;
  EXPECT_EQ(ok(f.host.call("list_projects")).dump(),
            R"([{"rel":"Work","name":"Work","todo":2,"doing":1,"done":1,"canceled":1},)"
            R"({"rel":"Work/Site","name":"Site","todo":1,"doing":0,"done":0,"canceled":0}])");

  // The trailing slash is deliberate: "Work/" must find the same project that is listed as "Work".
  const json work = ok(f.host.call("project_issues", {{"rel", "Work/"}}));
  // Issues come in line order, with nested ones in the same flat list. In the last title !MED and
  // "#Bug," were taken out as tokens, while "@soon" is no date and "+4chan" no agent, so both
  // remain as words.
  EXPECT_EQ(titles(work), (std::vector<std::string>{"Write the launch post", "Draft outline", "Fix login", "Old idea",
                                                    "Someday @soon +4chan"}));
  // Pins one complete record. `text` keeps the raw line for later edits, `title` has the tokens
  // removed, and absent values are null and not left out. `notes` holds only "a note": the nested
  // issue and its child note belong to the next record.
  EXPECT_EQ(work[0].dump(),
            R"({"rel":"Work/Tasks.md","line":1,"text":")" + kLaunch +
                R"(","title":"Write the launch post","status":"todo","priority":"high","due":"2026-12-01",)"
                R"("tags":["writing"],"agent":null,"doneBy":null,"created":"2026-01-02T10:00","closed":null,)"
                R"("notes":["a note"],"depth":0})");
  EXPECT_EQ(work[1]["depth"], 1);
  EXPECT_EQ(work[1]["agent"], "ada");
  EXPECT_EQ(work[1]["notes"], json::array({"child note"}));
  // The "by:" token supplies `doneBy`, and the date behind the first mark supplies `closed`.
  // Canceled issues, checked next, fill `closed` from their own mark.
  EXPECT_EQ(work[2]["doneBy"], "ada");
  EXPECT_EQ(work[2]["closed"], "2026-01-05");
  EXPECT_EQ(work[3]["status"], "canceled");
  EXPECT_EQ(work[3]["closed"], "2026-01-06");
  // Tokens are matched without regard to case and normalized: !MED gives "medium", and "#Bug,"
  // gives "bug" without its comma.
  EXPECT_EQ(work[4]["priority"], "medium");
  EXPECT_EQ(work[4]["tags"], json::array({"bug"}));
  EXPECT_EQ(work[4]["notes"], json::array());  // the heading emptied the stack

  // The vault-wide list also takes issues from notes outside any project, hence "Loose". The order
  // is the note at the root, then the note directly in Work, then the one in its subfolder Site.
  EXPECT_EQ(titles(ok(f.host.call("vault_issues"))),
            (std::vector<std::string>{"Loose", "Write the launch post", "Draft outline", "Fix login", "Old idea",
                                      "Someday @soon +4chan", "Site task"}));
  // Plain exists as a folder but carries no marker, so it is answered like a project that does not
  // exist.
  EXPECT_EQ(err(f.host.call("project_issues", {{"rel", "Plain"}})),
            (json{{"kind", "not_found"}, {"message", "not found: Plain"}}));
  EXPECT_EQ(err(f.host.call("project_issues", {{"rel", "/"}})), invalid("the notes root cannot be a project"));
}

TEST(DevHostProjects, StatusAndPriorityEdits) {
  Fixture f;
  EXPECT_EQ(ok(f.edit("set_issue_status", 3, "Draft outline +ada", {{"status", "done"}})), nullptr);
  const std::string done = f.tasks();
  // The closing time is the current one and cannot be spelled out, so the line is checked in two
  // pieces around it. Together they show that "+ada" left its place after the title, that the
  // agent is now recorded in the by token, and that the child note still follows.
  EXPECT_NE(done.find("  - [x] Draft outline \u2713"), std::string::npos) << done;
  EXPECT_NE(done.find(" \u2713by:ada\n    - child note\n"), std::string::npos) << done;

  // A missing or unknown status is refused by the command layer.
  const auto missing = err(f.edit("set_issue_status", 5, "Fix login \u27132026-01-05 \u2713by:ada"));
  // Errors in decoding arguments are plain strings, unlike the objects with `kind` and `message`
  // that the commands themselves return.
  EXPECT_TRUE(missing.is_string() &&
              missing.get<std::string>().starts_with("invalid args `status` for command `set_issue_status`"))
      << missing.dump();
  const auto unknown =
      err(f.edit("set_issue_status", 5, "Fix login \u27132026-01-05 \u2713by:ada", {{"status", "finished"}}));
  EXPECT_TRUE(unknown.is_string() && unknown.get<std::string>().find("unknown variant `finished`") != std::string::npos)
      << unknown.dump();
  // Compares against the text saved after the first edit, so neither refused call may have touched
  // the note.
  EXPECT_EQ(f.tasks(), done);

  EXPECT_EQ(ok(f.edit("set_issue_priority", 1, kLaunch, {{"priority", "low"}})), nullptr);
  EXPECT_NE(f.tasks().find("- [ ] Write the launch post #writing @2026-12-01 \u25F72026-01-02T10:00 !low\n"),
            std::string::npos);
  // An explicit null clears the priority without adding a token.
  EXPECT_EQ(ok(f.edit("set_issue_priority", 1, "Write the launch post #writing @2026-12-01 \u25F72026-01-02T10:00 !low",
                      {{"priority", nullptr}})),
            nullptr);
  EXPECT_NE(f.tasks().find("- [ ] Write the launch post #writing @2026-12-01 \u25F72026-01-02T10:00\n"),
            std::string::npos);
  // Leaving the key out clears the priority just as null does, and the uppercase !MED is
  // recognized for removal. The other tokens keep their spelling, including the capital in #Bug
  // and its comma.
  EXPECT_EQ(ok(f.edit("set_issue_priority", 12, "Someday !MED #Bug, @soon +4chan")), nullptr);
  EXPECT_NE(f.tasks().find("- [ ] Someday #Bug, @soon +4chan\n"), std::string::npos);
  // The user's own edits are not agent writes.
  EXPECT_TRUE(vaskel::agent_log::read_events(f.vault.root()).empty());
}

TEST(DevHostProjects, AnEditRefusesWhenTheLineChanged) {
  Fixture f;
  std::string changed = kTasks;
  changed.replace(changed.find("Fix login"), 9, "Fix logout");
  f.vault.note("Work/Tasks.md", changed);
  const std::string text = "Fix login \u27132026-01-05 \u2713by:ada";
  const json gone = invalid("task no longer exists");
  EXPECT_EQ(err(f.edit("set_issue_status", 5, text, {{"status", "todo"}})), gone);
  EXPECT_EQ(err(f.edit("set_issue_priority", 5, text, {{"priority", "high"}})), gone);
  EXPECT_EQ(err(f.edit("replace_issue_text", 5, text, {{"newText", "x"}})), gone);
  EXPECT_EQ(err(f.edit("remove_issue_notes", 5, text)), gone);
  // The target line and its text are correct here, so the refusal can only come from the line
  // being moved.
  EXPECT_EQ(err(f.edit("move_issue", 5, text,
                       {{"targetLine", 6}, {"targetText", "Old idea \u27172026-01-06"}, {"after", true}})),
            gone);
  // A line number past the end of the note gets the same answer as a changed line.
  EXPECT_EQ(err(f.edit("set_issue_status", 99, text, {{"status", "done"}})), gone);
  // One comparison at the end covers all six refused calls.
  EXPECT_EQ(f.tasks(), changed);
}

TEST(DevHostProjects, ReplaceMoveAndRemoveNotes) {
  Fixture f;
  // The new text is trimmed and replaces everything after the checkbox, including the old closing
  // date, while the "[-]" state stays.
  EXPECT_EQ(ok(f.edit("replace_issue_text", 6, "Old idea \u27172026-01-06", {{"newText", " [[Old idea]] "}})), nullptr);
  EXPECT_NE(f.tasks().find("\n- [-] [[Old idea]]\n"), std::string::npos);
  // A line break would turn one issue into two lines, so it is refused. The call sends the text
  // from the previous edit because the line has to match before its replacement is considered.
  EXPECT_EQ(err(f.edit("replace_issue_text", 6, "[[Old idea]]", {{"newText", "a\nb"}})), invalid("invalid task text"));

  EXPECT_EQ(ok(f.edit("move_issue", 1, kLaunch,
                      {{"targetLine", 5}, {"targetText", "Fix login \u27132026-01-05 \u2713by:ada"}, {"after", true}})),
            nullptr);
  EXPECT_TRUE(
      f.tasks().starts_with("# Tasks\n- [x] Fix login \u27132026-01-05 \u2713by:ada\n- [ ] Write the launch post"))
      << f.tasks();
  // The launch post has depth 0 and the draft outline depth 1, and a move only works between
  // issues of equal nesting.
  EXPECT_EQ(err(f.edit("move_issue", 2, kLaunch,
                       {{"targetLine", 4}, {"targetText", "Draft outline +ada"}, {"after", false}})),
            invalid("tasks are nested differently"));
  EXPECT_EQ(err(f.edit("move_issue", 2, kLaunch, {{"targetLine", 2}, {"targetText", kLaunch}, {"after", false}})),
            invalid("cannot move a task into itself"));
  const auto missing_after = err(f.edit("move_issue", 2, kLaunch, {{"targetLine", 1}, {"targetText", "x"}}));
  EXPECT_TRUE(missing_after.is_string()) << missing_after.dump();

  // Returns the number of notes removed. Only "a note" belongs directly to this issue; the nested
  // issue stays, together with its own child note.
  EXPECT_EQ(ok(f.edit("remove_issue_notes", 2, kLaunch)), 1);
  EXPECT_TRUE(f.tasks().starts_with(
      "# Tasks\n- [x] Fix login \u27132026-01-05 \u2713by:ada\n- [ ] Write the launch post "
      "#writing !high @2026-12-01 \u25F72026-01-02T10:00\n  - [/] Draft outline +ada\n    - child note\n"))
      << f.tasks();
  // An issue without notes is no error; the count is simply zero.
  EXPECT_EQ(ok(f.edit("remove_issue_notes", 1, "Fix login \u27132026-01-05 \u2713by:ada")), 0);
}

TEST(DevHostProjects, AddIssueAndIssueNotes) {
  Fixture f;
  fs::create_directories(f.vault.notes() / "New");
  EXPECT_EQ(ok(f.host.call("set_project", {{"rel", "New"}, {"on", true}})), nullptr);
  EXPECT_TRUE(fs::is_regular_file(f.vault.notes() / "New/.vaskel-project"));
  EXPECT_TRUE(fs::is_regular_file(f.vault.root() / ".vaskel/templates/PRD.md"));
  // Deleting a template and marking again tells seeding once apart from restoring whatever is
  // absent.
  fs::remove(f.vault.root() / ".vaskel/templates/PRD.md");
  EXPECT_EQ(ok(f.host.call("set_project", {{"rel", "New"}, {"on", true}})), nullptr);
  EXPECT_FALSE(fs::exists(f.vault.root() / ".vaskel/templates/PRD.md"));  // seeded once only

  // The folder has no Tasks.md yet, so the first call creates it. The answer is the path of the
  // note that received the issue.
  EXPECT_EQ(ok(f.host.call("add_issue", {{"project", "New"}, {"text", "First"}})), "New/Tasks.md");
  EXPECT_EQ(ok(f.host.call("add_issue", {{"project", "New"}, {"text", "Second"}, {"status", nullptr}})),
            "New/Tasks.md");
  EXPECT_EQ(ok(f.host.call("add_issue", {{"project", "New"}, {"text", "Third"}, {"status", "doing"}})), "New/Tasks.md");
  const auto issues = ok(f.host.call("project_issues", {{"rel", "New"}}));
  ASSERT_EQ(issues.size(), 3u);
  EXPECT_EQ(issues[0]["status"], "todo");
  EXPECT_EQ(issues[1]["status"], "todo");
  EXPECT_EQ(issues[2]["status"], "doing");
  // A new list starts with a heading and a blank line, and each added issue gets a creation mark.
  // The check stops at the mark because the time behind it varies.
  EXPECT_TRUE(f.vault.note_text("New/Tasks.md").starts_with("# Tasks\n\n- [ ] First \u25F7"));
  // Text that is empty once trimmed gets the same refusal as text with a line break.
  EXPECT_EQ(err(f.host.call("add_issue", {{"project", "New"}, {"text", "  "}})), invalid("invalid task text"));
  EXPECT_TRUE(err(f.host.call("add_issue", {{"project", "New"}, {"text", "x"}, {"status", "later"}})).is_string());

  // The title is trimmed before it becomes both the file name and the heading.
  EXPECT_EQ(ok(f.host.call("create_issue_note", {{"project", "New"}, {"title", " Plan "}})), "New/issues/Plan.md");
  EXPECT_EQ(f.vault.note_text("New/issues/Plan.md"), "# Plan\n\n");
  // A taken name gets a number, so the first note is not overwritten, while the heading keeps the
  // plain title. The body is followed by one more line break: "Why\n" ends as "Why\n\n".
  EXPECT_EQ(ok(f.host.call("create_issue_note", {{"project", "New"}, {"title", "Plan"}, {"body", "Why\n"}})),
            "New/issues/Plan 2.md");
  EXPECT_EQ(f.vault.note_text("New/issues/Plan 2.md"), "# Plan\n\nWhy\n\n");

  // Unmarking removes the marker file and leaves the notes alone. From then on the folder is no
  // project, so add_issue answers not_found although the folder is still there.
  EXPECT_EQ(ok(f.host.call("set_project", {{"rel", "New"}, {"on", false}})), nullptr);
  EXPECT_FALSE(fs::exists(f.vault.notes() / "New/.vaskel-project"));
  EXPECT_EQ(f.vault.note_text("New/issues/Plan.md"), "# Plan\n\n");
  EXPECT_EQ(err(f.host.call("add_issue", {{"project", "New"}, {"text", "x"}})),
            (json{{"kind", "not_found"}, {"message", "not found: New"}}));
}

TEST(DevHostProjects, IssueContextReadAndWrite) {
  Fixture f;
  const json ctx = ok(f.host.call("issue_context", {{"rel", "Work/Tasks.md"}, {"line", 12}}));
  EXPECT_EQ(ctx.dump(), json({{"start", 10},
                              {"end", 13},
                              {"line", 12},
                              {"heading", "Later"},
                              {"text", "## Later\n  - orphan note\n- [ ] Someday !MED #Bug, @soon +4chan"},
                              {"rev", vaskel::revision::of(kTasks)}})
                            .dump());
  // A subsection belongs to the section around it.
  const json top = ok(f.host.call("issue_context", {{"rel", "Work/Tasks.md"}, {"line", 1}}));
  EXPECT_EQ(top["start"], 0);
  EXPECT_EQ(top["end"], 13);
  EXPECT_EQ(top["heading"], "Tasks");

  // A stale revision is refused and changes nothing.
  const json stale = err(f.host.call("write_issue_context", {{"rel", "Work/Tasks.md"},
                                                             {"start", 10},
                                                             {"end", 13},
                                                             {"rev", vaskel::revision::of("older")},
                                                             {"content", "gone"}}));
  EXPECT_EQ(stale["kind"], "conflict");
  EXPECT_EQ(f.tasks(), kTasks);
  // The refusal comes before any history is kept, so a stale write leaves no snapshot either.
  EXPECT_TRUE(vaskel::history::list_snapshots(f.vault.root(), "Work/Tasks.md").empty());

  // The revision is the current one and start lies after end, so only the range check can refuse
  // this call.
  EXPECT_EQ(
      err(f.host.call("write_issue_context",
                      {{"rel", "Work/Tasks.md"}, {"start", 13}, {"end", 12}, {"rev", ctx["rev"]}, {"content", "x"}})),
      invalid("the range is outside the note"));

  f.host.call("load_tree");
  // Gives events already under way time to arrive before they are cleared, so that whatever the
  // wait at the end sees belongs to the write.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  f.host.clear_events();
  const json rev = ok(f.host.call("write_issue_context", {{"rel", "Work/Tasks.md"},
                                                          {"start", 10},
                                                          {"end", 13},
                                                          {"rev", ctx["rev"]},
                                                          {"content", "## Later\n- [ ] Rewritten"}}));
  // The content was sent without a final line break, yet the note ends with one. The returned
  // revision is that of the complete new note, the same value a fresh read would give.
  std::string want = kTasks.substr(0, kTasks.find("## Later")) + "## Later\n- [ ] Rewritten\n";
  EXPECT_EQ(f.tasks(), want);
  EXPECT_EQ(rev, vaskel::revision::of(want));
  // The editor's own write is not reported back as an outside change.
  EXPECT_FALSE(f.host.wait_event("vaskel-vault-changed", 1.5));
}

TEST(DevHostProjects, AgentActivity) {
  Fixture f;
  const std::int64_t now = vaskel::util::now_ms();
  // The entries are deliberately out of time order: 60, 200 and 30 seconds ago. Results that
  // follow the position in the file can then be told from results that follow the time.
  const std::string log =
      json(
          {{"kind", "claim"}, {"at", now - 60'000}, {"agent", "ada"}, {"rel", "Work/Tasks.md"}, {"title", "Fix login"}})
          .dump() +
      "\n" +
      json({{"kind", "write"}, {"at", now - 200'000}, {"agent", "bob"}, {"rel", "loose.md"}, {"before", nullptr}})
          .dump() +
      "\n" +
      json({{"kind", "write"}, {"at", now - 30'000}, {"agent", "ada"}, {"rel", "Work/Tasks.md"}, {"before", nullptr}})
          .dump() +
      "\n";
  f.vault.write(".vaskel/agent-log.jsonl", log);

  // Newest first by position in the log: the last line, then the one before it. The claim is more
  // recent than bob's write by its time but stands earlier in the file, so a limit of 2 drops it.
  const json recent = ok(f.host.call("agent_activity", {{"limit", 2}}));
  ASSERT_EQ(recent.size(), 2u);
  EXPECT_EQ(recent[0]["kind"], "write");
  EXPECT_EQ(recent[0]["agent"], "ada");
  EXPECT_EQ(recent[1]["agent"], "bob");

  const json tail = ok(f.host.call("agent_activity_tail", {{"offset", 0}}));
  EXPECT_EQ(tail["events"].size(), 3u);
  // The offset counts bytes of the log. Handing it back below returns just the event appended in
  // between.
  EXPECT_EQ(tail["offset"], log.size());
  vaskel::agent_log::append(f.vault.root(),
                            vaskel::agent_log::Event{vaskel::agent_log::Event::Status{now, "ada", "working"}});
  const json more = ok(f.host.call("agent_activity_tail", {{"offset", tail["offset"]}}));
  ASSERT_EQ(more["events"].size(), 1u);
  EXPECT_EQ(more["events"][0]["text"], "working");

  // The window reaches back 100 seconds. That excludes bob's write at 200 seconds, and the claim
  // at 60 seconds is inside it but is not a write.
  const json writes = ok(f.host.call("agent_writes_since", {{"since", now - 100'000}}));
  EXPECT_EQ(writes.dump(),
            json::array({json{{"rel", "Work/Tasks.md"}, {"agent", "ada"}, {"at", now - 30'000}}}).dump());

  EXPECT_EQ(ok(f.host.call("recent_agent_write", {{"rel", "Work/Tasks.md"}})), "ada");
  EXPECT_EQ(ok(f.host.call("recent_agent_write", {{"rel", "loose.md"}})), nullptr);  // three minutes ago

  // The answer is a pair of texts, before and after. A null `before` gives an empty first text,
  // and with no later write to this note the second is its current content. The next call shows
  // that leaving `before` out is equivalent.
  const json change =
      ok(f.host.call("agent_write_change", {{"rel", "Work/Tasks.md"}, {"before", nullptr}, {"at", now - 30'000}}));
  ASSERT_EQ(change.size(), 2u);
  EXPECT_EQ(change[0], "");
  EXPECT_EQ(change[1], kTasks);
  EXPECT_EQ(ok(f.host.call("agent_write_change", {{"rel", "Work/Tasks.md"}, {"at", now - 30'000}}))[0], "");

  // The claim on this task was logged by ada, so asking for bob gives null and not an empty list.
  EXPECT_EQ(ok(f.host.call("task_changes",
                           {{"agent", "bob"}, {"rel", "Work/Tasks.md"}, {"title", "Fix login"}, {"closedMs", now}})),
            nullptr);
  // The claim is 60 seconds old and the task closes now, so ada's write 30 seconds ago falls in
  // between and is the single change.
  const json changes =
      ok(f.host.call("task_changes",
                     {{"agent", "ada"}, {"rel", "Work/Tasks.md"}, {"title", "Fix login"}, {"closedMs", now}}));
  ASSERT_TRUE(changes.is_array()) << changes.dump();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0]["rel"], "Work/Tasks.md");
  // A negative limit already fails as an argument, hence the string.
  EXPECT_TRUE(err(f.host.call("agent_activity", {{"limit", -1}})).is_string());
}

TEST(DevHostProjects, TheSeededExampleProjectIsOnTheBoard) {
  for (const bool chinese : {false, true}) {
    TempDir home;
    // The language has to be in the settings before the host starts, because the example project
    // is written in that language at start-up.
    if (chinese) home.write("Library/Application Support/app.vaskel/config.json", R"({"language": "zh-CN"})");
    TempDir folder;
    DevHost host(folder.path(), {"HOME=" + home.path().string()});
    const std::string rel = chinese ? "上手指南/示例项目" : "Getting started/Example project";
    const std::string name = chinese ? "示例项目" : "Example project";
    // The folder was empty, so what is listed here was created by starting the host, before any
    // project command ran. The counts add up to the five issues checked next.
    EXPECT_EQ(ok(host.call("list_projects")),
              json::array(
                  {json{{"rel", rel}, {"name", name}, {"todo", 2}, {"doing", 1}, {"done", 1}, {"canceled", 1}}}));
    const json issues = ok(host.call("project_issues", {{"rel", rel}}));
    ASSERT_EQ(issues.size(), 5u);
    EXPECT_EQ(issues[1]["notes"].size(), 1u);
    EXPECT_EQ(issues[2]["due"], "2026-12-15");
    // Unmarking never seeds; marking seeds the project templates in the
    // vault's language.
    fs::create_directories(folder.path() / "notes/Other");
    EXPECT_EQ(ok(host.call("set_project", {{"rel", "Other"}, {"on", false}})), nullptr);
    EXPECT_FALSE(fs::exists(folder.path() / ".vaskel/templates/PRD.md"));
    // The example is a project already, yet marking it through the command still seeds the
    // templates.
    EXPECT_EQ(ok(host.call("set_project", {{"rel", rel}, {"on", true}})), nullptr);
    EXPECT_TRUE(fs::is_regular_file(folder.path() /
                                    (chinese ? ".vaskel/templates/Bug 报告.md" : ".vaskel/templates/Bug report.md")));
  }
}
