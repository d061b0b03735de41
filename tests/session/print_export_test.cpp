// The pending print job and what a job may embed.
#include "session/print_export.hpp"

#include <gtest/gtest.h>

#include "support/scoped_env.hpp"
#include "support/tempdir.hpp"

namespace fs = std::filesystem;
namespace px = vaskel::print_export;
using vaskel::AppState;
using vaskel::testing::TempDir;

namespace {

// The text is derived from the id, so job(2) carries "# M2" and a test can tell from either field
// which job it got back.
px::PrintJob job(std::uint64_t id) {
  px::PrintJob j;
  j.id = id;
  j.markdown = "# M" + std::to_string(id);
  return j;
}

}  // namespace

TEST(PrintExport, OnePendingJobTakenOnlyByItsId) {
  px::PrintState state;
  EXPECT_EQ(state.next_id(), 1u);
  EXPECT_EQ(state.next_id(), 2u);
  EXPECT_EQ(state.current(), std::nullopt);
  // An empty slot and a wrong id are told apart by their messages; this is the empty slot.
  EXPECT_EQ(state.take_if(1).error().message(), "no print job");

  state.put(job(1));
  state.put(job(2));                                               // replaces the first
  for (int i = 0; i < 3; ++i) EXPECT_EQ(state.current()->id, 2u);  // not taken by looking
  // The late id 1 is refused instead of being handed job 2, and the refused take leaves the slot
  // filled. Only the take with the matching id empties it, so the second take_if(2) below finds no
  // job at all.
  EXPECT_EQ(state.take_if(1).error().message(), "stale print job");
  EXPECT_EQ(state.current()->markdown, "# M2");  // still pending
  EXPECT_EQ(state.take_if(2)->markdown, "# M2");
  EXPECT_EQ(state.take_if(2).error().message(), "no print job");
}

TEST(PrintExport, SourceOfAJobIsWhatThePrintViewReads) {
  px::PrintJob j = job(7);
  j.vault_root = "/v";
  j.page_margin = 14;
  // Comparing the dumped text pins the key order and the number format too: the margin assigned as
  // 14 comes out as 14.0.
  EXPECT_EQ(px::source_of(j).to_json().dump(), R"({"id":7,"markdown":"# M7","vaultRoot":"/v","pageMarginMm":14.0})");
  j.page_margin.reset();
  EXPECT_EQ(px::source_of(j).to_json()["pageMarginMm"], nullptr);
}

TEST(PrintExport, MarginFollowsTheSettingForPdfJobsOnly) {
  TempDir home;
  // HOME points into a temporary folder, so the user's own config plays no part. With no config
  // file the PDF margin is 14, the same as for "normal".
  vaskel::testing::ScopedEnv env("HOME", home.path().string());
  EXPECT_EQ(px::page_margin(px::ExportKind::pdf), 14.0);
  // Each pass rewrites the same config file, so a margin remembered from the pass before would
  // fail here.
  for (auto [word, mm] : {std::pair{"narrow", 10.0}, {"normal", 14.0}, {"wide", 20.0}}) {
    home.write("Library/Application Support/app.vaskel/config.json",
               std::string(R"({"pdf": {"paper": "a4", "margins": ")") + word + "\"}}");
    EXPECT_EQ(px::page_margin(px::ExportKind::pdf), mm) << word;
    EXPECT_EQ(px::page_margin(px::ExportKind::html), std::nullopt);
    EXPECT_EQ(px::page_margin(px::ExportKind::clipboard), std::nullopt);
  }
}

TEST(PrintExport, ImagesAreEmbeddedOnlyFromTheVaultOrAnAllowedNotesFolder) {
  TempDir vault, loose, elsewhere;
  loose.write("Trip.md", "# Trip\n");
  loose.write("sub/x.png", "x");
  fs::create_directories(vault / "notes/deep");
  AppState state;
  // Nothing is open: no root is trusted.
  EXPECT_EQ(px::embed_root(state, vault.path().string()), "");
  ASSERT_TRUE(state.set_root(vault.path()));
  // Allowing the single file Trip.md opens its whole folder: loose and loose/sub are both accepted
  // below.
  ASSERT_TRUE(state.allow_external(fs::canonical(loose / "Trip.md").string()));
  // A trusted folder must come back in the spelling it was given: notes/deep/../.. resolves to the
  // vault and is returned with its dots. The reverse case is vault/.., which begins with the
  // vault's path but resolves to its parent and gives the empty string.
  struct Case {
    std::string named;
    bool trusted;
  } cases[] = {
      {vault.path().string(), true},
      {(vault / "notes/deep").string(), true},
      {(vault / "notes/deep/../..").string(), true},
      {loose.path().string(), true},
      {(loose / "sub").string(), true},
      {elsewhere.path().string(), false},
      {(vault / "..").string(), false},
      {"/", false},
      {"", false},
      {(vault / "missing").string(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(px::embed_root(state, c.named), c.trusted ? c.named : "") << c.named;
}

TEST(PrintExport, HeadingsMustBeTextsWithIntegerParents) {
  using nlohmann::json;
  // A parent of -1 is accepted, and the unknown key x is ignored.
  const auto good = px::read_headings(json::parse(R"([{"text":"A","parent":-1},{"text":"B","parent":0,"x":1}])"));
  ASSERT_TRUE(good);
  ASSERT_EQ(good->size(), 2u);
  EXPECT_EQ((*good)[1].text, "B");
  EXPECT_EQ((*good)[1].parent, 0);
  // The last parent is 2^63, one more than a signed 64-bit integer holds, so it must be refused
  // and not wrap to a negative number.
  for (const char* bad : {R"({})", R"([1])", R"([{"text":"A"}])", R"([{"parent":1}])", R"([{"text":1,"parent":1}])",
                          R"([{"text":"A","parent":1.5}])", R"([{"text":"A","parent":"1"}])",
                          R"([{"text":"A","parent":9223372036854775808}])"})
    EXPECT_FALSE(px::read_headings(json::parse(bad))) << bad;
}

// Checks the window's description only; no window is opened here.
TEST(PrintExport, PrintWindowIsHiddenAndNeverShown) {
  const auto& spec = px::print_window_spec();
  EXPECT_EQ(spec.label, "print");
  EXPECT_EQ(spec.title, "Print");
  EXPECT_EQ(spec.width, 820);
  EXPECT_EQ(spec.height, 900);
  EXPECT_FALSE(spec.visible);
  EXPECT_EQ(spec.url(), "app://localhost/index.html?window=print");
}
