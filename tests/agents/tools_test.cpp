/*
 * Runs the agent tools against a temporary vault and compares both the JSON they return and the
 * files they leave behind. Most tests go through the fixture's run(), which calls the dispatcher,
 * so the name, level and path checks apply before the tool itself. The argument readers,
 * appended() and append() are also called directly, to pin their rules without the dispatcher in
 * front. Several tests place a link inside the vault that leads outside it, to see which tools
 * follow it and which refuse.
 */
#include "agents/tools.hpp"

#include <gtest/gtest.h>

#include "agents/note_tools.hpp"
#include "support/scoped_env.hpp"
#include "text/revision.hpp"
#include "vault/agent_log.hpp"

namespace vaskel::agents::tools {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::ScopedHome;
using testing::TempDir;
using testing::TempVault;

// Each test gets its own home, vault and outside folder, so notes written by one test can't be
// seen by another.
class CliTools : public ::testing::Test {
 protected:
  ScopedHome home;
  TempVault vault;

  // Full access is the default so that the level doesn't get in the way; tests about levels, or
  // about the lowest level a tool needs, pass their own.
  Result<json> run(std::string_view name, json args = json::object(), Level level = Level::full) {
    return call(vault.root(), level, name, args);
  }
  // The "(ok) " prefix keeps an unexpected success from matching an expected error text, and shows
  // the returned JSON in the failure output.
  static std::string message(const Result<json>& r) { return r ? "(ok) " + r->dump() : r.error().message(); }
  // A folder outside the vault reached through notes/out.
  TempDir& link_outside() {
    // The file holds both a task and a link naming near.md, so a scan that followed the folder
    // link would show up as an extra task or backlink. Call this once per test, because creating
    // the same link again throws.
    outside_.write("far.md", "- [ ] far task\n[x](near.md)\n");
    fs::create_directory_symlink(outside_.path(), vault.notes() / "out");
    return outside_;
  }

