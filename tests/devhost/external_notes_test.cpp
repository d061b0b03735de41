// Markdown files outside the vault through the real dispatcher in a dev
// host: the allow-list gate, reading and writing, renaming, deleting,
// pasted images beside the note, following links and the file picker.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/devhost_answers.hpp"
#include "support/devhost_client.hpp"
#include "support/tempdir.hpp"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using vaskel::testing::app_error;
using vaskel::testing::DevHost;
using vaskel::testing::dialog;
using vaskel::testing::err;
using vaskel::testing::ok;
using vaskel::testing::TempDir;

namespace {

// The path comes first because ordered_json compares objects with their key order, so an expected
// note has to list its keys as the host does.
json note(const fs::path& p, std::string_view title) { return {{"path", p.string()}, {"title", title}}; }
const json kNotAuthorized = app_error("invalid_path", "invalid path: external file has not been authorized");
const json kNotMarkdown = app_error("invalid_input", "invalid input: only .md and .markdown files can be opened");

// A host with no vault open and a home of its own. The folders are declared before the host since
// its environment is built from `home`; destruction runs the other way, so the host goes before
// the folders it works in.
struct Env {
  TempDir home;
  TempDir docs;
  DevHost host{std::nullopt, {"HOME=" + home.path().string(), "XDG_DATA_HOME=" + (home / "data").string()}};
  // Only the folder is made canonical, so this also works for files that do not exist, where
  // fs::canonical would throw. The host answers with resolved paths, and expected values are built
  // from here; `docs / rel` is the spelling as the temporary folder gives it.
  fs::path path(std::string_view rel) const { return fs::canonical(docs.path()) / rel; }
  // Authorizing leaves failures out instead of reporting them, so a file that was refused shows
  // only as a shorter list in the returned value.
  json allow(std::string_view rel) {
    return ok(host.call("authorize_external_notes", {{"paths", json::array({path(rel).string()})}}));
  }
};

}  // namespace

TEST(DevHostExternalNotes, AuthorizeReadAndWrite) {
  Env e;
  // Each name probes one rule: two dots, capitals, the long extension, a wrong extension, and a
  // name that is nothing but a dot and "md".
  e.docs.write("Plan.draft.md", "# Plan\n");
  e.docs.write("NOTES.MD", "caps");
  e.docs.write("x.Markdown", "long");
  e.docs.write("notes.txt", "text");
  e.docs.write(".md", "dot");
  fs::create_directories(e.docs / "folder.md");
  fs::create_directory_symlink(e.docs.path(), e.home / "link");

  // Failures are left out, the order is kept, links resolve to the file.
  const json got =
      ok(e.host.call("authorize_external_notes",
                     {{"paths", json::array({(e.home / "link/Plan.draft.md").string(), (e.docs / "gone.md").string(),
                                             (e.docs / "notes.txt").string(), (e.docs / "NOTES.MD").string()})}}));
  // Four paths went in and two come back. Only the last extension leaves the title, so
  // "Plan.draft.md" gives "Plan.draft", and the path through the link comes back as the real one.
  EXPECT_EQ(got, json::array({note(e.path("Plan.draft.md"), "Plan.draft"), note(e.path("NOTES.MD"), "NOTES")}));
  // The extension passes in mixed case, so what stops this file is that nobody authorized it.
  EXPECT_EQ(err(e.host.call("read_external_note", {{"path", (e.docs / "x.Markdown").string()}})), kNotAuthorized);
  // This file is not on the allow-list either, yet the answer names the extension: that check
  // comes before the gate.
  EXPECT_EQ(err(e.host.call("read_external_note", {{"path", (e.docs / "notes.txt").string()}})), kNotMarkdown);
  EXPECT_EQ(err(e.host.call("read_external_note", {{"path", (e.docs / ".md").string()}})), kNotMarkdown);
  // A folder passes the extension check by its name and is refused for not being a file. The
  // message holds the resolved path, while a missing file, which cannot be resolved, is named as
  // it was sent.
  EXPECT_EQ(err(e.host.call("read_external_note", {{"path", (e.docs / "folder.md").string()}})),
            app_error("invalid_path", "invalid path: " + e.path("folder.md").string()));
  EXPECT_EQ(err(e.host.call("read_external_note", {{"path", (e.docs / "gone.md").string()}})),
            app_error("not_found", "not found: " + (e.docs / "gone.md").string()));

  // Either spelling of an allowed file passes the gate.
  EXPECT_EQ(ok(e.host.call("read_external_note", {{"path", (e.docs / "Plan.draft.md").string()}})), "# Plan\n");
  EXPECT_EQ(ok(e.host.call("write_external_note",
                           {{"path", (e.home / "link/Plan.draft.md").string()}, {"content", "new"}})),
            nullptr);
  EXPECT_EQ(e.docs.read("Plan.draft.md"), "new");
  // These bytes are not valid UTF-8. Authorizing does not look at the content, so the failure
  // appears only on reading, as an "io" error and not as a refusal by the gate.
  e.docs.write("bad.md", "\xff\xfe");
  e.allow("bad.md");
  EXPECT_EQ(err(e.host.call("read_external_note", {{"path", e.path("bad.md").string()}}))["kind"], "io");
}

