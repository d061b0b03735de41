// Import of a notes folder: names, links, images, other files and refusals.
#include <gtest/gtest.h>

#include <filesystem>

#include "import/import.hpp"
#include "support/import_fixtures.hpp"
#include "support/link_check.hpp"
#include "support/tempdir.hpp"

namespace fs = std::filesystem;
namespace im = vaskel::import;
using vaskel::ErrorKind;
using vaskel::testing::TempDir;
using vaskel::testing::TempVault;

namespace {

// The files below a folder; with `folders`, the folders too.
std::vector<std::string> tree(const fs::path& dir, bool folders = false) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (folders || !e.is_directory()) out.push_back(e.path().lexically_relative(dir).generic_string());
  // Directory order is unspecified. The sort compares bytes, which puts "X.md" before "x 2.md",
  // and the expected lists must be written in that order.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

TEST(Import, ObsidianVaultComesInWithEveryConvertedLinkResolving) {
  TempVault vault;
  TempDir src;
  vaskel::testing::write_obsidian_vault(src, "Obsidian Vault");
  // Written before the import so that the source's own diagram.png finds its name taken and
  // becomes diagram-2.png.
  vault.write(".vaskel/assets/diagram.png", "pasted earlier");
  fs::create_directories(src / "outside");
  src.write("outside/hidden.md", "[[Home]]");
  // The linked folder must not be followed: hidden.md is absent from the tree below and from the
  // count of 4 notes.
  fs::create_directory_symlink(src / "outside", src / "Obsidian Vault/linked");

  auto r = im::import(vault.root(), src / "Obsidian Vault", im::SourceKind::obsidian);
  ASSERT_TRUE(r) << r.error().message();
  // The three unresolved are "Missing note" and "lost.png" in Home.md and "Plan.MD" in the
  // journal. The embed of slides.pdf names a file that is not an image and adds nothing.
  EXPECT_EQ(r->to_json().dump(), R"({"folder":"Obsidian Vault","notes":4,"images":2,"files":1,"unresolved":3})");

  EXPECT_EQ(tree(vault.notes() / "Obsidian Vault"),
            (std::vector<std::string>{"Home.md", "Journal/2024-01-15.md", "Projects/Plan.md", "What.md",
                                      "attachments/slides.pdf"}));
  // The image pasted before keeps its name and bytes; the import's take the next ones.
  EXPECT_EQ(vault.read(".vaskel/assets/diagram.png"), "pasted earlier");
  EXPECT_EQ(vault.read(".vaskel/assets/diagram-2.png"), "PNG-A");
  EXPECT_EQ(vault.read(".vaskel/assets/photo-1.jpg"), "JPG-B");
  EXPECT_EQ(vault.read("notes/Obsidian Vault/attachments/slides.pdf"), "%PDF");

  // Note destinations start at the notes folder, not at the note that holds the link, so
  // Projects/Plan.md also reaches Home through "Obsidian%20Vault/Home.md". Image destinations
  // start at the vault's root.
  EXPECT_EQ(vault.note_text("Obsidian Vault/Home.md"),
            "# Home\n"
            "See [the plan](Obsidian%20Vault/Projects/Plan.md) and "
            "[Plan \u203a Goals](Obsidian%20Vault/Projects/Plan.md#Goals).\n"
            "![](.vaskel/assets/diagram-2.png)\n"
            "![](.vaskel/assets/photo-1.jpg)\n"
            "[[Missing note]] and ![[lost.png]]\n"
            "[daily](Obsidian%20Vault/Journal/2024-01-15.md) ![[slides.pdf]]\n");
  EXPECT_EQ(vault.note_text("Obsidian Vault/Projects/Plan.md"),
            "## Goals\r\n"
            "Back to [Home](Obsidian%20Vault/Home.md). ![d](.vaskel/assets/diagram-2.png)\r\n"
            "```\r\n[[Home]]\r\n```\r\n"
            "`[[Home]]`");
  EXPECT_EQ(vault.note_text("Obsidian Vault/Journal/2024-01-15.md"),
            "[What](Obsidian%20Vault/What.md) [What](Obsidian%20Vault/What.md) [[Plan.MD]] "
            "[Plan](Obsidian%20Vault/Projects/Plan.md)\n");

  const auto check = vaskel::testing::check_links(vault.root(), "Obsidian Vault");
  // The message is evaluated only on failure, when the list has an element; front() on an empty
  // vector would be undefined.
  EXPECT_TRUE(check.dangling.empty()) << check.dangling.front();
  // Three links in Home.md, one in Plan.md and three in the journal make 7; two images in Home.md
  // and one in Plan.md make 3.
  EXPECT_EQ(check.notes, 7u);
  EXPECT_EQ(check.images, 3u);
}

TEST(Import, LogseqGraphNamesAndLinks) {
  TempVault vault;
  TempDir src;
  vaskel::testing::write_logseq_graph(src, "graph");
  auto r = im::import(vault.root(), src / "graph", im::SourceKind::logseq);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->to_json().dump(), R"({"folder":"graph","notes":4,"images":1,"files":0,"unresolved":1})");
  // "pages/contents.md" loses its "pages" folder and "work___plan%20b" turns into "work/plan b",
  // but a page in a real subfolder keeps its path. The "logseq" folder stays behind, hence 0 files
  // in the report.
  EXPECT_EQ(tree(vault.notes() / "graph"),
            (std::vector<std::string>{"contents.md", "journals/2024-01-15.md", "pages/sub/x.md", "work/plan b.md"}));
  EXPECT_EQ(vault.note_text("graph/journals/2024-01-15.md"),
            "- met about [plan b](graph/work/plan%20b.md) and [plan b](graph/work/plan%20b.md)\n"
            "- ![pic](.vaskel/assets/pic_1.png) [contents](graph/contents.md) [[Nowhere]]\n");
  EXPECT_EQ(vault.note_text("graph/work/plan b.md"),
            "- see [2024-01-15](graph/journals/2024-01-15.md) and [2024-01-15](graph/journals/2024-01-15.md)\n");
  const auto check = vaskel::testing::check_links(vault.root(), "graph");
  EXPECT_TRUE(check.dangling.empty()) << check.dangling.front();
  EXPECT_EQ(check.notes, 6u);
  EXPECT_EQ(check.images, 2u);

