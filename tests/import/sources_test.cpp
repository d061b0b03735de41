// Finding other applications' note collections under the home folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "import/sources.hpp"
#include "support/scoped_env.hpp"
#include "support/tempdir.hpp"

namespace fs = std::filesystem;
namespace src = vaskel::import::sources;
using json = nlohmann::ordered_json;
using vaskel::testing::ScopedEnv;
using vaskel::testing::TempDir;
using vaskel::testing::TempVault;

namespace {

// Builds a fake home folder with the vault lists of Obsidian and the graph files of Logseq, then
// checks which note folders detect offers for a given vault. The home comes from HOME, or from
// USERPROFILE when HOME is unset, so the ScopedEnv has to be set before detect runs. A Logseq
// graph is known only by a file name that holds its path with each / written as ++: /tmp/g becomes
// logseq_local_++tmp++g.transit.
std::string logseq_entry(const fs::path& graph) {
  std::string s = graph.string();
  // The search goes on from the replaced spot; as ++ holds no slash, it cannot match its own
  // output and the loop ends.
  for (std::size_t at = 0; (at = s.find('/', at)) != std::string::npos;) s.replace(at, 1, "++");
  return "logseq_local_" + s + ".transit";
}

json listed(const std::vector<src::Source>& list) {
  json out = json::array();
  for (const auto& s : list) out.push_back(s.to_json());
  return out;
}

}  // namespace

TEST(ImportSources, OffersEachFolderOnceInFamilyOrder) {
  TempDir home;
  TempDir elsewhere;
  TempVault vault;
  // The results hold resolved paths, so the expected ones must be resolved too in case the
  // temporary folder is reached through a link.
  const fs::path root = fs::canonical(elsewhere.path());
  // README.MD and sub/b.Markdown count in any letter case and depth, c.mdx does not: 2 notes.
  elsewhere.write("work/README.MD", "a");
  elsewhere.write("work/sub/b.Markdown", "b");
  elsewhere.write("work/c.mdx", "c");
  elsewhere.write("flat/x.md", "x");
  // The only Markdown below drafts is in a hidden folder or behind a link, so it has no notes to
  // offer and is left out.
  elsewhere.write("drafts/.drafts/a.md", "hidden");
  elsewhere.write("target/t.md", "t");
  fs::create_directory_symlink(root / "target", root / "drafts/link");
  elsewhere.write("graph/pages/p.md", "p");
  vault.note("inside/n.md", "n");

  // Only b2 gets through. a1 has no countable note, c3 is the vault itself, d4 lies inside it, e5
  // contains it, and f6 and g7 have no path that is a string.
  const json vaults = {{"vaults",
                        {{"b2", {{"path", (root / "work").string()}}},
                         {"a1", {{"path", (root / "drafts").string()}}},
                         {"c3", {{"path", vault.root().string()}}},
                         {"d4", {{"path", (vault.notes() / "inside").string()}}},
                         {"e5", {{"path", vault.root().parent_path().string()}}},
                         {"f6", {{"nopath", true}}},
                         {"g7", {{"path", 42}}}}}};
  home.write(".config/obsidian/obsidian.json", vaults.dump());
  home.write(".var/app/md.obsidian.Obsidian/config/obsidian/obsidian.json",
             json{{"vaults", {{"x", {{"path", (root / "flat").string()}}}}}}.dump());
  // A list that does not parse is passed over without losing those of the other two places.
  home.write("snap/obsidian/current/.config/obsidian/obsidian.json", "{not json");
  home.write(".logseq/graphs/" + logseq_entry(root / "graph"), "");
  // Already offered as an Obsidian vault, so it must not come a second time as a Logseq graph.
  home.write(".logseq/graphs/" + logseq_entry(root / "work"), "");
  home.write(".logseq/graphs/logseq_local_.transit", "");
  home.write(".logseq/graphs/logseq_local_x.json", "");
  ScopedEnv h("HOME", home.path().string());

  // Comparing the dumps also pins the order of the sources and of the keys within each.
  EXPECT_EQ(listed(src::detect(vault.root())).dump(),
            json::array({
                            {{"kind", "obsidian"}, {"name", "work"}, {"path", (root / "work").string()}, {"notes", 2}},
                            {{"kind", "obsidian"}, {"name", "flat"}, {"path", (root / "flat").string()}, {"notes", 1}},
                            {{"kind", "logseq"}, {"name", "graph"}, {"path", (root / "graph").string()}, {"notes", 1}},
                        })
                .dump());
}

TEST(ImportSources, HomeFallsBackToUserProfile) {
  TempDir home;
  TempDir elsewhere;
  TempVault vault;
  elsewhere.write("v/a.md", "a");
  home.write(".config/obsidian/obsidian.json",
             json{{"vaults", {{"k", {{"path", (elsewhere.path() / "v").string()}}}}}}.dump());
  ScopedEnv h("HOME", std::nullopt);
  {
    // With neither variable set there is no home to look in, and the answer is an empty list, not
    // an error.
    ScopedEnv u("USERPROFILE", std::nullopt);
    EXPECT_TRUE(src::detect(vault.root()).empty());
  }
  ScopedEnv u("USERPROFILE", home.path().string());
  auto list = src::detect(vault.root());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].path, fs::canonical(elsewhere.path() / "v").string());
  // obsidian_vaults gives the path as the list has it; detect, checked above, gives the resolved
  // one.
  EXPECT_EQ(src::obsidian_vaults(home.path()), std::vector<fs::path>{elsewhere.path() / "v"});
}
