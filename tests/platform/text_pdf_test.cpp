// The text printer of shells without a display: which lines a rendered page
// gives, and a PDF that the PDF tools read with the job's sheet and words.
#include "platform/text_pdf.hpp"

#include <gtest/gtest.h>

#include "base/fileio.hpp"
#include "support/child.hpp"
#include "support/tempdir.hpp"

using vaskel::platform::Paper;
using vaskel::platform::PdfPrint;
using vaskel::platform::TextLine;
using vaskel::testing::run_child;
using vaskel::testing::TempDir;

namespace {

// Keeps the text of each line and drops its size, so the cases can be written as plain strings.
std::vector<std::string> texts(std::string_view html) {
  std::vector<std::string> out;
  for (const auto& l : vaskel::platform::text_lines(html)) out.push_back(l.text);
  return out;
}

}  // namespace

TEST(TextPdf, BlocksBecomeLinesAndTagsGo) {
  struct Case {
    std::string html;
    std::vector<std::string> lines;
  } cases[] = {
      {"<h1>Intro</h1><p>Some <strong>bold</strong>\n  words.</p>", {"Intro", "Some bold words."}},
      {"<ul><li>one</li><li>two</li></ul>", {"one", "two"}},
      {"<pre><code>a  b\nc</code></pre>", {"a  b", "c"}},
      {"<p>x &amp; y &lt;z&gt; &#20013;&#x6587; &unknown;</p>", {"x & y <z> 中文 &unknown;"}},
      {"<style>p { color: red }</style><p>shown</p>", {"shown"}},
      {"<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>", {"a b", "c"}},
      {"", {}},
  };
  // Blanks collapse to one in a paragraph but survive in pre, cells of a row share a line, and an
  // unknown entity stays as written.
  for (const auto& c : cases) EXPECT_EQ(texts(c.html), c.lines) << c.html;
  const auto sizes = vaskel::platform::text_lines("<h2>H</h2><p>p</p>");
  ASSERT_EQ(sizes.size(), 2u);
  // Just the order is checked, so the font sizes can change as long as headings stay larger.
  EXPECT_GT(sizes[0].size, sizes[1].size);
}

TEST(TextPdf, PdfHasTheJobsSheetAndItsWords) {
  TempDir dir;
  struct Case {
    Paper paper;
    // Sizes are in points, 72 to the inch: A4 is 210 mm wide, and 210 / 25.4 * 72 = 595.276. The
    // system choice is expected to give A4.
    const char* size;
  } cases[] = {{Paper::a4, "595.276 x 841.89 pts (A4)"},
               {Paper::letter, "612 x 792 pts (letter)"},
               {Paper::a5, "419.528 x 595.276 pts"},
               {Paper::system, "595.276 x 841.89 pts (A4)"}};
  for (const auto& c : cases) {
    PdfPrint job;
    job.target = dir / "out.pdf";
    job.paper = c.paper;
    job.margin_mm = 20;
    // Round brackets delimit strings in PDF, so the title must be written in a form that keeps
    // them.
    job.title = "Field (notes)";
    std::vector<TextLine> lines;
    // With 20 mm margins A4 leaves about 728 points of height, at most 66 lines of size 11, so 120
    // need a second page.
    for (int i = 0; i < 120; ++i) lines.push_back({"Line number " + std::to_string(i), 11});
    ASSERT_TRUE(vaskel::fileio::write_file(job.target, vaskel::platform::text_pdf(lines, job)));
    const auto info = run_child({"pdfinfo", job.target.string()});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find(std::string(c.size)), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Field (notes)"), std::string::npos) << info.out;
    const auto pages = info.out.find("Pages:");
    ASSERT_NE(pages, std::string::npos);
    // The 6 skips the label "Pages:", then the blanks are passed over, and atoi stops after the
    // number.
    EXPECT_GT(std::atoi(info.out.c_str() + info.out.find_first_not_of(' ', pages + 6)), 1)
        << "120 lines take more than a page";
    const auto text = run_child({"pdftotext", job.target.string(), "-"});
    // Counting starts at 0, so 119 is the last line; finding it shows that the text was not cut at
    // a page end.
    EXPECT_NE(text.out.find("Line number 119"), std::string::npos);
  }
}