  // As a plain folder the Logseq names stay and the logseq folder comes in.
  auto plain = im::import(vault.root(), src / "graph", im::SourceKind::markdown);
  ASSERT_TRUE(plain) << plain.error().message();
  // The same vault is used again, so the folder "graph" and the image name pic_1.png are both
  // taken. Each gets a number, after a blank for the folder and after a hyphen for the image; the
  // equal bytes are stored a second time.
  EXPECT_EQ(plain->folder, "graph 2");
  EXPECT_EQ(plain->images, 1u);
  EXPECT_EQ(vault.read(".vaskel/assets/pic_1-2.png"), "PNG");
  EXPECT_EQ(tree(vault.notes() / "graph 2"),
            (std::vector<std::string>{"journals/2024_01_15.md", "logseq/bak/pages/old.md", "logseq/config.edn",
                                      "pages/contents.md", "pages/sub/x.md", "pages/work___plan%20b.md"}));
}

TEST(Import, DuplicateNamesEachGetARelOfTheirOwn) {
  struct Case {
    std::vector<std::string> sources;
    std::vector<std::string> want;
  };
  // Cleaned names are compared without regard to case. The third row depends on order: "x" clashes
  // with "X" and becomes "x 2"; then "x?2" cleans to "x 2", finds it taken and becomes "x 2 2".
  // Placed the other way round, "x" would end as "x 3".
  const std::vector<Case> cases = {
      {{"A.md", "a.md"}, {"A.md", "a 2.md"}},
      {{"x.md", "X.md", "x?.md"}, {"X.md", "x 2.md", "x 3.md"}},
      // "x 2" is a name of its own and also the second x's number.
      {{"X.md", "x.md", "x?2.md"}, {"X.md", "x 2 2.md", "x 2.md"}},
      {{"my.notes.md", "y.markdown", "z.MD"}, {"my.notes.md", "y.md", "z.md"}},
  };
  for (const auto& c : cases) {
    TempVault vault;
    TempDir src;
    // Rows with both "A.md" and "a.md" need a file system that tells case apart; elsewhere the two
    // names mean one file.
    for (const auto& s : c.sources) src.write("in/" + s, s);
    auto r = im::import(vault.root(), src / "in", im::SourceKind::markdown);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->notes, c.sources.size());
    EXPECT_EQ(tree(vault.notes() / "in"), c.want) << c.sources.front();
  }
}

TEST(Import, NotePathRules) {
  using K = im::SourceKind;
  struct Case {
    std::vector<std::string> parts;
    K kind;
    std::string want;
  };
  // For a logseq page, "___" and "%2F" both split the name into folders, and a resulting ".."
  // becomes "Untitled" instead of a step up. The folder name must match exactly: under "Journals"
  // the date keeps its underscores, as it does for the markdown kind.
  const std::vector<Case> cases = {
      {{"journals", "2024_01_15.md"}, K::logseq, "journals/2024-01-15"},
      {{"pages", "a___b%20c.md"}, K::logseq, "a/b c"},
      {{"pages", "x%2F..%2Fy.md"}, K::logseq, "x/Untitled/y"},
      {{"pages", "sub", "x.md"}, K::logseq, "pages/sub/x"},
      {{"Journals", "2024_01_15.md"}, K::logseq, "Journals/2024_01_15"},
      {{"journals", "2024_01_15.md"}, K::markdown, "journals/2024_01_15"},
      {{"My:Dir", "What?.md"}, K::obsidian, "My Dir/What"},
  };
  for (const auto& c : cases) {
    auto parts = im::note_path(c.parts, c.kind);
    std::string joined;
    for (const auto& p : parts) joined += (joined.empty() ? "" : "/") + p;
    EXPECT_EQ(joined, c.want) << c.parts.back();
  }
}

