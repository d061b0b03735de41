/*
 * Runs the project tools by name through tools::call, the shared entry that also checks the access
 * level, and compares the returned JSON, the error texts and the Markdown left in the notes. An
 * issue is a checkbox line in a note under a project folder. Edits name it by path, line and its
 * present text, so after one edit the next must pass the text that edit left behind. Many error
 * cases hold two mistakes at once and thereby fix which check comes first.
 */
#include "agents/project_tools.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "agents/tools.hpp"
#include "support/scoped_env.hpp"
#include "vault/agent_log.hpp"
#include "vault/history.hpp"

namespace vaskel::agents::project_tools {
namespace {

using nlohmann::json;
using testing::ScopedHome;
using testing::TempVault;
namespace fs = std::filesystem;

constexpr std::string_view kTasks =
    "# Tasks\n"
    "- [ ] Write docs !low @2026-02-01 #docs\n"
    "  - keep it short\n"
    "- [/] Fix login +bob !high\n"
    "- [x] Ship \u27132026-01-01\n";

// Takes a by value, so the caller's object stays as it was. Where both have a key, b wins.
json merged(json a, const json& b) {
  a.update(b);
  return a;
}

class CliProjectTools : public ::testing::Test {
 protected:
  ScopedHome home;
  TempVault vault;
  // An empty .vaskel-project file is enough to make a folder a project. plain has none, so its
  // task must not show up; that leaves 3 issues in work/app and 1 in other.
  void SetUp() override {
    vault.note("work/app/.vaskel-project", "");
    vault.note("work/app/Tasks.md", kTasks);
    vault.note("other/.vaskel-project", "");
    vault.note("other/o.md", "- [ ] Other thing !urgent\n");
    vault.note("plain/p.md", "- [ ] not in a project\n");
  }
  Result<json> run(std::string_view name, json args = json::object(), Level level = Level::write) {
    return tools::call(vault.root(), level, name, args);
  }
  // The "(ok)" prefix makes an unexpected success readable in a failed comparison with an error
  // text.
  static std::string message(const Result<json>& r) { return r ? "(ok) " + r->dump() : r.error().message(); }
  // The text has to match what stands on that line, so an edit based on an outdated reading is
  // refused.
  json edit_args(std::size_t line, std::string text) const {
    return json{{"path", "work/app/Tasks.md"}, {"line", line}, {"text", std::move(text)}};
  }
  std::string tasks() const { return vault.note_text("work/app/Tasks.md"); }
};

TEST_F(CliProjectTools, OnlyItsOwnNames) {
  // Near misses: names match whole and with their case, and read_note is defined elsewhere.
  for (const char* name : {"list_project", "List_projects", "read_note", ""})
    EXPECT_TRUE(std::ranges::none_of(definitions(), [&](const tools::Tool& t) { return t.name == name; })) << name;
}

TEST_F(CliProjectTools, AccessLevels) {
  for (const char* name : {"list_projects", "list_issues", "next_issue"}) {
    EXPECT_EQ(message(run(name, json::object(), Level::off)),
              "invalid input: agent access to this vault is off — turn it on in Vaskel Settings");
    EXPECT_TRUE(run(name, json::object(), Level::read)) << name;
  }
  for (const char* name :
       {"claim_issue", "set_issue_status", "set_issue_priority", "move_issue", "add_decision", "add_issue"}) {
    // The text "x" fits no task, but the answer is about access, so the level is checked before
    // the arguments.
    EXPECT_EQ(message(run(name, edit_args(1, "x"), Level::read)),
              std::string("invalid input: ") + name +
                  " needs read & write access, but this vault allows read-only — change it in Vaskel Settings");
    EXPECT_EQ(message(run(name, edit_args(1, "x"), Level::off)),
              "invalid input: agent access to this vault is off — turn it on in Vaskel Settings");
  }
  EXPECT_EQ(tasks(), kTasks);
  // Full access includes what write allows.
  EXPECT_TRUE(
      run("set_issue_status", merged(json{{"status", "done"}}, edit_args(3, "Fix login +bob !high")), Level::full));
}

TEST_F(CliProjectTools, ListProjectsAndIssues) {
  const auto projects = run("list_projects", json::object(), Level::read);
  ASSERT_TRUE(projects) << message(projects);
  // other comes before work/app although app would sort before other, so the order does not follow
  // name. The name is the last part of rel.
  EXPECT_EQ(projects->dump(), R"([{"canceled":0,"doing":0,"done":0,"name":"other","rel":"other","todo":1},)"
                              R"({"canceled":0,"doing":1,"done":1,"name":"app","rel":"work/app","todo":1}])");

  // A lone slash stands for the whole notes folder: 3 issues from work/app and 1 from other.
  const auto all = run("list_issues", {{"project", "/"}});
  ASSERT_TRUE(all);
  EXPECT_EQ(all->size(), 4u);
  // Slashes around the path are dropped, and an empty status means no filter.
  const auto app = run("list_issues", {{"project", "/work/app/"}, {"status", ""}});
  ASSERT_TRUE(app);
  ASSERT_EQ(app->size(), 3u);
  // text is the raw line after the checkbox, while title leaves out the priority, date and tag.
  // The indented bullet below becomes a note of the issue.
  EXPECT_EQ((*app)[0].dump(),
            R"({"agent":null,"closed":null,"created":null,"depth":0,"doneBy":null,"due":"2026-02-01","line":1,)"
            R"("notes":["keep it short"],"priority":"low","rel":"work/app/Tasks.md","status":"todo","tags":["docs"],)"
            R"("text":"Write docs !low @2026-02-01 #docs","title":"Write docs"})");
  const auto doing = run("list_issues", {{"project", "work/app"}, {"status", "doing"}});
  ASSERT_EQ(doing->size(), 1u);
  EXPECT_EQ((*doing)[0]["line"], 3);

  EXPECT_EQ(message(run("list_issues", {{"project", "work/app"}, {"status", "Done"}})),
            "invalid input: status must be todo, doing, done or canceled");
  // plain exists, but without the marker file it counts as not found.
  EXPECT_EQ(run("list_issues", {{"project", "plain"}}).error(), AppError::not_found("plain"));
  // Both arguments are wrong here and the project is reported, so it is checked before the status.
  EXPECT_EQ(run("list_issues", {{"project", "nope"}, {"status", "Done"}}).error(), AppError::not_found("nope"));
}

TEST_F(CliProjectTools, ProjectsLinkedOutOfTheNotesFolderAreInvisible) {
  testing::TempDir outside;
  outside.write(".vaskel-project", "");
  outside.write("secret.md", "- [ ] secret\n");
  fs::create_directory_symlink(outside.path(), vault.notes() / "linked");
  const auto projects = run("list_projects");
  ASSERT_TRUE(projects);
  for (const auto& p : *projects) EXPECT_NE(p["rel"], "linked");
  // Reading through the link gives an empty list, not the not_found that plain gets, and nothing
  // of the outside note.
  EXPECT_EQ(run("list_issues", {{"project", "linked"}})->size(), 0u);
  EXPECT_EQ(run("list_issues")->size(), 4u);
  EXPECT_EQ(run("next_issue", {{"project", "linked"}})->dump(), R"({"issue":null})");
  // Writing is refused outright, unlike the empty answers above; the last check confirms that the
  // outside note kept its text.
  EXPECT_EQ(run("add_issue", {{"project", "linked"}, {"text", "x"}}).error().kind(), ErrorKind::invalid_path);
  EXPECT_EQ(outside.read("secret.md"), "- [ ] secret\n");
}

TEST_F(CliProjectTools, NextIssue) {
  EXPECT_EQ((*run("next_issue"))["issue"]["title"], "Fix login");
  EXPECT_EQ((*run("next_issue", {{"project", "other"}}))["issue"]["title"], "Other thing");
  // Replaces the note, leaving a finished and a dropped task. Having nothing to do is a null
  // issue, not an error.
  vault.note("other/o.md", "- [x] all done\n- [-] dropped\n");
  EXPECT_EQ(run("next_issue", {{"project", "other"}})->dump(), R"({"issue":null})");
}

TEST_F(CliProjectTools, ClaimInTheAgentsName) {
  // as_agent sets the agent for the log only; without an agent argument the note still gets
  // +agent.
  const auto r = agent_log::as_agent("claude", [&] {
    return run("claim_issue", edit_args(1, "Write docs !low @2026-02-01 #docs"));
  });
  ASSERT_TRUE(r) << message(r);
  EXPECT_EQ(r->dump(), R"({"claimed":true})");
  EXPECT_NE(tasks().find("- [/] Write docs !low @2026-02-01 #docs +agent\n"), std::string::npos) << tasks();
  // The text now includes the +agent that the first claim wrote. The space in the name becomes a
  // hyphen, which keeps the mark one word.
  ASSERT_TRUE(run("claim_issue",
                  merged(json{{"agent", "Claude Code"}}, edit_args(1, "Write docs !low @2026-02-01 #docs +agent"))));
  EXPECT_NE(tasks().find("+Claude-Code\n"), std::string::npos);
  // The agent's write was kept as a snapshot and logged under the thread's agent.
  const auto events = agent_log::read_events(vault.root());
  // The first claim logs two events: the write under the thread's agent, claude, then the claim
  // under the name put into the note, agent. The second claim may add more, hence the lower bound.
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[0].kind(), "write");
  EXPECT_EQ(events[0].agent(), "claude");
  EXPECT_EQ(events[1].kind(), "claim");
  EXPECT_EQ(events[1].agent(), "agent");
}

TEST_F(CliProjectTools, StatusAndPriority) {
  // A status of spaces counts as missing, but " done" below is not trimmed into a valid one. Both
  // come before the text check, which "x" would fail.
  EXPECT_EQ(message(run("set_issue_status", merged(json{{"status", "  "}}, edit_args(3, "x")))),
            "invalid input: status is required");
  EXPECT_EQ(message(run("set_issue_status", merged(json{{"status", " done"}}, edit_args(3, "x")))),
            "invalid input: status must be todo, doing, done or canceled");
  // The line must be a JSON number; the string "3" counts as missing.
  EXPECT_EQ(message(run("set_issue_status", {{"status", "done"}, {"path", "work/app/Tasks.md"}, {"line", "3"}})),
            "invalid input: line is required");
  // The title alone is not enough: the raw text with +bob and !high is compared.
  EXPECT_EQ(message(run("set_issue_status", merged(json{{"status", "done"}}, edit_args(3, "Fix login")))),
            "invalid input: task no longer exists");
  const auto done = run("set_issue_status", merged(json{{"status", "todo"}}, edit_args(3, "Fix login +bob !high")));
  ASSERT_TRUE(done) << message(done);
  EXPECT_EQ(done->dump(), R"({"updated":true})");
  EXPECT_NE(tasks().find("- [ ] Fix login !high\n"), std::string::npos);

  EXPECT_EQ(message(run("set_issue_priority", merged(json{{"priority", "High"}}, edit_args(3, "Fix login !high")))),
            "invalid input: priority must be urgent, high, medium, low or none");
  // none is not written down: it takes the mark away. The next call therefore passes the bare text
  // and gets a new mark at the end.
  ASSERT_TRUE(run("set_issue_priority", merged(json{{"priority", "none"}}, edit_args(3, "Fix login !high"))));
  EXPECT_NE(tasks().find("- [ ] Fix login\n"), std::string::npos);
  ASSERT_TRUE(run("set_issue_priority", merged(json{{"priority", "urgent"}}, edit_args(3, "Fix login"))));
  EXPECT_NE(tasks().find("- [ ] Fix login !urgent\n"), std::string::npos);
}

TEST_F(CliProjectTools, MoveIssue) {
  // No path is given either, so the target line is checked first; a negative number counts as
  // missing.
  EXPECT_EQ(message(run("move_issue", {{"target_line", -1}})), "invalid input: target_line is required");
  EXPECT_EQ(message(run("move_issue", merged(json{{"target_line", 4}, {"position", "Before"}}, edit_args(1, "x")))),
            "invalid input: position must be before or after");
  EXPECT_EQ(message(
                run("move_issue", merged(json{{"target_line", 4}}, edit_args(1, "Write docs !low @2026-02-01 #docs")))),
            "invalid input: target_text is required");
  const auto moved = run("move_issue", merged(json{{"target_line", 4}, {"target_text", "Ship \u27132026-01-01"}},
                                              edit_args(1, "Write docs !low @2026-02-01 #docs")));
  ASSERT_TRUE(moved) << message(moved);
  EXPECT_EQ(moved->dump(), R"({"moved":true})");
  EXPECT_EQ(tasks(),
            "# Tasks\n- [/] Fix login +bob !high\n- [x] Ship \u27132026-01-01\n"
            "- [ ] Write docs !low @2026-02-01 #docs\n  - keep it short\n");
  ASSERT_TRUE(run("move_issue",
                  merged(json{{"target_line", 1}, {"target_text", "Fix login +bob !high"}, {"position", "before"}},
                         edit_args(3, "Write docs !low @2026-02-01 #docs"))));
  EXPECT_EQ(tasks(), kTasks);
}

TEST_F(CliProjectTools, AddDecision) {
  EXPECT_EQ(message(run("add_decision", edit_args(1, "Write docs !low @2026-02-01 #docs"))),
            "invalid input: decision is required");
  // A decision becomes a single bullet, so a line break in it is refused.
  EXPECT_EQ(message(run("add_decision",
                        merged(json{{"decision", "a\nb"}}, edit_args(1, "Write docs !low @2026-02-01 #docs")))),
            "invalid input: a decision must be one line");
  const auto r = run("add_decision",
                     merged(json{{"decision", "Use Markdown"}}, edit_args(1, "Write docs !low @2026-02-01 #docs")));
  ASSERT_TRUE(r) << message(r);
  EXPECT_EQ(r->dump(), R"({"added":true})");
  // It is added after the existing notes with the same indent and before the next task, so it
  // stays with its issue.
  EXPECT_NE(tasks().find("  - keep it short\n  - Use Markdown\n- [/] Fix"), std::string::npos) << tasks();
}

TEST_F(CliProjectTools, AddIssue) {
  // Status, then project, then text: each of these three calls lacks what the later checks want,
  // yet reports the earlier problem.
  EXPECT_EQ(message(run("add_issue", {{"status", "started"}})),
            "invalid input: status must be todo, doing, done or canceled");
  EXPECT_EQ(message(run("add_issue", {{"text", "x"}})), "invalid input: project is required");
  EXPECT_EQ(message(run("add_issue", {{"project", "other"}})), "invalid input: text is required");
  const auto r = run("add_issue", {{"project", "/other/"}, {"text", "New one !high"}, {"status", "doing"}});
  ASSERT_TRUE(r) << message(r);
  EXPECT_EQ(r->dump(), R"({"path":"other/Tasks.md"})");
  EXPECT_TRUE(vault.note_text("other/Tasks.md").starts_with("# Tasks\n\n- [/] New one !high \u25F7"));
  // Not an agent write: no snapshot kept, nothing logged.
  EXPECT_TRUE(agent_log::read_events(vault.root()).empty());
  EXPECT_EQ(run("add_issue", {{"project", "plain"}, {"text", "x"}}).error(), AppError::not_found("plain"));
}

}  // namespace
}  // namespace vaskel::agents::project_tools
