// A vault that carries links to folders elsewhere (an archive or a synced
// folder can hold them): a folder of notes/ and the image store
// .vaskel/assets. Through the real dispatcher, every command that would
// write, serve or throw away a file there is refused with one message, and
// what lies outside stays as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/devhost_answers.hpp"
#include "support/devhost_client.hpp"
#include "support/tempdir.hpp"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using vaskel::testing::app_error;
using vaskel::testing::DevHost;
using vaskel::testing::err;
using vaskel::testing::ok;
using vaskel::testing::TempDir;
using vaskel::testing::TempVault;

namespace {

struct Linked {
  TempDir home;
  TempDir outside;
  TempVault v;
  std::vector<std::string> env() const {
    return {"HOME=" + home.path().string(), "XDG_DATA_HOME=" + (home / "data").string()};
  }
  // Every entry under the outside folder, with a file's bytes.
  std::map<std::string, std::string> outside_files() const {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(outside.path())) {
      const std::string rel = e.path().lexically_relative(outside.path()).string();
      out[rel] = e.is_regular_file() ? outside.read(rel) : "<folder>";
    }
    return out;
  }
};

struct Row {
  std::string command;
  json args;
  std::string refused;  // the rel the refusal names
};

bool tree_has(const json& nodes, const std::string& rel) {
  for (const auto& n : nodes)
    if (n["rel"] == rel || (n.contains("children") && tree_has(n["children"], rel))) return true;
  return false;
}

}  // namespace

TEST(DevHostLinkedOutside, AFolderLinkedOutsideIsReadAndListedButNeverWrittenThrough) {
  Linked l;
  l.outside.write("there.md", "outside text");
  l.v.note("Inside.md", "inside");
  fs::create_directory_symlink(l.outside.path(), l.v.notes() / "linked");
  const auto before = l.outside_files();
  DevHost host(l.v.root(), l.env());

  EXPECT_EQ(ok(host.call("read_note", {{"rel", "linked/there.md"}})), "outside text");
  EXPECT_TRUE(tree_has(ok(host.call("load_tree")), "linked/there.md"));
  EXPECT_EQ(ok(host.call("note_writable", {{"rel", "linked/there.md"}})), false);
  EXPECT_EQ(ok(host.call("note_writable", {{"rel", "Inside.md"}})), true);

  const std::vector<Row> rows = {
      {"save_note", {{"rel", "linked/there.md"}, {"content", "typed"}, {"base", "outside text"}}, "linked/there.md"},
      {"write_note", {{"rel", "linked/there.md"}, {"content", "typed"}}, "linked/there.md"},
      {"create_note", {{"dir", "linked"}, {"title", "New"}}, "linked"},
      {"create_folder", {{"dir", "linked"}, {"name", "Sub"}}, "linked"},
      {"create_folder", {{"dir", "linked/later"}, {"name", "Sub"}}, "linked/later"},
      {"move_entry", {{"rel", "Inside.md"}, {"dir", "linked"}}, "linked"},
      {"move_entry", {{"rel", "linked/there.md"}, {"dir", ""}}, "linked/there.md"},
      {"rename_entry", {{"rel", "linked/there.md"}, {"name", "Renamed"}}, "linked/there.md"},
      {"delete_entry", {{"rel", "linked/there.md"}}, "linked/there.md"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(err(host.call(r.command, r.args)),
              app_error("invalid_path", "invalid path: " + r.refused + " points outside the vault"))
        << r.command << " " << r.args.dump();
    EXPECT_EQ(l.outside_files(), before) << r.command << " " << r.args.dump();
  }
  EXPECT_EQ(l.v.note_text("Inside.md"), "inside");

  // The link itself is the vault's own entry: renaming it moves no file
  // outside, and its notes are read under the new name.
  EXPECT_EQ(ok(host.call("rename_entry", {{"rel", "linked"}, {"name", "Elsewhere"}}))["next"], "Elsewhere");
  EXPECT_EQ(ok(host.call("read_note", {{"rel", "Elsewhere/there.md"}})), "outside text");
  EXPECT_EQ(l.outside_files(), before);
}

TEST(DevHostLinkedOutside, AnImageStoreLinkedOutsideIsNeitherWrittenNorServedNorEmptied) {
  Linked l;
  l.outside.write("old.png", "outside image");
  TempDir source;
  source.write("in/Note.md", "![](pic.png)");
  source.write("in/pic.png", "PNG");
  fs::remove_all(l.v.root() / ".vaskel/assets");
  fs::create_directory_symlink(l.outside.path(), l.v.root() / ".vaskel/assets");
  const auto before = l.outside_files();
  DevHost host(l.v.root(), l.env());
  const json tree = ok(host.call("load_tree"));

  const std::vector<Row> rows = {
      {"save_image_asset", {{"data", "iVBORw0KGgo="}, {"extension", "png"}}, ""},
      {"import_library", {{"path", (source / "in").string()}, {"kind", "markdown"}}, ""},
      {"list_unused_assets", json::object(), ""},
      {"trash_assets", {{"names", json::array({"old.png"})}}, ""},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(err(host.call(r.command, r.args)),
              app_error("invalid_path", "invalid path: .vaskel/assets points outside the vault"))
        << r.command;
    EXPECT_EQ(l.outside_files(), before) << r.command;
  }
  // The refused import left no folder behind.
  EXPECT_EQ(ok(host.call("load_tree")), tree);
  // The asset scheme serves nothing of it, under either spelling.
  for (const fs::path& p : {l.v.root() / ".vaskel/assets/old.png", l.outside / "old.png"}) {
    host.send(json{{"asset", p.string()}}.dump());
    EXPECT_EQ(host.next_answer()["value"], 403) << p;
  }
}
