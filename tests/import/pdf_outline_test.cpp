// The outline of an exported PDF: headings found in the printed words, the
// nesting the outline gets, and the file written back through qpdf (read
// here with the qpdf and pdftotext programs).
#include "import/pdf_outline.hpp"

#include <sys/stat.h>

#include <algorithm>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/fileio.hpp"
#include "platform/text_pdf.hpp"
#include "support/child.hpp"
#include "support/tempdir.hpp"

namespace fs = std::filesystem;
using vaskel::OutlineEntry;
using vaskel::pdf_outline::Place;
using vaskel::pdf_text::Page;
using vaskel::pdf_text::Word;
using vaskel::testing::run_child;
using vaskel::testing::TempDir;

namespace {

// One page of 800 points whose words each stand on a line of their own,
// 20 points apart, the first at y 100.
Page page_of(std::initializer_list<const char*> words) {
  Page p{600, 800, {}};
  double y = 100;
  for (const char* w : words) {
    p.words.push_back(Word{w, 72, y, 72 + 40, y + 10});
    y += 20;
  }
  return p;
}

std::vector<OutlineEntry> entries(std::initializer_list<std::pair<const char*, std::int64_t>> list) {
  std::vector<OutlineEntry> out;
  for (auto [text, parent] : list) out.push_back(OutlineEntry{text, parent});
  return out;
}

// The found headings as (page, word's y) pairs; -1 for not found.
std::vector<double> tops(const std::vector<std::optional<Place>>& found) {
  std::vector<double> out;
  for (const auto& f : found) out.push_back(f ? f->top : -1);
  return out;
}

// The top a heading whose word stands at `y` gets on an 800-point page.
constexpr double top_at(double y) { return 800 - y + 12; }

nlohmann::json outlines_of(const fs::path& pdf) {
  const auto ran = run_child({"qpdf", "--json", "--json-key=outlines", pdf.string()});
  EXPECT_EQ(ran.status, 0) << ran.err;
  return nlohmann::json::parse(ran.out)["outlines"];
}

// The outline as text: "Title{Kid,Kid}" with "+" after an open item.
std::string shape(const nlohmann::json& items) {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += ",";
    out += item["title"].get<std::string>();
    if (item["open"].get<bool>() && !item["kids"].empty()) out += "+";
    if (!item["kids"].empty()) out += "{" + shape(item["kids"]) + "}";
  }
  return out;
}

fs::path text_pdf(const TempDir& dir, const std::vector<vaskel::platform::TextLine>& lines) {
  vaskel::platform::PdfPrint job;
  job.target = dir / "note.pdf";
  job.paper = vaskel::platform::Paper::a4;
  job.margin_mm = 14;
  EXPECT_TRUE(vaskel::fileio::write_file(job.target, vaskel::platform::text_pdf(lines, job)));
  return job.target;
}

ino_t inode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_ino;
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::ranges::sort(out);
  return out;
}

}  // namespace

TEST(PdfOutline, HeadingsAreFoundInOrderAfterThePreviousHit) {
  const std::vector<Page> pages = {page_of({"Intro", "setup", "the", "Usage", "End"}),
                                   page_of({"Usage", "SETUP", "Setup"})};
  struct Case {
    std::vector<OutlineEntry> headings;
    std::vector<double> tops;
    std::vector<std::size_t> pages;
    const char* why;
  } cases[] = {
      {entries({{"Intro", -1}, {"Setup", 0}, {"Usage", 0}, {"End", -1}}),
       {top_at(100), top_at(120), top_at(160), top_at(180)},
       {0, 0, 0, 0},
       "all four, case ignored"},
      {entries({{"Usage", -1}, {"Usage", -1}}), {top_at(160), top_at(100)}, {0, 1}, "a repeated text binds onwards"},
      {entries({{"End", -1}, {"Intro", -1}, {"Setup", -1}}),
       {top_at(180), -1, top_at(120)},
       {0, 0, 1},
       "a miss does not move the search; what stands earlier is never matched"},
      {entries({{"the usage", -1}}), {top_at(140)}, {0}, "over two lines"},
      {entries({{"tup", -1}}), {-1}, {0}, "only from the start of a word"},
      {entries({{"  ", -1}}), {-1}, {0}, "a blank heading is never found"},
  };
  // What a print's text gives back for what was written: a ligature, and
  // the CJK radical that shares its glyph with an ideograph.
  const std::vector<Page> drawn = {
      page_of({"\xef\xac\x81nal", "words", "\xe4\xb8\xad\xe2\xbd\x82\xe5\x86\x85\xe5\xae\xb9"})};
  EXPECT_EQ(tops(vaskel::pdf_outline::find_headings(drawn, entries({{"Final words", -1}, {"中文内容", -1}}))),
            (std::vector<double>{top_at(100), top_at(140)}));
  for (const auto& c : cases) {
    const auto found = vaskel::pdf_outline::find_headings(pages, c.headings);
    EXPECT_EQ(tops(found), c.tops) << c.why;
    for (std::size_t i = 0; i < found.size(); ++i)
      if (found[i]) {
        EXPECT_EQ(found[i]->page, c.pages[i]) << c.why << " #" << i;
      }
  }
}

