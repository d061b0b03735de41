/*
 * Drives execute(), which takes a resource, an action, JSON arguments and a permission mode, and
 * gives back JSON or an error. The fixture's run() fixes the resource to "notes" and works on a
 * temporary vault, and message() turns both outcomes into text that can be compared. The tests set
 * replies against the files on disk, so a refused or dry call is also checked for leaving the
 * notes as they were.
 */
#include "agents/agent_tools.hpp"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "support/scoped_env.hpp"
#include "text/revision.hpp"
#include "vault/history.hpp"

namespace vaskel::agent_tools {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::ScopedHome;
using testing::TempDir;
using testing::TempVault;

class AgentToolsBridge : public ::testing::Test {
 protected:
  // Members are built in this order and destroyed in reverse, so the scoped home is in place for
  // the whole life of the vault.
  ScopedHome home;
  TempVault vault;

  // Mode 2 is the default because it lets renames, moves and deletions through, so a test that
  // names no mode sees the action's own errors and not a permission refusal.
  Result<json> run(std::string_view action, json args, PermissionMode mode = 2) {
    return execute(vault.root(), mode, BridgeRequest{"notes", std::string(action), std::move(args)});
  }
  // The "(ok) " prefix keeps a success from matching an expected error text, and shows the reply
  // when a test fails.
  static std::string message(const Result<json>& r) { return r ? "(ok) " + r->dump() : r.error().message(); }
};

TEST_F(AgentToolsBridge, ResourceAndActionAreExact) {
  EXPECT_EQ(message(execute(vault.root(), 2, {"Notes", "read", {{"path", "a.md"}}})),
            "invalid input: unknown resource");
  EXPECT_EQ(message(run("Read", {{"path", "a.md"}})), "invalid input: unknown notes action: Read");
}

TEST_F(AgentToolsBridge, PermissionModes) {
  vault.note("a.md", "x\n");
  struct Case {
    const char* action;
    PermissionMode mode;
    bool blocked;
  };
  // Mode 0 blocks whatever changes the vault, mode 1 blocks rename, move and delete but lets
  // create, createFolder and update pass.
  const Case cases[] = {
      {"create", 0, true},  {"update", 0, true},  {"createFolder", 0, true},  {"rename", 1, true},
      {"move", 1, true},    {"delete", 1, true},  {"rename", 0, true},        {"read", 0, false},
      {"search", 0, false}, {"create", 1, false}, {"createFolder", 1, false}, {"update", 1, false},
  };
  for (const auto& c : cases) {
    // One set of arguments serves all the actions. An allowed action may still fail for its own
    // reasons, so the check below is that the text differs from the refusal, not that the call
    // succeeds.
    const auto r =
        run(c.action, {{"path", "a.md"}, {"content", "y"}, {"title", "T"}, {"name", "F"}, {"query", "x"}}, c.mode);
    const std::string blocked = fmt::format("invalid input: {} is blocked in the selected permission mode", c.action);
    if (c.blocked) {
      EXPECT_EQ(message(r), blocked) << c.action << " " << int(c.mode);
    } else {
      EXPECT_NE(message(r), blocked) << c.action << " " << int(c.mode);
    }
  }
  // Called directly, mode 2 passes with the flag set or not, and mode 0 refuses even with the flag
  // unset.
  EXPECT_TRUE(require(2, true, "x"));
  EXPECT_TRUE(require(2, false, "x"));
  EXPECT_FALSE(require(0, false, "x"));
}

TEST_F(AgentToolsBridge, ReadReturnsContentAndRevOnly) {
  vault.note("p/a.md", "hello\n");
  const auto r = run("read", {{"path", "p/a.md"}}, 0);
  ASSERT_TRUE(r) << message(r);
  // The whole object is compared, so an additional key in the reply would fail as well.
  EXPECT_EQ(*r, json({{"content", "hello\n"}, {"rev", revision::of("hello\n")}}));
  EXPECT_EQ(message(run("read", {{"path", "  "}})), "invalid input: path is required");
  // A path that is not a string is treated like a blank one: required, with no conversion of 3 to
  // "3".
  EXPECT_EQ(message(run("read", {{"path", 3}})), "invalid input: path is required");
  EXPECT_EQ(run("read", {{"path", "missing.md"}}).error().kind(), ErrorKind::not_found);
}

TEST_F(AgentToolsBridge, PathAndDirectoryMustStayInside) {
  TempDir outside;
  outside.write("secret.md", "s");
  // "out/secret.md" lies inside the notes folder by its text, but the link leads to another
  // folder. A check of the text alone would let it through.
  fs::create_directory_symlink(outside.path(), vault.notes() / "out");
  EXPECT_EQ(run("read", {{"path", "../x.md"}}).error().kind(), ErrorKind::invalid_path);
  EXPECT_EQ(run("read", {{"path", "out/secret.md"}}).error().kind(), ErrorKind::invalid_path);
  const auto created = run("create", {{"title", "New"}, {"directory", "out"}});
  EXPECT_EQ(created.error().kind(), ErrorKind::invalid_path);
  EXPECT_FALSE(fs::exists(outside / "New.md")) << "refused before the note is made";
  EXPECT_EQ(run("createFolder", {{"name", "F"}, {"directory", "../.."}}).error().kind(), ErrorKind::invalid_path);
  EXPECT_EQ(run("move", {{"path", "a.md"}, {"directory", "out"}}).error().kind(), ErrorKind::invalid_path);
}

TEST_F(AgentToolsBridge, SearchLimitIsCappedAndDefaulted) {
  // 105 matches are more than the cap of 100, so a result of 100 comes from the cap and not from
  // running out of notes.
  for (int i = 0; i < 105; ++i) vault.note(fmt::format("n{:03}.md", i), "needle\n");
  // Adds the query to the given arguments and returns the number of hits. A failed search is
  // recorded and counts as 0, so the comparison that follows fails too.
  auto size = [&](json args) {
    args["query"] = "needle";
    const auto r = run("search", args, 0);
    EXPECT_TRUE(r) << message(r);
    return r ? r->size() : 0;
  };
  EXPECT_EQ(size({{"limit", 500}}), 100u);
  EXPECT_EQ(size({{"limit", 5}}), 5u);
  // A negative, fractional or string limit is treated as absent and gives the default of 20; it is
  // not clamped, rounded or converted. So "10" gives 20 hits, not 10.
  EXPECT_EQ(size({{"limit", -1}}), 20u);
  EXPECT_EQ(size({{"limit", 2.5}}), 20u);
  EXPECT_EQ(size({{"limit", "10"}}), 20u);
  EXPECT_EQ(size(json::object()), 20u);
  EXPECT_EQ(message(run("search", {{"query", " "}})), "invalid input: query is required");
  const auto hit = (*run("search", {{"query", "needle"}, {"limit", 1}}))[0];
  std::vector<std::string> keys;
  for (auto& [k, v] : hit.items()) keys.push_back(k);
  // This json type keeps its keys sorted, so the expected list is alphabetical whatever order the
  // fields were set in.
  EXPECT_EQ(keys, (std::vector<std::string>{"rel", "snippet", "term", "title", "titleMatch"}));
}

TEST_F(AgentToolsBridge, SearchLeavesOutNotesReachedThroughALinkOutside) {
  TempDir outside;
  outside.write("far.md", "needle\n");
  fs::create_directory_symlink(outside.path(), vault.notes() / "out");
  vault.note("near.md", "needle\n");
  const auto r = run("search", {{"query", "needle"}}, 0);
  ASSERT_TRUE(r);
  for (const auto& hit : *r) EXPECT_NE(hit["rel"], "out/far.md");
}

TEST_F(AgentToolsBridge, CreateWithAndWithoutContent) {
  auto r = run("create", {{"title", "Plan"}}, 1);
  ASSERT_TRUE(r) << message(r);
  // A note made without content is an empty file, and its rev is that of the empty text.
  EXPECT_EQ(*r, json({{"path", "Plan.md"}, {"rev", revision::of("")}}));
  EXPECT_EQ(vault.note_text("Plan.md"), "");

  r = run("create", {{"title", "Plan"}, {"content", "   "}}, 1);
  ASSERT_TRUE(r) << message(r);
  // "Plan.md" is taken by the first call, so a number goes in before the extension and the
  // existing note is kept.
  EXPECT_EQ((*r)["path"], "Plan 2.md");
  EXPECT_EQ(vault.note_text("Plan 2.md"), "   ") << "blank content is still written";

  r = run("create", {{"title", "Plan"}, {"content", 7}}, 1);
  // The path is taken from the reply, since the title is in use already and the new note gets
  // another name.
  EXPECT_EQ(vault.note_text((*r)["path"].get<std::string>()), "") << "non-string content is no content";

  EXPECT_EQ(run("create", {{"title", "X"}, {"directory", "nope"}}, 1).error().kind(), ErrorKind::not_found);
  EXPECT_EQ(message(run("create", json::object(), 1)), "invalid input: title is required");
}

TEST_F(AgentToolsBridge, UpdateChecksRevAndSupportsDryRun) {
  vault.note("a.md", "one\n");
  const std::string rev = revision::of("one\n");

  // Blank content is refused here, although create writes it: an update with nothing in it would
  // wipe the note.
  EXPECT_EQ(message(run("update", {{"path", "a.md"}, {"content", "  "}}, 1)), "invalid input: content is required");
  auto stale =
      run("update", {{"path", "a.md"}, {"content", "two\n"}, {"expectedRev", "000000000000"}, {"dryRun", true}}, 1);
  ASSERT_FALSE(stale);
  // The revision is compared even in a dry run, so a preview against an outdated text is a
  // conflict and not a misleading diff.
  EXPECT_EQ(stale.error().kind(), ErrorKind::conflict);

  // The spaces around the revision are trimmed before it is compared, so this call passes.
  auto dry =
      run("update", {{"path", "a.md"}, {"content", "two\n"}, {"expectedRev", " " + rev + " "}, {"dryRun", true}}, 1);
  ASSERT_TRUE(dry) << message(dry);
  EXPECT_EQ((*dry)["dryRun"], true);
  EXPECT_EQ((*dry)["rev"], rev);
  EXPECT_EQ((*dry)["path"], "a.md");
  EXPECT_NE((*dry)["diff"].get<std::string>().find("+two"), std::string::npos);
  EXPECT_EQ(vault.note_text("a.md"), "one\n");

  // The string "true" is not the boolean true, so this call really writes. With no expectedRev
  // there is no revision to compare, and the note is replaced as it stands.
  auto not_dry = run("update", {{"path", "a.md"}, {"content", "two\n"}, {"dryRun", "true"}}, 1);
  ASSERT_TRUE(not_dry) << message(not_dry);
  EXPECT_EQ(*not_dry, json({{"path", "a.md"}, {"rev", revision::of("two\n")}}));
  EXPECT_EQ(vault.note_text("a.md"), "two\n");
  EXPECT_FALSE(history::list_snapshots(vault.root(), "a.md").empty()) << "the replaced text is kept";
}

TEST_F(AgentToolsBridge, RenameMoveDelete) {
  vault.note("a.md", "x\n");
  // This link to a.md gives the rename a second note to deal with; the reply names it under
  // "files".
  vault.note("b.md", "[a](a.md)\n");
  fs::create_directories(vault.notes() / "dir");

  auto r = run("rename", {{"path", "a.md"}, {"title", "Alpha"}});
  ASSERT_TRUE(r) << message(r);
  // The reply has "path" as its one key, and the new place and the other files touched sit beneath
  // it.
  ASSERT_EQ(r->size(), 1u);
  EXPECT_EQ((*r)["path"]["next"], "Alpha.md");
  EXPECT_EQ((*r)["path"]["files"], json({"b.md"}));

  r = run("move", {{"path", "Alpha.md"}, {"directory", "dir"}});
  ASSERT_TRUE(r) << message(r);
  EXPECT_EQ((*r)["path"]["next"], "dir/Alpha.md");

  r = run("move", {{"path", "dir/Alpha.md"}});
  ASSERT_TRUE(r) << message(r);
  EXPECT_EQ((*r)["path"]["next"], "Alpha.md") << "no directory is the notes root";

  EXPECT_EQ(message(run("rename", {{"path", "Alpha.md"}})), "invalid input: title is required");
  EXPECT_EQ(run("delete", {{"path", "gone.md"}}).error().kind(), ErrorKind::not_found);
}

}  // namespace
}  // namespace vaskel::agent_tools
