// The import's link converter against a fixed lookup.
#include <gtest/gtest.h>

#include <map>

#include "import/convert.hpp"
#include "import/import.hpp"

namespace cv = vaskel::import::convert;

namespace {

// The import placed Work/Project Plan.md at Imported/Work/Project Plan.md;
// two images are in the store; nothing else is known.
struct FakeLinks final : cv::Links {
  // Keys are in lower case because wiki() folds the target before it searches; an entry with a
  // capital in its key would not be found. note_at() also needs the "project plan" key, since at()
  // throws when it is absent.
  std::map<std::string, cv::NoteTarget, std::less<>> notes{
      {"project plan", {"Imported/Work/Project Plan.md", "Project Plan"}},
      {"plan draft", {"Imported/Plan [draft].md", "Plan [draft]"}},
  };
  // The key is the decoded path as a note writes it, the value the file name in the store. Case
  // counts here, unlike in wiki().
  std::map<std::string, std::string, std::less<>> images{{"diagram.png", "diagram.png"},
                                                         {"img/photo 1.jpg", "photo-1.jpg"}};
  // Each call is logged before its search, so misses show up too, in the order the converter
  // asked.
  std::vector<std::string> asked;

  std::optional<cv::NoteTarget> wiki(std::string_view t) override {
    asked.push_back("wiki:" + std::string(t));
    std::string key;
    // tolower() is undefined for negative values other than EOF, so bytes of UTF-8 text go through
    // unsigned char first.
    for (char c : t) key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (auto it = notes.find(key); it != notes.end()) return it->second;
    return std::nullopt;
  }
  std::optional<cv::NoteTarget> note_at(std::string_view p) override {
    asked.push_back("note_at:" + std::string(p));
    // The match is exact, so "../Work/Project%20Plan.md#next" resolves only if the converter has
    // cut "#next" and decoded "%20" before it asks.
    if (p == "../Work/Project Plan.md") return notes.at("project plan");
    return std::nullopt;
  }
  std::optional<std::string> image(std::string_view p) override {
    asked.push_back("image:" + std::string(p));
    if (auto it = images.find(p); it != images.end()) return it->second;
    return std::nullopt;
  }
};

struct Case {
  std::string in;
  std::string out;
  // Counts page links and embeds whose lookup found nothing. A Markdown image with an unknown
  // path, such as "![gone](gone.png)", stays as written and adds 0.
  std::uint64_t unresolved;
};

void expect_converted(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    FakeLinks links;
    auto [out, n] = cv::convert(c.in, links);
    EXPECT_EQ(out, c.out) << c.in;
    EXPECT_EQ(n, c.unresolved) << c.in;
  }
}

}  // namespace

TEST(ImportConvert, LinksTable) {
  const std::string plan = "Imported/Work/Project%20Plan.md";
  // Without an alias the label is the page's title, not the text typed, and a heading joins it
  // after "›". A "#^" reference is dropped from both label and destination. The first pipe ends
  // the target, so "|A|B" gives the label "A|B", and a blank alias counts as none. A dot alone
  // does not make a file: "![[report.pdf]]" adds 0 but "![[Mr. Smith]]" adds 1. Brackets in a
  // title are escaped in the label and become %5B and %5D in the destination.
  const std::vector<Case> cases = {
      {"See [[Project Plan]].", "See [Project Plan](" + plan + ").", 0},
      {"[[project plan#Next Steps]]", "[Project Plan \u203a Next Steps](" + plan + "#Next%20Steps)", 0},
      {"[[Project Plan|the plan]]", "[the plan](" + plan + ")", 0},
      {"[[Project Plan#^x1y2|plan]]", "[plan](" + plan + ")", 0},
      {"[[Project Plan#^x1y2]]", "[Project Plan](" + plan + ")", 0},
      {"[[Project Plan|  ]]", "[Project Plan](" + plan + ")", 0},
      {"[[Project Plan\\|Alias]]", "[Alias](" + plan + ")", 0},
      {"[[Project Plan|A|B]]", "[A|B](" + plan + ")", 0},
      {"[[Project Plan#Q&A / Notes]]", "[Project Plan \u203a Q&A / Notes](" + plan + "#Q&A%20%2F%20Notes)", 0},
      {"[[Missing]]", "[[Missing]]", 1},
      {"[[#Local heading]]", "[[#Local heading]]", 0},
      {"[[]]", "[[]]", 0},
      {"![[diagram.png|300]]", "![](.vaskel/assets/diagram.png)", 0},
      {"![[Project Plan]]", "[Project Plan](" + plan + ")", 0},
      {"![[report.pdf]]", "![[report.pdf]]", 0},
      {"![[lost.png]]", "![[lost.png]]", 1},
      {"![[Mr. Smith]]", "![[Mr. Smith]]", 1},
      {"![a photo](img/photo%201.jpg)", "![a photo](.vaskel/assets/photo-1.jpg)", 0},
      {"![a](<img/photo 1.jpg>)", "![a](<.vaskel/assets/photo-1.jpg>)", 0},
      {"![gone](gone.png)", "![gone](gone.png)", 0},
      {"[plan](../Work/Project%20Plan.md#next 'Plan')", "[plan](" + plan + "#next 'Plan')", 0},
      {"[plan](<../Work/Project Plan.md>)", "[plan](<" + plan + ">)", 0},
      {"[w](https://x.org/a.md) [i](#intro) [a](/abs.md) [t](notes.txt) [c](C:x.md)",
       "[w](https://x.org/a.md) [i](#intro) [a](/abs.md) [t](notes.txt) [c](C:x.md)", 0},
      {"[x](../Work/Project Plan.md)", "[x](../Work/Project Plan.md)", 0},
      {"`[[Project Plan]]` and ``a ` [[Missing]]``", "`[[Project Plan]]` and ``a ` [[Missing]]``", 0},
      {"`unclosed [[Project Plan]]", "`unclosed [Project Plan](" + plan + ")", 0},
      {"[[Plan draft]]", "[Plan \\[draft\\]](Imported/Plan%20%5Bdraft%5D.md)", 0},
      {"[[open and [x](../Work/Project%20Plan.md)", "[[open and [x](" + plan + ")", 0},
      {"[label [[Project Plan]]](nowhere)", "[label [Project Plan](" + plan + ")](nowhere)", 0},
      {"[[Project\nPlan]]", "[[Project\nPlan]]", 0},
  };
  expect_converted(cases);
}