TEST(Import, FolderNames) {
  TempVault vault;
  TempDir src;
  src.write("My:Notes/a.md", "a");
  fs::create_directories(vault.notes() / "My Notes");
  auto r = im::import(vault.root(), src / "My:Notes", im::SourceKind::markdown);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->folder, "My Notes 2");
  // The ia_writer kind uses a folder name of its own and ignores the source's, so its second
  // import is numbered against its first.
  for (std::string want : {"iA Writer", "iA Writer 2"}) {
    auto ia = im::import(vault.root(), src / "My:Notes", im::SourceKind::ia_writer);
    ASSERT_TRUE(ia);
    EXPECT_EQ(ia->folder, want);
  }
}

TEST(Import, RefusalsWriteNothing) {
  TempVault vault;
  TempDir src;
  vault.note("inside/a.md", "a");
  // Each entry of only-hidden is passed over for a different reason: a leading dot, the name
  // node_modules, an ending that is not Markdown, a linked folder. If the walk entered one of
  // those folders it would find a note, and the import would not be refused.
  src.write("only-hidden/.drafts/a.md", "a");
  src.write("only-hidden/node_modules/b.md", "b");
  src.write("only-hidden/c.txt", "c");
  src.write("target/d.md", "d");
  fs::create_directory_symlink(src / "target", src / "only-hidden/link");
  src.write("file.md", "x");
  // Folders are listed too, so an empty one left behind by a refused import would show. The
  // snapshot has to come after vault.note(), which changes the tree.
  const auto before = tree(vault.root(), true);
  const std::string overlap = "choose a folder outside this vault, and not one that holds it";
  struct Case {
    fs::path source;
    ErrorKind kind;
    std::string payload;
  };
  // The third source leads back to the vault's root through "..", so overlap must be judged on the
  // resolved path. A missing folder is reported by the path as given, the last two sources by
  // their canonical path.
  const std::vector<Case> cases = {
      {vault.root(), ErrorKind::invalid_input, overlap},
      {vault.notes() / "inside", ErrorKind::invalid_input, overlap},
      {vault.root() / "notes/inside/../..", ErrorKind::invalid_input, overlap},
      {vault.root().parent_path(), ErrorKind::invalid_input, overlap},
      {src / "missing", ErrorKind::not_found, (src / "missing").string()},
      {src / "file.md", ErrorKind::invalid_input, fs::canonical(src / "file.md").string() + " is not a folder"},
      {src / "only-hidden", ErrorKind::invalid_input,
       "no Markdown notes in " + fs::canonical(src / "only-hidden").string()},
  };
  for (const auto& c : cases) {
    auto r = im::import(vault.root(), c.source, im::SourceKind::markdown);
    ASSERT_FALSE(r) << c.source;
    EXPECT_EQ(r.error(), vaskel::AppError(c.kind, c.payload)) << c.source;
  }
  EXPECT_EQ(tree(vault.root(), true), before);
}

TEST(Import, NotesThatAreNotTextAreCopiedAsTheyAre) {
  TempVault vault;
  TempDir src;
  // The bytes 0xFF and 0xFE cannot occur in UTF-8. "[[a]]" would resolve to a.md if this note were
  // converted, so unchanged bytes show that it was not.
  const std::string bytes = "[[a]] \xff\xfe [[gone]]";
  src.write("in/bin.md", bytes);
  src.write("in/a.md", "[[gone]]");
  auto r = im::import(vault.root(), src / "in", im::SourceKind::markdown);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->notes, 2u);
  // The one counted is the "[[gone]]" in a.md; bin.md counts as a note, but its links do not.
  EXPECT_EQ(r->unresolved, 1u);
  EXPECT_EQ(vault.read("notes/in/bin.md"), bytes);
}

