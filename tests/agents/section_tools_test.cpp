/*
 * Runs the outline, read and edit tools for heading sections through tools::call and checks both
 * the answers and the note on disk. The outline and the read give line numbers and a rev computed
 * from the note's text; an edit can pass that rev back as expectedRev and is refused with a
 * conflict if the note has changed since. A successful edit returns the new rev, so edits can
 * follow one another without another read.
 */
#include "agents/section_tools.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "agents/tools.hpp"
#include "support/scoped_env.hpp"
#include "text/revision.hpp"
#include "vault/history.hpp"

namespace vaskel::agents::section_tools {
namespace {

using nlohmann::json;
using testing::ScopedHome;
using testing::TempVault;

// Lines count from 0: Plan 0, the first Tasks 2, Sub 4, Notes 6, the second Tasks 8. The repeated
// title is there for the ambiguous lookup.
constexpr std::string_view kNote =
    "# Plan\n"
    "intro\n"
    "## Tasks\n"
    "- a\n"
    "### Sub\n"
    "deep\n"
    "## Notes\n"
    "n\n"
    "## Tasks\n"
    "again\n";

class CliSectionTools : public ::testing::Test {
 protected:
  ScopedHome home;
  TempVault vault;
  void SetUp() override { vault.note("p.md", kNote); }