 private:
  TempDir outside_;
};

TEST_F(CliTools, ArgumentReaders) {
  // The literal 3e0 is a double in C++, just like 3.0, so f and e are both stored as floating
  // point here. The same spellings are tried again further down as parsed JSON text.
  const json args = {{"s", " x "},
                     {"blank", " \t"},
                     {"n", 3},
                     {"neg", -1},
                     {"f", 3.0},
                     {"e", 3e0},
                     {"str", "3"},
                     {"t", true},
                     {"ts", "true"},
                     {"one", 1},
                     {"big", 18446744073709551615ull}};
  // The blank check ignores surrounding whitespace, but the value comes back untrimmed: " x "
  // keeps its spaces, while " \t" counts as missing.
  EXPECT_EQ(arg(args, "s"), " x ");
  EXPECT_EQ(arg(args, "blank").error().message(), "invalid input: blank is required");
  EXPECT_FALSE(arg(args, "n"));
  // Arguments that aren't an object give an error, not an exception.
  EXPECT_FALSE(arg(json::array(), "s"));
  // opt gives an empty string for a missing key and for a wrong type alike, so a caller can't tell
  // the two apart.
  EXPECT_EQ(opt(args, "s"), " x ");
  EXPECT_EQ(opt(args, "n"), "");
  EXPECT_EQ(opt(args, "missing"), "");
  EXPECT_EQ(count(args, "n"), 3u);
  // Parsed text stores 0 as an unsigned number, while the literal 3 above is stored as signed.
  // count has to accept both kinds, and 0 must stay distinct from no value.
  EXPECT_EQ(count(json::parse(R"({"n":0})"), "n"), 0u);
  EXPECT_EQ(count(args, "big"), 18446744073709551615ull);
  // A number must be a non-negative integer as stored: 3.0 is refused although it equals 3, and so
  // is the string "3".
  for (const char* k : {"neg", "f", "e", "str", "t", "missing"}) EXPECT_EQ(count(args, k), std::nullopt) << k;
  EXPECT_EQ(count(json::parse(R"({"f":3.0,"e":3e0})"), "f"), std::nullopt);
  EXPECT_EQ(count(json::parse(R"({"f":3.0,"e":3e0})"), "e"), std::nullopt);
  // JSON true is what counts; the string "true" and the number 1 both read as false.
  EXPECT_TRUE(flag(args, "t"));
  EXPECT_FALSE(flag(args, "ts"));
  EXPECT_FALSE(flag(args, "one"));
}

// The order shows in which error wins when several apply: an unknown name beats access being off,
// and a level that is too low beats a bad path.
TEST_F(CliTools, DispatchChecksInOrder) {
  EXPECT_EQ(message(run("nope", json::object(), Level::off)), "invalid input: unknown tool: nope");
  EXPECT_EQ(message(run("vault_info", json::object(), Level::off)),
            "invalid input: agent access to this vault is off — turn it on in Vaskel Settings");
  EXPECT_EQ(message(run("move_note", {{"path", "../x"}}, Level::write)),
            "invalid input: move_note needs full access, but this vault allows read & write — change it in Vaskel "
            "Settings")
      << "the level is checked before the path";
  EXPECT_EQ(message(run("create_note", {{"title", "x"}}, Level::read)),
            "invalid input: create_note needs read & write access, but this vault allows read-only — change it in "
            "Vaskel Settings");
  // vault_info declares no path in its schema, yet a bad one is still refused. The path check thus
  // belongs to the dispatch and doesn't depend on the tool. The line of 0 and the text keep
  // complete_task from failing on its other arguments.
  for (const char* tool : {"read_note", "get_outline", "list_issues", "complete_task", "vault_info"})
    EXPECT_EQ(run(tool, {{"path", "../x.md"}, {"line", 0}, {"text", "t"}}).error().kind(), ErrorKind::invalid_path)
        << tool;
}

TEST_F(CliTools, VaultInfoCountsEveryNoteFile) {
  vault.note("a.md", "");
  vault.note("d/b.md", "");
  vault.note("c.txt", "");
  link_outside();
  const auto r = run("vault_info", json::object(), Level::read);
  ASSERT_TRUE(r) << message(r);
  // The three are a.md, d/b.md and far.md behind the link; c.txt isn't a note file and doesn't
  // count.
  EXPECT_EQ(*r, json({{"access", "read-only"}, {"notes", 3}, {"root", vault.root().string()}}))
      << "the count has no containment filter";
}

TEST_F(CliTools, ListNotesFiltersByFolderPrefix) {
  vault.note("projects/a.md", "");
  vault.note("projects/deep/b.md", "");
  vault.note("projectsX/c.md", "");
  vault.note("top.md", "");
  link_outside();
  auto paths = [&](json folder) {
    json args = json::object();
    // A null folder stands for leaving the argument out, which must list the same notes as an
    // empty one.
    if (!folder.is_null()) args["folder"] = folder;
    const auto r = run("list_notes", args, Level::read);
    EXPECT_TRUE(r) << message(r);
    std::vector<std::string> out;
    for (const auto& n : *r) out.push_back(n["path"]);
    return out;
  };
  // Slashes at both ends are trimmed, and the prefix must end at a folder boundary, so projectsX
  // stays out. Within a folder, the contents of subfolders come before its own files, which puts
  // deep/b.md ahead of a.md.
  EXPECT_EQ(paths("/projects/"), (std::vector<std::string>{"projects/deep/b.md", "projects/a.md"}));
  EXPECT_EQ(paths("projects/deep"), (std::vector<std::string>{"projects/deep/b.md"}));
  const std::vector<std::string> all = {"projects/deep/b.md", "projects/a.md", "projectsX/c.md", "top.md"};
  EXPECT_EQ(paths(nullptr), all) << "nothing under the link that leads outside";
  EXPECT_EQ(paths("///"), all);
  EXPECT_EQ(paths(""), all);
  // Taken as a copy because the result it is read from is a temporary that ends with this
  // statement.
  const auto one = (*run("list_notes", {{"folder", "projectsX"}}))[0];
  EXPECT_EQ(one["title"], "c");
  EXPECT_TRUE(one["modifiedMs"].get<std::int64_t>() > 0);
  EXPECT_EQ(one.size(), 3u);
}

TEST_F(CliTools, Appended) {
  struct Case {
    std::string old_text, addition, want;
  };
  // The old text loses its trailing newlines and nothing else, so the \r in "a\r\n" and the space
  // in "a \n" survive. The addition loses trailing whitespace but keeps its indentation. One
  // newline joins the two, unless the old text is then empty, and one ends the result.
  const Case cases[] = {
      {"a\n\n\n", "b  \n", "a\nb\n"}, {"", "b", "b\n"},           {"a", "b", "a\nb\n"},
      {"\n\n", "  b", "  b\n"},       {"a\r\n", "b", "a\r\nb\n"}, {"a \n", "b\t\n\n", "a \nb\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(appended(c.old_text, c.addition), c.want) << json(c.old_text) << json(c.addition);
}

TEST_F(CliTools, AppendToNote) {
  vault.note("a.md", "a\n\n\n");
  // The revision covers the text exactly as stored, including the blank lines that the append will
  // trim.
  const std::string rev = revision::of("a\n\n\n");

  auto dry = run("append_to_note", {{"path", "a.md"}, {"expectedRev", "000000000000"}, {"dryRun", true}});
  EXPECT_EQ(dry.error().kind(), ErrorKind::conflict) << "a dry run reports the conflict before the missing content";
  auto real = run("append_to_note", {{"path", "a.md"}, {"expectedRev", "000000000000"}});
  EXPECT_EQ(message(real), "invalid input: content is required") << "the real run the other way round";

  dry = run("append_to_note", {{"path", "a.md"}, {"content", "b"}, {"expectedRev", rev}, {"dryRun", true}});
  ASSERT_TRUE(dry) << message(dry);
  // A dry run returns the revision of the unchanged note, so the caller can pass it on to the real
  // run.
  EXPECT_EQ((*dry)["rev"], rev);
  EXPECT_EQ((*dry)["dryRun"], true);
  EXPECT_NE((*dry)["diff"].get<std::string>().find("+b"), std::string::npos);
  EXPECT_EQ(vault.note_text("a.md"), "a\n\n\n");

  real = run("append_to_note", {{"path", "a.md"}, {"content", "b  \n"}, {"expectedRev", rev}});
  ASSERT_TRUE(real) << message(real);
  // The returned revision belongs to the text as written, after trimming: "a\n\n\n" plus "b  \n"
  // becomes "a\nb\n".
  EXPECT_EQ(*real, json({{"path", "a.md"}, {"rev", revision::of("a\nb\n")}}));
  EXPECT_EQ(vault.note_text("a.md"), "a\nb\n");
  // The append above changed the note, so the revision that was accepted a moment ago is now
  // stale.
  EXPECT_EQ(run("append_to_note", {{"path", "a.md"}, {"content", "c"}, {"expectedRev", rev}}).error().kind(),
            ErrorKind::conflict);
  EXPECT_EQ(run("append_to_note", {{"path", "none.md"}, {"content", "c"}}).error().kind(), ErrorKind::not_found);
}

TEST_F(CliTools, GetDailyNote) {
  auto r = run("get_daily_note", {{"date", "2026-10-18"}}, Level::read);
  ASSERT_TRUE(r) << message(r);
  // A missing daily note is an ordinary answer with no content key, not an error.
  EXPECT_EQ(*r, json({{"exists", false}, {"path", "journal/2026-10-18.md"}}));
  EXPECT_FALSE(fs::exists(vault.notes() / "journal")) << "nothing is created";

  vault.note("journal/2026-10-18.md", "today\n");
  r = run("get_daily_note", {{"date", "2026-10-18"}}, Level::read);
  EXPECT_EQ(*r, json({{"content", "today\n"}, {"exists", true}, {"path", "journal/2026-10-18.md"}}));
  EXPECT_EQ(message(run("get_daily_note", {{"date", "2026-1-5"}})), "invalid input: date must look like 2026-10-18");
}

TEST_F(CliTools, AddToDailyNoteCreatesFolderAndNote) {
  auto r = run("add_to_daily_note", {{"date", "2026-10-18"}, {"text", "shipped\n"}}, Level::write);
  ASSERT_TRUE(r) << message(r);
  EXPECT_EQ((*r)["path"], "journal/2026-10-18.md");
  // With no template the note starts empty, so the text becomes the whole note and gets no leading
  // newline.
  EXPECT_EQ(vault.note_text("journal/2026-10-18.md"), "shipped\n");
  EXPECT_EQ((*r)["rev"], revision::of("shipped\n"));

  r = run("add_to_daily_note", {{"date", "2026-10-18"}, {"text", "more"}}, Level::write);
  EXPECT_EQ(vault.note_text("journal/2026-10-18.md"), "shipped\nmore\n");
}

TEST_F(CliTools, AddToDailyNoteStartsFromTheDailyTemplate) {
  vault.write(".vaskel/templates/daily.md", "# Today\n\n");
  auto r = run("add_to_daily_note", {{"date", "2026-10-18"}, {"text", "- met Ana"}});
  ASSERT_TRUE(r) << message(r);
  // The template's blank last line goes because the text is added by the same trimming rule as
  // other appends: "# Today\n\n" turns into "# Today\n" before the entry.
  EXPECT_EQ(vault.note_text("journal/2026-10-18.md"), "# Today\n- met Ana\n");
  r = run("add_to_daily_note", {{"date", "2026-10-18"}, {"text", "- lunch"}});
  EXPECT_EQ(vault.note_text("journal/2026-10-18.md"), "# Today\n- met Ana\n- lunch\n")
      << "the template only starts a note";
}

// Today's note is there but cannot be read as text: the read error, and
// nothing made, however often it is asked (not "{date} 2.md", "3.md", ...).
TEST_F(CliTools, AddToDailyNoteRefusesAnUnreadableNote) {
  // Three ways for the name to be taken without a readable note: a folder, bytes that aren't
  // UTF-8, and a link whose target doesn't exist. The dangling link is reported as leading
  // outside, although its target would lie in the same folder.
  fs::create_directories(vault.notes() / "journal" / "2026-10-18.md");
  vault.note("journal/2026-10-19.md", "\xff\xfe not text");
  fs::create_symlink(vault.notes() / "journal" / "gone.md", vault.notes() / "journal" / "2026-10-20.md");
  struct Case {
    const char* date;
    const char* error;
  };
  for (const Case c : {Case{"2026-10-18", "not found: journal/2026-10-18.md"},
                       Case{"2026-10-19", "io error: stream did not contain valid UTF-8"},
                       Case{"2026-10-20", "invalid path: journal/2026-10-20.md points outside the vault"}}) {
    // Asked twice, so that anything left behind by the first refusal would change the second
    // answer.
    for (int call = 0; call < 2; ++call)
      EXPECT_EQ(message(run("add_to_daily_note", {{"date", c.date}, {"text", "x"}})), c.error) << c.date;
    EXPECT_FALSE(fs::exists(vault.notes() / "journal" / (std::string(c.date) + " 2.md"))) << c.date;
  }
  EXPECT_EQ(vault.note_text("journal/2026-10-19.md"), "\xff\xfe not text");
}

// The note is created before the text is checked, so the call fails and a regular file is there
// afterwards all the same.
TEST_F(CliTools, AddToDailyNoteWithBlankTextLeavesTheNote) {
  EXPECT_EQ(message(run("add_to_daily_note", {{"date", "2026-10-20"}, {"text", "  "}})),
            "invalid input: text is required");
  EXPECT_TRUE(fs::is_regular_file(vault.notes() / "journal" / "2026-10-20.md"));
}

TEST_F(CliTools, AddToDailyNoteRefusesAJournalLinkOutside) {
  TempDir outside;
  fs::create_directory_symlink(outside.path(), vault.notes() / "journal");
  EXPECT_EQ(run("add_to_daily_note", {{"date", "2026-10-20"}, {"text", "x"}}).error().kind(), ErrorKind::invalid_path);
  EXPECT_EQ(run("get_daily_note", {{"date", "2026-10-20"}}).error().kind(), ErrorKind::invalid_path);
  // Still empty, so neither call created a note through the link before refusing.
  EXPECT_TRUE(fs::is_empty(outside.path()));
}

TEST_F(CliTools, SetStatusRecordsTrimmedAndCut) {
  // Trimmed, this is 190 a's, 10 e's and one two-byte character. The limit of 140 applies after
  // trimming: cutting first would let the two leading spaces use up places and leave 138 a's.
  const std::string long_text = "  " + std::string(190, 'a') + std::string(10, 'e') + "\xc3\xa9  ";
  agent_log::as_agent("bot", [&] {
    EXPECT_TRUE(run("set_status", {{"text", long_text}}, Level::read));
    EXPECT_TRUE(run("set_status", {{"text", "   "}}, Level::read));
    return 0;
  });
  // Outside as_agent the call still answers ok, but it adds no event to the log read below.
  EXPECT_EQ(*run("set_status", {{"text", "unnamed"}}, Level::read), json({{"ok", true}}));
  const auto events = agent_log::read_events(vault.root());
  ASSERT_EQ(events.size(), 2u) << "only a named agent records a status";
  EXPECT_EQ(events[0].as<agent_log::Event::Status>()->text, std::string(140, 'a'));
  // A blank status isn't refused; it is recorded as an empty text.
  EXPECT_EQ(events[1].as<agent_log::Event::Status>()->text, "");
}

TEST_F(CliTools, BacklinksAndTasksLeaveOutWhatLiesOutside) {
  vault.note("near.md", "- [ ] near task\n");
  vault.note("other.md", "see [n](near.md)\n");
  link_outside();
  auto links = run("get_backlinks", {{"path", "near.md"}}, Level::read);
  ASSERT_TRUE(links) << message(links);
  ASSERT_EQ(links->size(), 1u);
  EXPECT_EQ((*links)[0]["rel"], "other.md");
  auto tasks = run("list_tasks", json::object(), Level::read);
  ASSERT_TRUE(tasks) << message(tasks);
  ASSERT_EQ(tasks->size(), 1u);
  // Lines count from 0, so a task on the first line of a note reports 0.
  EXPECT_EQ((*tasks)[0], json({{"line", 0}, {"rel", "near.md"}, {"text", "near task"}, {"title", "near"}}));
}

// append() is called without the dispatcher here, so its path check can't help and the helper must
// refuse both the link and the dots itself.
TEST_F(CliTools, HelpersRefuseWritesOutsideByThemselves) {
  TempDir outside;
  outside.write("x.md", "- [ ] t\n");
  fs::create_directory_symlink(outside.path(), vault.notes() / "out");
  EXPECT_EQ(append(vault.root(), "out/x.md", "more", std::nullopt).error().kind(), ErrorKind::invalid_path);
  EXPECT_EQ(append(vault.root(), "../x.md", "more", std::nullopt).error().kind(), ErrorKind::invalid_path);
  EXPECT_EQ(outside.read("x.md"), "- [ ] t\n");
}

TEST_F(CliTools, OpenInAppLaunchesTheDeepLink) {
  vault.note("a b.md", "x\n");
  testing::TempDir bin;
  const std::string log = (bin / "opened.txt").string();
  for (const char* opener : {"xdg-open", "open"}) {
    bin.write(opener, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> " + log + "\n");
    fs::permissions(bin / opener, fs::perms::owner_all);
  }
  // The temporary folder comes first, so the scripts are found before a real opener.
  testing::ScopedEnv path("PATH", bin.path().string() + ":/usr/bin:/bin");
  auto r = run("open_in_app", {{"path", "a b.md"}, {"line", 0}}, Level::read);
  ASSERT_TRUE(r) << message(r);
  EXPECT_EQ(*r, json({{"url", "vaskel://open?note=a+b.md&line=1"}}));
  // A line that isn't a non-negative integer is dropped from the link, and the note still opens.
  r = run("open_in_app", {{"path", "a b.md"}, {"line", -1}}, Level::read);
  EXPECT_EQ(*r, json({{"url", "vaskel://open?note=a+b.md"}}));
  r = run("open_in_app", {{"path", "a b.md"}, {"line", "3"}}, Level::read);
  EXPECT_EQ(*r, json({{"url", "vaskel://open?note=a+b.md"}}));
  // One entry for each of the three calls. Reading the log at once relies on the opener having
  // finished when call() returns.
  EXPECT_EQ(bin.read("opened.txt"),
            "vaskel://open?note=a+b.md&line=1\nvaskel://open?note=a+b.md\nvaskel://open?note=a+b.md\n");

  EXPECT_EQ(run("open_in_app", {{"path", "none.md"}}).error().kind(), ErrorKind::not_found) << "nothing is launched";
  for (const char* opener : {"xdg-open", "open"}) bin.write(opener, "#!/bin/sh\nexit 1\n");
  EXPECT_EQ(message(run("open_in_app", {{"path", "a b.md"}})), "could not open the link — is Vaskel installed?");
}

TEST_F(CliTools, CompleteTask) {
  vault.note("t.md", "# T\n- [ ] one\n");
  EXPECT_EQ(message(run("complete_task", {{"path", "t.md"}, {"line", "1"}, {"text", "one"}})),
            "invalid input: line is required");
  EXPECT_EQ(message(run("complete_task", {{"path", "t.md"}, {"line", 0}, {"text", "one"}})),
            "invalid input: task no longer exists");
  EXPECT_EQ(*run("complete_task", {{"path", "t.md"}, {"line", 1}, {"text", "one"}}, Level::write),
            json({{"completed", true}}));
  EXPECT_EQ(vault.note_text("t.md"), "# T\n- [x] one\n");
}

// The steps build on one another: the note created as N.md is renamed to M.md and then moved into
// the folder F made in between. Their order has to stay.
TEST_F(CliTools, BridgedToolsUseTheLevelAsMode) {
  vault.note("a.md", "x\n");
  // The unknown argument junk is ignored, not refused.
  EXPECT_EQ(*run("read_note", {{"path", "a.md"}, {"junk", 1}}, Level::read),
            json({{"content", "x\n"}, {"rev", revision::of("x\n")}}));
  EXPECT_EQ((*run("create_note", {{"title", "N"}, {"content", "c"}}, Level::write))["path"], "N.md");
  EXPECT_EQ((*run("create_folder", {{"name", "F"}}, Level::write))["path"], "F");
  EXPECT_EQ((*run("update_note", {{"path", "a.md"}, {"content", "y\n"}}, Level::write))["rev"], revision::of("y\n"));
  // Renaming and moving return path as an object whose next is the new location, while creating
  // returns a plain string.
  EXPECT_EQ((*run("rename_note", {{"path", "N.md"}, {"title", "M"}}))["path"]["next"], "M.md");
  EXPECT_EQ((*run("move_note", {{"path", "M.md"}, {"directory", "F"}}))["path"]["next"], "F/M.md");
  EXPECT_EQ(run("search_notes", {{"query", "y"}}, Level::read)->size(), 1u);
}

}  // namespace
}  // namespace vaskel::agents::tools