TEST(DevHostExternalNotes, RenameKeepsTheExtensionAndFindsAFreeName) {
  Env e;
  struct Case {
    std::string from, name, to;
    std::vector<std::string> others;
  };
  // The new name is a stem and the old extension is added as it was, so "Typed.md" becomes
  // "Typed.md.md". Numbers start at 2, and the note's own old name counts as taken: for "a 2.md"
  // renamed to "a", "a.md" and "a 2.md" both exist, which leaves "a 3.md". Renaming to the name it
  // already has changes nothing.
  for (const Case& c : std::vector<Case>{
           {"Idea.MD", "Plan", "Plan.MD", {}},
           {"Idea.MD", "Plan", "Plan 2.MD", {"Plan.MD"}},
           {"a 2.md", "a", "a 3.md", {"a.md"}},
           {"same.md", "same", "same.md", {}},
           {"odd.md", "a/b:c", "a b c.md", {}},
           {"blank.md", "  ", "Untitled.md", {}},
           {"typed.md", "Typed.md", "Typed.md.md", {}},
       }) {
    // Each case gets a fresh folder, so files left by one cannot take a name in the next; the one
    // host and its allow-list serve them all.
    TempDir d;
    d.write(c.from, "text of " + c.from);
    for (const auto& o : c.others) d.write(o, "other");
    const fs::path from = fs::canonical(d / c.from);
    ASSERT_EQ(ok(e.host.call("authorize_external_notes", {{"paths", json::array({from.string()})}})).size(), 1u);
    const fs::path to = fs::canonical(d.path()) / c.to;
    EXPECT_EQ(ok(e.host.call("rename_external_note", {{"path", from.string()}, {"name", c.name}})),
              note(to, fs::path(c.to).stem().string()))
        << c.from << " -> " << c.name;
    EXPECT_EQ(d.read(c.to), "text of " + c.from);
    for (const auto& o : c.others) EXPECT_EQ(d.read(o), "other");
    // No second authorization is needed: the rename carries the permission over to the new path.
    EXPECT_EQ(ok(e.host.call("read_external_note", {{"path", to.string()}})), "text of " + c.from);
    // When the name did not change, writing the old path would overwrite the note itself.
    // Otherwise a file has to exist there again, or the answer would be "not found" and say
    // nothing about the allow-list.
    if (to != from) {
      d.write(c.from, "a new file under the old name");
      EXPECT_EQ(err(e.host.call("read_external_note", {{"path", from.string()}})), kNotAuthorized);
    }
  }
}

TEST(DevHostExternalNotes, DeleteGoesToTheTrashAndLeavesTheAllowList) {
  Env e;
  e.docs.write("old.md", "x");
  e.allow("old.md");
  EXPECT_EQ(ok(e.host.call("delete_external_note", {{"path", e.path("old.md").string()}})), nullptr);
  EXPECT_FALSE(fs::exists(e.docs / "old.md"));
  // Existence is checked before the allow-list, so the missing file hides whether the entry is
  // gone; writing it again below brings that out.
  EXPECT_EQ(err(e.host.call("read_external_note", {{"path", e.path("old.md").string()}})),
            app_error("not_found", "not found: " + e.path("old.md").string()));
  e.docs.write("old.md", "again");
  EXPECT_EQ(err(e.host.call("read_external_note", {{"path", e.path("old.md").string()}})), kNotAuthorized);
  // Deleting passes the same gate as reading, and a refused delete must leave the new file where
  // it is.
  EXPECT_EQ(err(e.host.call("delete_external_note", {{"path", e.path("old.md").string()}})), kNotAuthorized);
  EXPECT_TRUE(fs::exists(e.docs / "old.md"));
}

TEST(DevHostExternalNotes, PastedImagesGoBesideTheNote) {
  Env e;
  e.docs.write("sub/a.md", "x");
  // The data and the extension are good here, so the refusal can only come from the note not being
  // authorized yet.
  EXPECT_EQ(err(e.host.call("save_external_image",
                            {{"path", e.path("sub/a.md").string()}, {"data", "aGk="}, {"extension", "png"}})),
            kNotAuthorized);
  e.allow("sub/a.md");
  // A data URL is accepted as well as bare base64, and the extension in capitals. The file must
  // hold just the decoded bytes, without the URL's prefix.
  const json stored = ok(e.host.call("save_external_image", {{"path", e.path("sub/a.md").string()},
                                                             {"data", "data:image/png;base64,aGk="},
                                                             {"extension", "PNG"}}));
  ASSERT_TRUE(stored.is_string());
  EXPECT_EQ(fs::path(stored.get<std::string>()).parent_path(), e.path("sub/assets"));
  // The host picks the file name, so it is taken from the answer.
  EXPECT_EQ(e.docs.read("sub/assets/" + fs::path(stored.get<std::string>()).filename().string()), "hi");
  EXPECT_EQ(err(e.host.call("save_external_image",
                            {{"path", e.path("sub/a.md").string()}, {"data", "aGk="}, {"extension", "exe"}})),
            app_error("invalid_input", "invalid input: unsupported image type: exe"));
}