// Forms of real vaults that the first cut of the embed target, the nested
// page link and the blank in a destination used to leave broken.
TEST(ImportConvert, EmbedsAndLinksOfOtherAppsResolve) {
  const std::string plan = "Imported/Work/Project%20Plan.md";
  // What does not resolve keeps its whole text, with size, fragment and backslash. A page link
  // inside a destination gives only its address, so the alias "x" is lost while "see" stays.
  // Blanks without angle brackets are accepted for images, whereas LinksTable leaves
  // "[x](../Work/Project Plan.md)" alone.
  const std::vector<Case> cases = {
      // A fragment after an image: an SVG's symbol.
      {"![[diagram.png#icon]]", "![](.vaskel/assets/diagram.png)", 0},
      {"![[ diagram.png # icon | 40 ]]", "![](.vaskel/assets/diagram.png)", 0},
      {"![[lost.svg#icon]]", "![[lost.svg#icon]]", 1},
      // A table writes the size's pipe as "\|".
      {"| ![[diagram.png\\|100]] | x |", "| ![](.vaskel/assets/diagram.png) | x |", 0},
      {"| ![[lost.jpg\\|100]] |", "| ![[lost.jpg\\|100]] |", 1},
      {"![[report.pdf\\|2]] ![[report.pdf#page=3]]", "![[report.pdf\\|2]] ![[report.pdf#page=3]]", 0},
      // A link whose destination is a page link.
      {"[see the page]([[Project Plan]])", "[see the page](" + plan + ")", 0},
      {"[see]([[Project Plan#Next Steps|x]]) after", "[see](" + plan + "#Next%20Steps) after", 0},
      {"[see]([[Missing]]) [[Missing]]", "[see]([[Missing]]) [[Missing]]", 2},
      {"[see]([[#Local]])", "[see]([[#Local]])", 0},
      {"[shot]([[diagram.png]])", "[shot](.vaskel/assets/diagram.png)", 0},
      // A page link to an image the import copied.
      {"[[diagram.png|see screenshot]]", "[see screenshot](.vaskel/assets/diagram.png)", 0},
      {"[[diagram.png]]", "[diagram.png](.vaskel/assets/diagram.png)", 0},
      {"[[lost.png|see]]", "[[lost.png|see]]", 1},
      // An image destination with blanks and no angle brackets.
      {"![p](img/photo 1.jpg)", "![p](.vaskel/assets/photo-1.jpg)", 0},
      {"![p](img/photo%201.jpg \"t\")", "![p](.vaskel/assets/photo-1.jpg \"t\")", 0},
      {"![p](img/photo 2.jpg) ![q](diagram.png)", "![p](img/photo 2.jpg) ![q](.vaskel/assets/diagram.png)", 0},
  };
  expect_converted(cases);
}

TEST(ImportConvert, AsksTheLookupWithTheCutTargets) {
  FakeLinks links;
  // The first link is cut at "|" and "#" and trimmed, which leaves "Project Plan.md" with its
  // ending. All four lookups miss, and comparing the whole log shows that a miss leads to no
  // second question.
  cv::convert("[[ Project Plan.md # H | a ]] ![[ img/x.png | 20 ]] [l](a%20b.md#h) ![i](p%2Fq.png)", links);
  EXPECT_EQ(links.asked,
            (std::vector<std::string>{"wiki:Project Plan.md", "image:img/x.png", "note_at:a b.md", "image:p/q.png"}));
}

