// Opening a folder for the first time seeds the getting-started notes in
// the settings' language; a folder used as a vault before gets none.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/devhost_answers.hpp"
#include "support/devhost_client.hpp"
#include "support/tempdir.hpp"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using vaskel::testing::DevHost;
using vaskel::testing::ok;
using vaskel::testing::TempDir;

namespace {

// Takes the top level only, in the order the host lists it, so comparing the result checks the
// sorting too. A "rel" that is not a string would throw here.
std::vector<std::string> top_names(const json& tree) {
  std::vector<std::string> out;
  for (const auto& n : tree) out.push_back(n["rel"]);
  return out;
}

}  // namespace

TEST(DevHostGuide, AnEmptyFolderGetsTheEnglishGuides) {
  TempDir home;
  TempDir folder;
  DevHost host(folder.path(), {"HOME=" + home.path().string()});
  const auto tree = ok(host.call("load_tree"));
  // The folder comes before the notes although "Getting started" and the others are all seeded
  // together; its contents are not listed by top_names.
  EXPECT_EQ(top_names(tree), (std::vector<std::string>{"Getting started", "Playground.md", "Welcome.md"}));

  const auto notes = folder.path() / "notes";
  const auto welcome = folder.read("notes/Welcome.md");
  // Only the title and two headings are pinned, which leaves the text between them free to change.
  EXPECT_TRUE(welcome.starts_with("# Welcome to Vaskel\n"));
  EXPECT_NE(welcome.find("\n## Your first five minutes\n"), std::string::npos);
  EXPECT_NE(welcome.find("\n## The guides\n"), std::string::npos);
  EXPECT_TRUE(folder.read("notes/Playground.md").starts_with("# Playground\n"));
  // Each guide's first heading repeats its file name, so renaming one means changing both.
  for (const char* rel : {"Writing and formatting", "Links, backlinks and the graph", "Find your way around",
                          "Projects and tasks", "Working with AI agents", "Make it yours"})
    EXPECT_TRUE(
        folder.read(std::string("notes/Getting started/") + rel + ".md").starts_with(std::string("# ") + rel + "\n"))
        << rel;
  // Compared in full, since the tasks show each kind of line side by side: the four status marks,
  // a nested item, tags, priorities and a due date.
  EXPECT_EQ(folder.read("notes/Getting started/Example project/Tasks.md"),
            "# Tasks\n\nAn example project. Change a status on the board and watch this file change with it.\n\n"
            "- [x] Pick a name #planning\n- [/] Write the first draft !high\n"
            "  - Start with the problem, not the features\n- [ ] Ask two friends to read it !medium @2026-12-15\n"
            "- [ ] Make a cover image #design !low\n- [-] Print it on paper\n");
  EXPECT_TRUE(fs::is_regular_file(notes / "Getting started/Example project/.vaskel-project"));
}

TEST(DevHostGuide, ChineseWhenTheSettingsSaySo) {
  TempDir home;
  // Written before the host starts, in the home that the host is given, so the language is already
  // set when the folder is first opened.
  home.write("Library/Application Support/app.vaskel/config.json", R"({"language": "zh-CN"})");
  TempDir folder;
  DevHost host(folder.path(), {"HOME=" + home.path().string()});
  const auto tree = ok(host.call("load_tree"));
  EXPECT_EQ(top_names(tree), (std::vector<std::string>{"上手指南", "欢迎使用 Vaskel.md", "练习场.md"}));
  const auto welcome = folder.read("notes/欢迎使用 Vaskel.md");
  EXPECT_TRUE(welcome.starts_with("# 欢迎使用 Vaskel\n"));
  EXPECT_NE(welcome.find("\n## 最初五分钟\n"), std::string::npos);
  EXPECT_NE(welcome.find("\n## 指南\n"), std::string::npos);
  EXPECT_EQ(folder.read("notes/上手指南/示例项目/任务.md"),
            "# 任务\n\n一个示例项目。在看板上改一下状态，看看这个文件怎么跟着变。\n\n"
            "- [x] 起个名字 #规划\n- [/] 写出初稿 !high\n  - 先讲问题，再讲功能\n"
            "- [ ] 请两个朋友读一读 !medium @2026-12-15\n- [ ] 做一张封面图 #设计 !low\n- [-] 打印出来\n");
  EXPECT_TRUE(fs::is_regular_file(folder.path() / "notes/上手指南/示例项目/.vaskel-project"));
  // The Chinese guides take the place of the English ones and are not added to them.
  EXPECT_FALSE(fs::exists(folder.path() / "notes/Welcome.md"));
}

TEST(DevHostGuide, AFolderUsedBeforeGetsNone) {
  // Either data folder marks a vault as used, even with no notes in it. Whichever was there, a
  // ".vaskel" folder exists afterwards.
  for (const char* data : {".vaskel", ".tolvo"}) {
    TempDir home;
    TempDir folder;
    fs::create_directories(folder.path() / data);
    DevHost host(folder.path(), {"HOME=" + home.path().string()});
    EXPECT_EQ(ok(host.call("load_tree")), json::array()) << data;
    EXPECT_TRUE(fs::is_directory(folder.path() / ".vaskel")) << data;
  }
  // Nor does a second opening after the user deleted the guides.
  TempDir home;
  TempDir folder;
  {
    // The inner scope ends the first host before the notes are removed, so the two never have the
    // folder open together.
    DevHost first(folder.path(), {"HOME=" + home.path().string()});
    ok(first.call("load_tree"));
  }
  // The notes folder is put back empty while the data folder stays. Seeding therefore has to
  // depend on the earlier use: going by an empty notes folder would bring the guides back.
  fs::remove_all(folder.path() / "notes");
  fs::create_directories(folder.path() / "notes");
  DevHost second(folder.path(), {"HOME=" + home.path().string()});
  EXPECT_EQ(ok(second.call("load_tree")), json::array());
}
