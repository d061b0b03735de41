/*
 * Checks the short text shown as a preview of a note: head_of() drops front matter, leading line
 * breaks and replacement characters and keeps at most 2400 characters, and note_heads() applies
 * this to the start of files in a vault. The string tests fix the rules for the text; the vault
 * tests add what reading brings in, such as entries that cannot be read and a character cut by the
 * read limit.
 */
#include "search/previews.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/tempdir.hpp"

namespace vaskel::previews {
namespace {

TEST(PreviewsHeadOf, FrontMatterAndLeadingBreaks) {
  struct Case {
    const char* in;
    const char* out;
  };
  // The opening "---" must stand alone on its line, while the closing one may have trailing blanks
  // or end the text. Without a valid pair the block counts as text.
  const Case cases[] = {
      {"---\ntitle: x\n---\n\n\nHello", "Hello"},
      {"---\r\ntitle: x\r\n---  \r\n\r\nHello", "Hello"},
      {"---\nno close\nHello", "---\nno close\nHello"},
      {"--- \ntitle: x\n---\nHello", "--- \ntitle: x\n---\nHello"},
      {"\n\r\n  indented stays", "  indented stays"},
      {"---\n---", ""},
      {"plain", "plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(head_of(c.in), c.out) << c.in;
}

TEST(PreviewsHeadOf, FirstCharactersWithoutReplacements) {
  EXPECT_EQ(head_of(std::string(100'000, 'a')), std::string(2400, 'a'));
  std::string multi;
  for (int i = 0; i < 3000; ++i) multi += "ä";
  std::string want;
  for (int i = 0; i < 2400; ++i) want += "ä";
  // Counted in characters: 2400 of "ä" are 4800 bytes.
  EXPECT_EQ(head_of(multi), want);
  EXPECT_EQ(head_of("a\uFFFDb\uFFFD"), "ab");
}

class PreviewsVault : public ::testing::Test {
 protected:
  testing::TempVault v;
};

TEST_F(PreviewsVault, AnswersInRequestOrderLeavingOutWhatCannotBeRead) {
  v.note("a.md", "Alpha");
  v.note("b.md", "---\nx: 1\n---\nBeta");
  std::filesystem::create_directories(v.notes() / "folder.md");
  ASSERT_EQ(::mkfifo((v.notes() / "pipe.md").c_str(), 0644), 0);
  // Unreadable entries leave no gap or placeholder, so eight requests give four answers and a
  // caller must pair them by `rel`, not by index. Repeats are answered again, and "./a.md" keeps
  // its spelling.
  const auto heads =
      note_heads(v.root(), {"b.md", "../x.md", "missing.md", "a.md", "folder.md", "pipe.md", "./a.md", "b.md"});
  const std::vector<NoteHead> want = {{"b.md", "Beta"}, {"a.md", "Alpha"}, {"./a.md", "Alpha"}, {"b.md", "Beta"}};
  EXPECT_EQ(heads, want);
  EXPECT_TRUE(note_heads(v.root(), {}).empty());
  nlohmann::ordered_json j = want[0];
  EXPECT_EQ(j.dump(), R"({"rel":"b.md","text":"Beta"})");
}

TEST_F(PreviewsVault, ReadsOnlyTheFirst16KiB) {
  // "ä" is two bytes: byte 16,383 starts one that the limit cuts in half.
  std::string text(16'383, 'x');
  text += "äafter";
  v.note("cut.md", text);
  // Invalid bytes early on vanish from the preview.
  v.note("bad.md",
         "a\xff\xfe"
         "b");
  const auto heads = note_heads(v.root(), {"cut.md", "bad.md"});
  ASSERT_EQ(heads.size(), 2u);
  EXPECT_EQ(heads[0].text, std::string(2400, 'x'));
  EXPECT_EQ(heads[1].text, "ab");

  // An unclosed front matter that runs past the limit keeps its "---".
  std::string fm = "---\n" + std::string(20'000, 'y');
  v.note("fm.md", fm);
  // The closing line is not found within the part read, so the block is treated as text.
  EXPECT_EQ(note_heads(v.root(), {"fm.md"})[0].text.substr(0, 5), "---\ny");
}

TEST_F(PreviewsVault, CutCharacterAtTheLimitIsDropped) {
  // Front matter of 16,380 bytes leaves the tail in the preview window.
  std::string text = "---\n" + std::string(16'370, 'f') + "\n---\n" + "ab";
  while (text.size() < 16'383) text += "c";
  text += "ä";  // its second byte falls beyond 16,384
  v.note("edge.md", text);
  // The read ends after the first byte of "ä". That half must vanish without leaving a replacement
  // character.
  const auto heads = note_heads(v.root(), {"edge.md"});
  ASSERT_EQ(heads.size(), 1u);
  EXPECT_EQ(heads[0].text.find("ä"), std::string::npos);
  EXPECT_TRUE(heads[0].text.starts_with("ab"));
  EXPECT_FALSE(heads[0].text.ends_with("\uFFFD"));
}

}  // namespace
}  // namespace vaskel::previews