TEST(DevHostExternalNotes, FollowingLinks) {
  Env e;
  e.docs.write("dir/from.md", "x");
  e.docs.write("dir/Other Note.md", "o");
  e.docs.write("up.md", "u");
  e.docs.write("dir/image.png", "png");
  // Only the linking note is authorized; the other notes become readable by being followed to.
  e.allow("dir/from.md");
  auto follow = [&](std::string href) {
    return e.host.call("open_external_link", {{"path", e.path("dir/from.md").string()}, {"href", href}});
  };
  // Null means there is no note to open and is not an error. The web address ends in ".md" and
  // still counts as foreign because of its scheme.
  for (std::string href :
       {"#intro", "", "   ", "https://example.com/a.md", "mailto:me@example.com", "vaskel://open?note=a"})
    EXPECT_EQ(ok(follow(href)), nullptr) << href;
  const json other = note(e.path("dir/Other Note.md"), "Other Note");
  // Escaped and plain spaces lead to the same file, and a query or a fragment is dropped before
  // the file is looked up.
  EXPECT_EQ(ok(follow("Other%20Note.md")), other);
  EXPECT_EQ(ok(follow("Other Note.md")), other);
  EXPECT_EQ(ok(follow("./Other%20Note.md?x=1")), other);
  EXPECT_EQ(ok(follow("../up.md#part")), note(e.path("up.md"), "up"));
  EXPECT_EQ(ok(follow("file://" + e.path("up.md").string())), note(e.path("up.md"), "up"));
  EXPECT_EQ(ok(follow(e.path("up.md").string())), note(e.path("up.md"), "up"));
  // The note reached is on the allow-list now.
  EXPECT_EQ(ok(e.host.call("read_external_note", {{"path", e.path("up.md").string()}})), "u");
  EXPECT_EQ(err(follow("image.png")), kNotMarkdown);
  EXPECT_EQ(err(follow("gone.md")), app_error("not_found", "not found: " + e.path("dir/gone.md").string()));
  EXPECT_EQ(err(follow("file://server/share/a.md"))["kind"], "invalid_path");
  // An escaped slash is refused, not decoded into a separator that would turn the name into
  // "a/b.md".
  EXPECT_EQ(err(follow("a%2Fb.md"))["kind"], "invalid_path");
  // A link that does not parse is refused in the URL parser's words; one
  // that parses and leads elsewhere is simply none of ours.
  for (std::string href : {"https://example.com:8080/a.md", "http://[::1]/x.md", "https://ex\u00e4mple.com/"})
    EXPECT_EQ(ok(follow(href)), nullptr) << href;
  // Each link is paired with the reason expected after "invalid path: ". The port is above 65535
  // and the last IPv4 part above 255; the last link has no scheme, but its leading "//" still
  // starts a host.
  const std::pair<std::string, std::string> broken[] = {
      {"http://", "empty host"},
      {"https://exa mple.com/a.md", "invalid domain character"},
      {"http://example.com:99999/a.md", "invalid port number"},
      {"http://[::1/a.md", "invalid IPv6 address"},
      {"http://1.2.3.256/a.md", "invalid IPv4 address"},
      {"file://exa mple/a.md", "invalid domain character"},
      {"//exa mple/a.md", "invalid domain character"},
  };
  for (const auto& [href, why] : broken)
    EXPECT_EQ(err(follow(href)), app_error("invalid_path", "invalid path: " + why)) << href;
  // "#a" alone would give null, so the error shows that the linking note is checked before the
  // link is looked at.
  EXPECT_EQ(err(e.host.call("open_external_link", {{"path", e.path("up.md").string() + "x"}, {"href", "#a"}}))["kind"],
            "not_found");
}

TEST(DevHostExternalNotes, ChoosingFilesAuthorizesEachPickInOrder) {
  Env e;
  e.docs.write("one.md", "1");
  e.docs.write("two.txt", "2");
  e.docs.write("three.markdown", "3");
  // The dialog's answer is sent ahead of the command that asks for it. Null stands for no choice
  // and gives an empty list, not an error.
  e.host.send(dialog(nullptr));
  EXPECT_EQ(ok(e.host.call("choose_external_notes")), json::array());
  e.host.send(dialog(json::array({e.path("three.markdown").string(), e.path("one.md").string()})));
  EXPECT_EQ(ok(e.host.call("choose_external_notes")),
            json::array({note(e.path("three.markdown"), "three"), note(e.path("one.md"), "one")}));
  // The first refused pick ends it; the picks before it stay allowed.
  e.docs.write("four.md", "4");
  e.host.send(dialog(json::array({e.path("four.md").string(), e.path("two.txt").string()})));
  // Unlike authorize_external_notes, which skips what it cannot take, this command fails as a
  // whole.
  EXPECT_EQ(err(e.host.call("choose_external_notes")), kNotMarkdown);
  EXPECT_EQ(ok(e.host.call("read_external_note", {{"path", e.path("four.md").string()}})), "4");
}