TEST(PdfOutline, ALongHeadingIsFoundByItsFirst32Characters) {
  // The print shows the heading's first 32 characters, then something else.
  const std::vector<Page> pages = {page_of({"A", "heading", "of", "exactly", "forty", "charac", "(cut)"})};
  const auto find = [&](const char* text) {
    return tops(vaskel::pdf_outline::find_headings(pages, entries({{text, -1}})));
  };
  EXPECT_EQ(find("A heading of exactly forty characters xy"), std::vector<double>{top_at(100)});
  EXPECT_EQ(find("A heading of exactly forty charaZ"), std::vector<double>{top_at(100)});  // 33
  // 32 characters: no second search by a part of it.
  EXPECT_EQ(find("A heading of exactly forty charZ"), std::vector<double>{-1});
}

TEST(PdfOutline, ItemsHangUnderTheirNearestFoundAncestor) {
  const auto some = std::optional<Place>(Place{0, 1});
  const auto none = std::optional<Place>();
  struct Case {
    std::vector<OutlineEntry> headings;
    std::vector<std::optional<Place>> found;
    std::vector<std::int64_t> parents;
    const char* why;
  } cases[] = {
      {entries({{"A", -1}, {"B", 0}, {"C", 0}, {"D", -1}}), {some, some, some, some}, {-1, 0, 0, -1}, "plain"},
      {entries({{"A", -1}, {"B", 0}, {"C", 1}}), {some, none, some}, {-1, 0, 0}, "past an unfound parent"},
      {entries({{"A", -1}, {"B", 0}}), {none, some}, {-1, -1}, "no found ancestor: top level"},
      {entries({{"A", 0}, {"B", 1}, {"C", 7}}), {some, some, some}, {-1, -1, -1}, "self, forward and outside"},
      {entries({{"A", -1}, {"B", 2}, {"C", 0}}), {some, some, some}, {-1, 0, 0}, "forward, then up from there"},
  };
  for (const auto& c : cases) EXPECT_EQ(vaskel::pdf_outline::item_parents(c.headings, c.found), c.parents) << c.why;
}

TEST(PdfOutline, WrittenOutlineNestsAsTheHeadingsDo) {
  TempDir dir;
  const fs::path pdf = text_pdf(dir, {{"Intro", 20},
                                      {"Words before the first section.", 11},
                                      {"Setup", 16},
                                      {"Install it.", 11},
                                      {"Usage", 16},
                                      {"Use it.", 11},
                                      {"End", 20}});
  const auto headings = entries({{"Intro", -1}, {"Setup", 0}, {"Usage", 0}, {"End", -1}});
  const auto inode_before = inode_of(pdf);
  ASSERT_TRUE(vaskel::pdf_outline::add_outline(pdf, headings));
  // Written beside it and renamed over it, never in place; nothing left behind.
  EXPECT_NE(inode_of(pdf), inode_before);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"note.pdf"});
  const auto outlines = outlines_of(pdf);
  EXPECT_EQ(shape(outlines), "Intro+{Setup,Usage},End");
  // Each destination is on the heading's page at the left edge, just above it.
  const auto dest = outlines[0]["dest"];
  EXPECT_EQ(dest[1], "/XYZ");
  EXPECT_EQ(dest[2], 0);
  EXPECT_GT(dest[3].get<double>(), 800);  // A4's top is 841.89, the margin 14 mm
  EXPECT_EQ(outlines[0]["destpageposfrom1"], 1);
}

TEST(PdfOutline, AFortyCharacterHeadingKeepsItsFullLabel) {
  TempDir dir;
  // The sheet's width wraps the long heading: its words go over two lines.
  const std::string forty = "Installing the whole thing from scratch!";
  ASSERT_EQ(forty.size(), 40u);
  const fs::path pdf = text_pdf(dir, {{"Installing the whole thing from scratch?", 30}});
  ASSERT_TRUE(vaskel::pdf_outline::add_outline(pdf, entries({{forty.c_str(), -1}})));
  EXPECT_EQ(shape(outlines_of(pdf)), forty);
}

TEST(PdfOutline, NothingFoundOrNothingAskedLeavesTheFileAsItWas) {
  TempDir dir;
  const fs::path pdf = text_pdf(dir, {{"Only a paragraph.", 11}});
  const auto before = vaskel::fileio::read_file(pdf);
  ASSERT_TRUE(before);
  const auto inode_before = inode_of(pdf);
  EXPECT_TRUE(vaskel::pdf_outline::add_outline(pdf, {}));
  EXPECT_TRUE(vaskel::pdf_outline::add_outline(pdf, entries({{"Absent", -1}, {"Also absent", 0}})));
  EXPECT_EQ(vaskel::fileio::read_file(pdf), before);
  EXPECT_EQ(inode_of(pdf), inode_before);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"note.pdf"});
}

TEST(PdfOutline, FailuresAreShortMessages) {
  TempDir dir;
  dir.write("broken.pdf", "not a pdf at all");
  const auto one = entries({{"A", -1}});
  EXPECT_EQ(vaskel::pdf_outline::add_outline("", one).error(), "bad PDF path");
  EXPECT_EQ(vaskel::pdf_outline::add_outline(dir / "missing.pdf", one).error(), "could not reopen the PDF");
  EXPECT_EQ(vaskel::pdf_outline::add_outline(dir / "broken.pdf", one).error(), "could not reopen the PDF");
  EXPECT_EQ(dir.read("broken.pdf"), "not a pdf at all");
}