TEST(ImportConvert, TextOutsideLinksComesBackByteForByte) {
  // Carriage returns, a missing last line feed and trailing empty lines reveal any splitting and
  // rejoining of lines that is not exact. The last text has brackets that begin like links but
  // complete none.
  for (std::string text : {"", "plain", "a\r\nb\r\n", "no final line feed", "x\n\n\n", "\n", "é [x] ![y] [a]b (c)"}) {
    FakeLinks links;
    auto [out, n] = cv::convert(text, links);
    EXPECT_EQ(out, text);
    EXPECT_EQ(n, 0u);
  }
  FakeLinks links;
  EXPECT_EQ(cv::convert("[[Project Plan]]\r\n", links).first, "[Project Plan](Imported/Work/Project%20Plan.md)\r\n");
}

TEST(ImportConvert, FencedBlocksStayAsWritten) {
  const std::string link = "[Project Plan](Imported/Work/Project%20Plan.md)";
  // A fence closes on a run of its own character at least as long as the opening one, so "~~~~"
  // closes "~~~".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"```\n[[Project Plan]]\n```\n[[Project Plan]]", "```\n[[Project Plan]]\n```\n" + link},
      // Four backticks are not closed by three; "~~~" does not close "```".
      {"````\n```\n[[Project Plan]]\n````\n[[Project Plan]]", "````\n```\n[[Project Plan]]\n````\n" + link},
      {"```\n~~~\n[[Project Plan]]\n```\n[[Project Plan]]", "```\n~~~\n[[Project Plan]]\n```\n" + link},
      // A closing line may carry text after its run; indented lines count.
      {"```md\n[[Project Plan]]\n```js\n[[Project Plan]]", "```md\n[[Project Plan]]\n```js\n" + link},
      {"   ~~~\n[[Project Plan]]\n\t~~~~\n[[Project Plan]]", "   ~~~\n[[Project Plan]]\n\t~~~~\n" + link},
      // Never closed: the rest of the note is left alone.
      {"```\n[[Project Plan]]\n[[Missing]]\n", "```\n[[Project Plan]]\n[[Missing]]\n"},
  };
  for (const auto& [in, want] : cases) {
    FakeLinks links;
    auto [out, n] = cv::convert(in, links);
    EXPECT_EQ(out, want) << in;
    // This includes the "[[Missing]]" in the fence that stays open to the end: links in code add
    // nothing to the count.
    EXPECT_EQ(n, 0u) << in;
  }
}

TEST(ImportConvert, EncodeDecodeAndImageNames) {
  // encode() works on UTF-8 bytes, so "é" becomes two escapes, and it escapes "/" too. href()
  // keeps "/" so that the folders of a path stay apart, and escapes parentheses, which could
  // otherwise end a Markdown destination early.
  EXPECT_EQ(cv::encode("a b/é#(x)"), "a%20b%2F%C3%A9%23%28x%29");
  EXPECT_EQ(cv::encode("-_.!~*';,@&=+$Az09"), "-_.!~*';,@&=+$Az09");
  EXPECT_EQ(cv::href("A b/c(d).md"), "A%20b/c%28d%29.md");
  EXPECT_EQ(cv::decode("a%20b%2fc%C3%A9"), "a b/cé");
  EXPECT_EQ(cv::decode("100%"), "100%");
  // A "%" without two hex digits after it stays as it is.
  EXPECT_EQ(cv::decode("%zz%4"), "%zz%4");
  // The byte 0xFF cannot occur in UTF-8, so decoding it would give invalid text; the escape is
  // left as written.
  EXPECT_EQ(cv::decode("x%FFy"), "x%FFy");
  for (auto name : {"a.png", "b.JPG", "c.jpeg", "d.Gif", "e.svg", "f.bmp", "g.webp", "h.avif", "x.y.png"})
    EXPECT_TRUE(cv::is_image(name)) << name;
  // The last ending decides, so "a.png.md" is no image.
  for (auto name : {"png", "a.", "a.pdf", "a.png.md", "a.pngx", ""}) EXPECT_FALSE(cv::is_image(name)) << name;
  EXPECT_EQ(vaskel::import::asset_name("Screen Shot 2024-01-01 at 10.00.png"), "Screen-Shot-2024-01-01-at-10.00.png");
  // The blank and both parentheses become one hyphen each, and the ending keeps its capitals.
  EXPECT_EQ(vaskel::import::asset_name("my photo(1).PNG"), "my-photo-1-.PNG");
  EXPECT_EQ(vaskel::import::asset_name("über_中文.png"), "über_中文.png");
}
