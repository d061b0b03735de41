// The import dialog's commands and the migration at activation, through the
// real dispatcher in a dev host.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/devhost_answers.hpp"
#include "support/devhost_client.hpp"
#include "support/import_fixtures.hpp"
#include "support/link_check.hpp"
#include "support/tempdir.hpp"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using vaskel::testing::DevHost;
using vaskel::testing::dialog;
using vaskel::testing::err;
using vaskel::testing::ok;
using vaskel::testing::TempDir;
using vaskel::testing::TempVault;

namespace {

// The rels of the notes that link to `rel`, as the backlinks panel lists them.
std::vector<std::string> backlinks_of(DevHost& host, const std::string& rel) {
  // Keeps the order of the answer, so callers that compare whole vectors check the order as well.
  std::vector<std::string> out;
  for (const auto& b : ok(host.call("note_backlinks", {{"rel", rel}}))) out.push_back(b["rel"].get<std::string>());
  return out;
}

// Edges have a direction: a link from `to` back to `from` does not count.
bool graph_has_edge(const json& graph, const std::string& from, const std::string& to) {
  for (const auto& e : graph["edges"])
    if (e["from"] == from && e["to"] == to) return true;
  return false;
}

}  // namespace

TEST(DevHostImport, WithoutAVault) {
  TempDir home, src;
  // The source folder exists and the kind is a known one, which leaves the absent vault as the
  // reason for the refusals below.
  src.write("in/a.md", "a");
  DevHost host(std::nullopt, {"HOME=" + home.path().string()});
  const json no_vault{{"kind", "no_vault"}, {"message", "no vault is open"}};
  EXPECT_EQ(err(host.call("import_sources")), no_vault);
  EXPECT_EQ(err(host.call("import_library", {{"path", (src / "in").string()}, {"kind", "markdown"}})), no_vault);
  // Picking a folder needs no vault.
  host.send(dialog((src / "in").string()));
  EXPECT_EQ(ok(host.call("choose_import_folder")), (src / "in").string());
}

TEST(DevHostImport, SourcesPickerAndImport) {
  TempDir home, src;
  TempVault vault;
  vaskel::testing::write_obsidian_vault(src, "Obsidian Vault");
  vaskel::testing::write_logseq_graph(src, "graph");
  // Canonical paths, because the answers are compared as text: a temporary folder reached through
  // a symbolic link could otherwise be spelled in two ways.
  const fs::path obsidian = fs::canonical(src / "Obsidian Vault"), graph = fs::canonical(src / "graph");
  // Builds {"vaults":{"id1":{"path":...}}}, the list through which the Obsidian source is found.
  // The host starts after both source lists are written.
  home.write(".config/obsidian/obsidian.json", json{{"vaults", {{"id1", {{"path", obsidian.string()}}}}}}.dump());
  std::string entry = graph.string();
  // Turns each slash into "++", so /tmp/graph becomes ++tmp++graph. The search resumes at the
  // replacement, which holds no slash, so the loop ends.
  for (std::size_t at = 0; (at = entry.find('/', at)) != std::string::npos;) entry.replace(at, 1, "++");
  // The file is empty: the graph's path is carried by the file name alone.
  home.write(".logseq/graphs/logseq_local_" + entry + ".transit", "");
  DevHost host(vault.root(), {"HOME=" + home.path().string()});

  // The dumps are compared, so the order of the sources and of their keys counts too.
  EXPECT_EQ(ok(host.call("import_sources")).dump(),
            json::array({{{"kind", "obsidian"}, {"name", "Obsidian Vault"}, {"path", obsidian.string()}, {"notes", 5}},
                         {{"kind", "logseq"}, {"name", "graph"}, {"path", graph.string()}, {"notes", 5}}})
                .dump());

  // Each dialog answer is sent before the call that uses it up. The first is a cancelled dialog,
  // which gives null and no error.
  host.send(dialog(nullptr));
  EXPECT_EQ(ok(host.call("choose_import_folder")), nullptr);
  host.send(dialog(obsidian.string()));
  const auto picked = ok(host.call("choose_import_folder"));

  // Passes on exactly what the picker answered, as the dialog would. The report's four notes are a
  // different count from the five of the source list.
  auto report = ok(host.call("import_library", {{"path", picked}, {"kind", "obsidian"}}));
  EXPECT_EQ(report.dump(), R"({"folder":"Obsidian Vault","notes":4,"images":2,"files":1,"unresolved":3})");
  report = ok(host.call("import_library", {{"path", graph.string()}, {"kind", "logseq"}}));
  EXPECT_EQ(report.dump(), R"({"folder":"graph","notes":4,"images":1,"files":0,"unresolved":1})");
  for (auto folder : {"Obsidian Vault", "graph"}) {
    const auto check = vaskel::testing::check_links(vault.root(), folder);
    // front() is evaluated only when the check fails, when the list has an entry; on success the
    // message is not built.
    EXPECT_TRUE(check.dangling.empty()) << check.dangling.front();
    // Without these two lower bounds a folder in which nothing was found would pass as having no
    // dangling links.
    EXPECT_GT(check.notes, 0u);
    EXPECT_GT(check.images, 0u);
  }
  // Images from both imports share the one store of the vault, outside the imported folders.
  EXPECT_TRUE(fs::is_regular_file(vault / ".vaskel/assets/diagram.png"));
  EXPECT_TRUE(fs::is_regular_file(vault / ".vaskel/assets/photo-1.jpg"));
  EXPECT_TRUE(fs::is_regular_file(vault / ".vaskel/assets/pic_1.png"));
  // The new notes are in the tree the front end loads.
  bool listed = false;
  // Looks at the top level only, where an import places its folder.
  for (const auto& node : ok(host.call("load_tree")))
    if (node["rel"] == "Obsidian Vault") listed = true;
  EXPECT_TRUE(listed);

  // The same graph folder read as another kind: the new folder is named after the app here, not
  // after the source folder.
  auto ia = ok(host.call("import_library", {{"path", graph.string()}, {"kind", "iaWriter"}}));
  EXPECT_EQ(ia["folder"], "iA Writer");

  // A source inside the vault is refused by the command itself, so the error is an object with
  // kind and message.
  const auto overlap = err(host.call("import_library", {{"path", (vault / "notes").string()}, {"kind", "markdown"}}));
  EXPECT_EQ(overlap,
            (json{{"kind", "invalid_input"},
                  {"message", "invalid input: choose a folder outside this vault, and not one that holds it"}}));
  // An unknown kind fails earlier, while the arguments are read, and so gives a plain string. Just
  // the telling part of the text is compared.
  const auto bad_kind = err(host.call("import_library", {{"path", graph.string()}, {"kind", "evernote"}}));
  ASSERT_TRUE(bad_kind.is_string());
  EXPECT_NE(bad_kind.get<std::string>().find("unknown variant `evernote`"), std::string::npos) << bad_kind;
  EXPECT_TRUE(err(host.call("import_library", {{"kind", "markdown"}})).is_string());
}