TEST(Import, LinkLookupsByPathThenName) {
  // Two images of one name: by name the first in order answers, by path each.
  TempVault vault;
  TempDir src;
  src.write("in/a/pic.png", "A");
  src.write("in/b/pic.png", "B");
  // "Plan%2Emd" has to be decoded before its ending can be recognized as ".md". The missing
  // gone.png is a Markdown image and leaves the unresolved count at 0.
  src.write("in/Daily.md", "![[pic.png]] ![](b/pic.png) ![](./a/../b/pic.png) ![](gone.png) [x](Projects/Plan%2Emd)");
  // Neither "projects/plan.md" nor "Daily.md" exists below Projects, so the lookup has to go on
  // past the note's own folder; the first also differs in case.
  src.write("in/Projects/Plan.md", "[back](../Daily.md) [x](projects/plan.md) [r](Daily.md) [f](file:///tmp/a.md)");
  auto r = im::import(vault.root(), src / "in", im::SourceKind::markdown);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->unresolved, 0u);
  EXPECT_EQ(vault.note_text("in/Daily.md"),
            "![](.vaskel/assets/pic.png) ![](.vaskel/assets/pic-2.png) ![](.vaskel/assets/pic-2.png) ![](gone.png) "
            "[x](in/Projects/Plan.md)");
  EXPECT_EQ(vault.note_text("in/Projects/Plan.md"),
            "[back](in/Daily.md) [x](in/Projects/Plan.md) [r](in/Daily.md) [f](file:///tmp/a.md)");
  // The first two ".." drop "b" and "a"; the third has nothing left to drop and is ignored.
  EXPECT_EQ(im::normalize("/a/./b/../../../c"), fs::path("/c"));
  // Here lexically_normal() would keep a leading ".."; normalize() drops it, so a relative path
  // cannot climb above its start.
  EXPECT_EQ(im::normalize("a/../../b/."), fs::path("b"));
}

TEST(Import, LinkFormsOfOtherAppsResolveInEachLayout) {
  struct Case {
    im::SourceKind kind;
    std::string report;
  };
  // The four unresolved are "Nowhere", "gone.svg#x", "Nowhere else" and "gone.jpg". The logseq
  // layout has one note more, its journal page.
  const std::vector<Case> cases = {
      {im::SourceKind::obsidian, R"({"folder":"Docs","notes":3,"images":4,"files":0,"unresolved":4})"},
      {im::SourceKind::logseq, R"({"folder":"Docs","notes":4,"images":4,"files":0,"unresolved":4})"},
  };
  for (const auto& c : cases) {
    const bool logseq = c.kind == im::SourceKind::logseq;
    TempVault vault;
    TempDir src;
    vaskel::testing::write_link_forms(src, "Docs", logseq);
    auto r = im::import(vault.root(), src / "Docs", c.kind);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->to_json().dump(), c.report);
    EXPECT_EQ(vault.note_text("Docs/Links.md"),
              "- ![](.vaskel/assets/icon.svg)\n"
              "- | a | b |\n"
              "  |---|---|\n"
              "  | ![](.vaskel/assets/photo.jpg) | x |\n"
              "- [see the page](Docs/B.md)\n"
              "- [see screenshot](.vaskel/assets/shot.png)\n"
              "- ![image.png](.vaskel/assets/my-photo.png)\n"
              "- [New to X](Docs/New%20to%20X.md)\n"
              "- [[Nowhere]] ![[gone.svg#x]] [x]([[Nowhere else]]) ![[gone.jpg\\|50]]\n")
        << vaskel::import::kind_word(c.kind);
    if (logseq) {
      EXPECT_EQ(vault.note_text("Docs/journals/2024-02-01.md"), "- [New to X](Docs/New%20to%20X.md)\n");
    }
    // The one link left that reads as a Markdown link leads nowhere, as it
    // did in the source.
    const auto check = vaskel::testing::check_links(vault.root(), "Docs");
    EXPECT_EQ(check.dangling, std::vector<std::string>{"Docs/Links.md: [[Nowhere else]]"});
    // The links to B.md and New to X.md make 2, and the journal adds the third. The 4 images
    // include shot.png, which is reached by an ordinary link.
    EXPECT_EQ(check.notes, logseq ? 3u : 2u);
    EXPECT_EQ(check.images, 4u);
  }
}

TEST(Import, PageNamesResolveThroughTheImportsCleaning) {
  TempVault vault;
  TempDir src;
  src.write("in/What?.md", "w");
  src.write("in/a: b/c*.md", "c");
  // An embedded note at a heading, ".md" written out, is a note too.
  src.write("in/Links.md", "[[What?]] [[what]] [[A: B/C*]] [[c*]] [[a b/c]] [[Why?]] [x](What%3F.md) ![[What?.md#H]]");
  auto r = im::import(vault.root(), src / "in", im::SourceKind::markdown);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->unresolved, 1u);
  EXPECT_EQ(vault.note_text("in/Links.md"),
            "[What](in/What.md) [What](in/What.md) [c](in/a%20b/c.md) [c](in/a%20b/c.md) [c](in/a%20b/c.md) "
            "[[Why?]] [x](in/What.md) [What \u203a H](in/What.md#H)");
}