  Result<json> run(std::string_view name, json args) {
    // Fills in the usual note only when path is absent, so a test can still pass a blank one.
    if (!args.contains("path")) args["path"] = "p.md";
    return tools::call(vault.root(), Level::write, name, args);
  }
  static std::string message(const Result<json>& r) { return r ? "(ok) " + r->dump() : r.error().message(); }
};

TEST_F(CliSectionTools, OnlyItsOwnNames) {
  for (const char* name : {"get_outlines", "Get_outline", "read_note", ""})
    EXPECT_TRUE(std::ranges::none_of(definitions(), [&](const tools::Tool& t) { return t.name == name; })) << name;
}

TEST_F(CliSectionTools, Outline) {
  const auto r = run("get_outline", json::object());
  ASSERT_TRUE(r) << message(r);
  EXPECT_EQ((*r)["path"], "p.md");
  EXPECT_EQ((*r)["rev"], revision::of(kNote));
  ASSERT_EQ((*r)["headings"].size(), 5u);
  EXPECT_EQ((*r)["headings"][1], json({{"level", 2}, {"line", 2}, {"lines", 4}, {"title", "Tasks"}}));

  vault.note("plain.md", "no headings\n");
  // A note without headings is a valid, empty outline.
  EXPECT_EQ(*run("get_outline", {{"path", "plain.md"}}),
            json({{"headings", json::array()}, {"path", "plain.md"}, {"rev", revision::of("no headings\n")}}));
  EXPECT_EQ(message(run("get_outline", {{"path", "  "}})), "invalid input: path is required");
  EXPECT_EQ(run("get_outline", {{"path", "none.md"}}).error().kind(), ErrorKind::not_found);
}

TEST_F(CliSectionTools, ReadSectionLookups) {
  struct Case {
    json args;
    std::string want;  // the content, or the error's display text
  };
  const Case cases[] = {
      {{{"heading", "Notes"}}, "## Notes\nn"},
      {{{"heading", "## notes"}}, "## Notes\nn"},
      {{{"heading", " NOTES "}}, "## Notes\nn"},
      {{{"line", 2}}, "## Tasks\n- a\n### Sub\ndeep"},
      {{{"line", 8}, {"heading", "Notes"}}, "## Tasks\nagain"},
      {{{"heading", "Tasks"}}, "invalid input: more than one heading \"Tasks\" (lines 2, 8); pass line to pick one"},
      {{{"heading", " Missing "}}, "not found: no heading \"Missing\"; call get_outline for the headings"},
      {{{"line", 3}}, "not found: no heading at line 3; call get_outline for the headings"},
      {{{"line", 3.0}}, "invalid input: heading or line is required"},
      {{{"line", -1}}, "invalid input: heading or line is required"},
      {{{"line", "3"}, {"heading", " "}}, "invalid input: heading or line is required"},
  };
  for (const auto& c : cases) {
    const auto r = run("read_section", c.args);
    EXPECT_EQ(r ? (*r)["content"].get<std::string>() : r.error().message(), c.want) << c.args.dump();
  }
  const auto r = run("read_section", {{"heading", "Sub"}});
  // Sub is level 3 and ends at Notes, because a heading of a higher rank closes it too.
  EXPECT_EQ(
      *r,
      json({{"content", "### Sub\ndeep"}, {"level", 3}, {"line", 4}, {"path", "p.md"}, {"rev", revision::of(kNote)}}));
}

TEST_F(CliSectionTools, EditSectionWritesWithCheckpoint) {
  // Without a mode the body is replaced and the heading line stays.
  const auto r =
      run("edit_section", {{"heading", "Notes"}, {"content", "new body"}, {"expectedRev", revision::of(kNote)}});
  ASSERT_TRUE(r) << message(r);
  const std::string after = vault.note_text("p.md");
  // The new body is set off by blank lines that the original did not have.
  EXPECT_NE(after.find("## Notes\n\nnew body\n\n## Tasks"), std::string::npos) << after;
  EXPECT_EQ(*r, json({{"line", 6}, {"path", "p.md"}, {"rev", revision::of(after)}}));
  EXPECT_EQ((*run("get_outline", json::object()))["rev"], (*r)["rev"]);
  // One write leaves one snapshot in the history.
  EXPECT_EQ(history::list_snapshots(vault.root(), "p.md").size(), 1u);
}

TEST_F(CliSectionTools, EditSectionRefusals) {
  EXPECT_EQ(
      run("edit_section", {{"heading", "Unknown"}, {"content", "x"}, {"expectedRev", "000000000000"}}).error().kind(),
      ErrorKind::conflict)
      << "a stale rev comes before the heading lookup";
  // Mode names match with their case, as the status and priority names do.
  EXPECT_EQ(message(run("edit_section", {{"heading", "Notes"}, {"content", "x"}, {"mode", "Replace"}})),
            "invalid input: mode must be replace, append or prepend");
  EXPECT_EQ(vault.note_text("p.md"), kNote);
}

TEST_F(CliSectionTools, EditSectionModesAndRevForms) {
  // An empty, blank or non-string expectedRev means no check, so the edit goes through. The note
  // is reset on each round, or the appended text would pile up.
  for (const json& rev : {json(""), json("  "), json(12)}) {
    vault.note("p.md", kNote);
    const auto r =
        run("edit_section", {{"heading", "Notes"}, {"content", "m"}, {"mode", "append"}, {"expectedRev", rev}});
    ASSERT_TRUE(r) << message(r) << rev.dump();
    EXPECT_NE(vault.note_text("p.md").find("## Notes\nn\n\nm\n"), std::string::npos) << vault.note_text("p.md");
  }
  vault.note("p.md", kNote);
  // The rev is trimmed before it is compared. Prepended text goes right under the heading, with a
  // blank line between it and the old body.
  ASSERT_TRUE(
      run("edit_section",
          {{"line", 6}, {"content", "first"}, {"mode", "prepend"}, {"expectedRev", " " + revision::of(kNote) + " "}}));
  EXPECT_NE(vault.note_text("p.md").find("## Notes\nfirst\n\nn\n"), std::string::npos) << vault.note_text("p.md");
  vault.note("p.md", kNote);
  ASSERT_TRUE(run("edit_section", {{"heading", "Notes"}}));
  EXPECT_NE(vault.note_text("p.md").find("## Notes\n\n## Tasks"), std::string::npos)
      << "no content empties the body in replace mode: " << vault.note_text("p.md");
}

TEST_F(CliSectionTools, DryRunAndNoChange) {
  auto r = run("edit_section", {{"heading", "Notes"}, {"content", "x"}, {"dryRun", true}});
  ASSERT_TRUE(r) << message(r);
  EXPECT_EQ((*r)["dryRun"], true);
  // The rev is that of the unchanged note, so it can still serve for the real edit.
  EXPECT_EQ((*r)["rev"], revision::of(kNote));
  EXPECT_NE((*r)["diff"].get<std::string>().find("+x"), std::string::npos);
  EXPECT_EQ(vault.note_text("p.md"), kNote);

  // Already has the blank lines an edit would put in. Replacing n with n in kNote would add them
  // and so change the text.
  const std::string settled = "# A\n\n## Notes\n\nn\n\n## End\n";
  vault.note("s.md", settled);
  r = run("edit_section", {{"path", "s.md"}, {"heading", "Notes"}, {"content", "n"}, {"dryRun", true}});
  EXPECT_EQ((*r)["diff"], "") << "an edit that changes nothing has an empty diff";

  r = run("edit_section", {{"path", "s.md"}, {"heading", "Notes"}, {"content", "n"}});
  ASSERT_TRUE(r) << message(r);
  // The edit succeeds with the old rev, as the text is the same.
  EXPECT_EQ((*r)["rev"], revision::of(settled));
  EXPECT_EQ(vault.note_text("s.md"), settled);
  EXPECT_TRUE(history::list_snapshots(vault.root(), "s.md").empty()) << "nothing written, nothing kept";

  // dryRun must be a JSON boolean. Given as a string, the edit is carried out and the note
  // changes.
  r = run("edit_section", {{"heading", "Notes"}, {"content", "y"}, {"dryRun", "true"}});
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->contains("dryRun")) << "the string true is not a dry run";
  EXPECT_NE(vault.note_text("p.md"), kNote);
}

}  // namespace
}  // namespace vaskel::agents::section_tools