TEST(DevHostImport, MigrationAtActivationAddsItsNoteOnce) {
  TempDir home;
  TempVault vault;
  vault.write(".vaskel/todos.json", R"([{"text":"Buy milk","tags":["home"]}])");
  vault.write(".vaskel/bookmarks.json", R"([{"url":"https://x.org","title":"X"}])");
  // Each pass starts a new host on the same vault and ends it with the loop body, so the second
  // pass is a second activation.
  for (int run = 0; run < 2; ++run) {
    DevHost host(vault.root(), {"HOME=" + home.path().string()});
    std::vector<std::string> rels;
    for (const auto& node : ok(host.call("load_tree"))) rels.push_back(node["rel"].get<std::string>());
    EXPECT_EQ(rels, (std::vector<std::string>{"Bookmarks.md", "Todos.md"})) << "run " << run;
  }
  // Read after both runs, so an item added again by the second activation would show here. The tag
  // "home" becomes #home behind the open task.
  EXPECT_EQ(vault.note_text("Todos.md"), "# Todos\n\n- [ ] Buy milk #home\n");
  EXPECT_EQ(vault.note_text("Bookmarks.md"), "# Bookmarks\n\n- [X](https://x.org)\n");
  // The old file is kept under a new name.
  EXPECT_TRUE(fs::exists(vault / ".vaskel/todos.json.archived"));
}

// The link forms of real vaults, imported from each layout through the
// dialog's command: every converted link is one the app reads back (the
// backlinks panel, the graph), every embed an image in the store, and the
// report counts the four links whose targets are absent.
TEST(DevHostImport, LinkFormsOfOtherAppsAreReadBackByTheApp) {
  // std::string rather than a bare literal, so that the comparison below compares text and not
  // pointers.
  for (const std::string kind : {"obsidian", "logseq"}) {
    const bool logseq = kind == "logseq";
    TempDir home, src;
    TempVault vault;
    // Writes the same link forms in the layout of the chosen app; the flag picks which.
    vaskel::testing::write_link_forms(src, "Docs", logseq);
    DevHost host(vault.root(), {"HOME=" + home.path().string()});
    const auto report = ok(host.call("import_library", {{"path", (src / "Docs").string()}, {"kind", kind}}));
    EXPECT_EQ(report["unresolved"], 4) << kind;
    EXPECT_EQ(report["images"], 4) << kind;

    EXPECT_EQ(backlinks_of(host, "Docs/B.md"), std::vector<std::string>{"Docs/Links.md"}) << kind;
    std::vector<std::string> cleaned{"Docs/Links.md"};
    // The Logseq layout has a journal note that also links to this title, and the answer lists it
    // first.
    if (logseq) cleaned.insert(cleaned.begin(), "Docs/journals/2024-02-01.md");
    EXPECT_EQ(backlinks_of(host, "Docs/New to X.md"), cleaned) << kind;
    // The graph is asked as well as the backlinks, since the two are separate commands and both
    // must read the converted links.
    const auto graph = ok(host.call("link_graph"));
    EXPECT_TRUE(graph_has_edge(graph, "Docs/Links.md", "Docs/B.md")) << kind;
    EXPECT_TRUE(graph_has_edge(graph, "Docs/Links.md", "Docs/New to X.md")) << kind;

    // These four names are the four images of the report. Each must be in the store and be
    // referred to from the note: a copied file without a rewritten embed would fail.
    for (auto image : {"icon.svg", "photo.jpg", "shot.png", "my-photo.png"}) {
      EXPECT_TRUE(fs::is_regular_file(vault / ".vaskel/assets" / image)) << image;
      EXPECT_NE(vault.note_text("Docs/Links.md").find(std::string(".vaskel/assets/") + image), std::string::npos)
          << kind << " " << image;
    }
    // The one link left that reads as a Markdown link leads nowhere, as it
    // did in the source.
    const auto check = vaskel::testing::check_links(vault.root(), "Docs");
    // One entry, though the report counts four unresolved links: the equality also shows that no
    // converted link leads nowhere.
    EXPECT_EQ(check.dangling, std::vector<std::string>{"Docs/Links.md: [[Nowhere else]]"});
  }
}
