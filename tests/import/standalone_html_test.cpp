// The standalone document of an HTML export: its fixed frame, and which
// image sources become data URLs and which the blank pixel.
#include "import/standalone_html.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/base64.hpp"
#include "support/tempdir.hpp"
#include <cctype>

namespace px = vaskel::print_export;
using vaskel::testing::TempDir;

namespace {

// Checks that an exported note needs no other file. assemble_html sets the body and the CSS into a
// fixed frame and swaps the addresses of image sources for data URLs, or for the blank pixel where
// a file may not or cannot be embedded. embed_fonts works on the CSS alone: it picks the
// @font-face blocks the body needs and gets their bytes through a callback. The image tests use
// real files below a temporary root, the font tests none. The length 10 is given here because the
// literal ends in two NUL bytes, which would otherwise cut it short.
const std::string kPng10("\x89PNG\r\n\x1a\n\0\0", 10);
// The 16 base64 characters of those ten bytes.
const std::string kPng10B64 = "iVBORw0KGgoAAA==";

// What the document holds between the note column's opening and closing.
std::string body_of(const std::string& doc) {
  // Ends at the last closing div, so a body with divs of its own comes back whole.
  const std::string open = "<div class=\"prose-note\">";
  const auto from = doc.find(open) + open.size();
  return doc.substr(from, doc.rfind("</div>") - from);
}

std::string encoded(const std::string& path) {
  std::string out;
  // The bytes must be unsigned: isalnum is undefined for negative values, and the two bytes of é
  // have to come out as %C3%A9. "/a b" becomes "/a%20b".
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_') out.push_back(static_cast<char>(c));
    else out += fmt::format("%{:02X}", c);
  }
  return out;
}

// The form with every byte but letters and digits encoded.
std::string encoded_all(const std::string& path) {
  // Slashes and dots are encoded as well: "/a.b" becomes "%2Fa%2Eb". The leading slash is lost
  // that way, so the caller writes its own after the host.
  std::string out;
  for (unsigned char c : path) {
    if (std::isalnum(c)) out.push_back(static_cast<char>(c));
    else out += fmt::format("%{:02X}", c);
  }
  return out;
}

}  // namespace

TEST(StandaloneHtml, FrameHoldsTheCssAndTheBodyInItsFixedLines) {
  // The given CSS comes first and the fixed rules after it, so at equal weight the fixed ones win.
  // The root need not exist here, as the body names no image.
  const std::string doc = px::assemble_html("<p>Hi</p>", "a { color: red }\nb { }", "/nowhere");
  EXPECT_EQ(doc,
            "<!doctype html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<style>\na { color: red }\nb { }\n"
            "@page { margin: 12mm 14mm; }\n"
            "html, body, #root { height: auto !important; overflow: visible !important; background: #fff "
            "!important; }\n"
            "body { margin: 0; background: #fff !important; }\n"
            ".prose-note { box-sizing: border-box !important; max-width: 760px; height: auto !important; overflow: "
            "visible !important; margin: 0 auto; padding: 12mm 16mm 16mm !important; }\n"
            "</style>\n</head>\n<body class=\"light\">\n<div class=\"prose-note\"><p>Hi</p></div>\n</body>\n</html>");
  EXPECT_EQ(doc.find("<script"), std::string::npos);
  EXPECT_EQ(doc.find("<title"), std::string::npos);
}

TEST(StandaloneHtml, ImageSourcesInsideTheRootAreEmbeddedAndOthersBecomeTheBlankPixel) {
  TempDir vault, outside;
  // These files share the same ten bytes, so in the expected results only the extension can change
  // the media type.
  vault.write(".vaskel/assets/pic.png", kPng10);
  vault.write(".vaskel/assets/UPPER.PNG", kPng10);
  vault.write(".vaskel/assets/raw", kPng10);
  vault.write(".vaskel/assets/a b é.jpg", kPng10);
  // This one and limit.gif stand on either side of the limit: one byte over gives the blank pixel,
  // exactly the limit is embedded.
  vault.write(".vaskel/assets/big.png", std::string(px::kMaxEmbeddedBytes + 1, 'x'));
  vault.write(".vaskel/assets/limit.gif", std::string(px::kMaxEmbeddedBytes, 'x'));
  outside.write("secret.png", kPng10);
  // The link's own path is inside the root and only its target is not, so comparing the path as
  // written would let it through.
  std::filesystem::create_symlink(outside / "secret.png", vault / "link.png");
  const std::string root = vault.path().string();
  // As the front end writes them: the absolute path, each segment encoded.
  const auto asset = [&](std::string_view rel) { return "asset://localhost" + encoded((vault / rel).string()); };
  const std::string pic = asset(".vaskel/assets/pic.png");
  const std::string blank(px::kBlankPixel);
  const std::string png = "data:image/png;base64," + kPng10B64;

  struct Case {
    std::string body, expected, why;
  } cases[] = {
      {"<p>no images</p>", "<p>no images</p>", "a body without asset URLs is kept"},
      {"<img src=\"" + pic + "\">", "<img src=\"" + png + "\">", "absolute, percent-encoded"},
      {"<img src='http://asset.localhost" + encoded((vault / ".vaskel/assets/pic.png").string()) + "'>",
       "<img src='" + png + "'>", "the other prefix"},
      {"<img src=\"asset://localhost/" + encoded_all((vault / ".vaskel/assets/pic.png").string()) + "\">",
       "<img src=\"" + png + "\">", "the whole path encoded, / as %2F"},
      {"<img src=\"" + asset(".vaskel/assets/UPPER.PNG") + "\">", "<img src=\"" + png + "\">", "upper-case extension"},
      {"<img src=\"" + asset(".vaskel/assets/raw") + "\">",
       "<img src=\"data:application/octet-stream;base64," + kPng10B64 + "\">", "no extension"},
      {"<img src=\"" + asset(".vaskel/assets/a b é.jpg") + "\">",
       "<img src=\"data:image/jpeg;base64," + kPng10B64 + "\">", "encoded space and accent"},
      {"<img src=\"asset://localhost" + encoded((outside / "secret.png").string()) + "\">",
       "<img src=\"" + blank + "\">", "outside the root"},
      {"<img src=\"" + asset("link.png") + "\">", "<img src=\"" + blank + "\">", "a link leading out of the root"},
      {"<img src=\"" + asset(".vaskel/assets/missing.png") + "\">", "<img src=\"" + blank + "\">", "missing file"},
      {"<img src=\"" + asset(".vaskel/assets") + "\">", "<img src=\"" + blank + "\">", "a folder"},
      {"<img src=\"" + asset(".vaskel/assets/big.png") + "\">", "<img src=\"" + blank + "\">", "one byte too large"},
      {"<img src=\"" + asset(".vaskel/assets/pic") + "%2.png\">", "<img src=\"" + blank + "\">",
       "a lone % stays a % (no such file)"},
      {"<a href=\"" + pic + "\">x</a>", "<a href=\"" + pic + "\">x</a>", "a link's target is copied"},
      {"<p>" + pic + "</p>", "<p>" + pic + "</p>", "an address in text"},
      {"<img alt=\"" + pic + "\" src=\"" + pic + "\">", "<img alt=\"" + pic + "\" src=\"" + pic + "\">",
       "the alt's address has no src= before it; the second address has no < before it"},
      {"<IMG SRC=\"" + pic + "\">", "<IMG SRC=\"" + pic + "\">", "SRC= in capitals is no source"},
      {"<Img src=\"" + pic + "\">", "<Img src=\"" + png + "\">", "Img with src="},
      {"<img src=" + pic + " alt=x>", "<img src=" + png + " alt=x>", "unquoted, ended by white space"},
  };
  // Two outcomes must be kept apart. An address taken as an image source is always replaced in
  // these cases, by the blank pixel if need be, so no dead address stays in the document. An
  // address elsewhere, as in a link or in text, is copied byte for byte.
  for (const auto& c : cases) EXPECT_EQ(body_of(px::assemble_html(c.body, "", root)), c.expected) << c.why;

  // Exactly the limit is still embedded.
  const std::string limit =
      body_of(px::assemble_html("<img src=\"" + asset(".vaskel/assets/limit.gif") + "\">", "", root));
  // Three x bytes encode to eHh4, so the start of the data is enough to show that the file itself
  // was embedded.
  EXPECT_TRUE(limit.starts_with("<img src=\"data:image/gif;base64,eHh4")) << limit.substr(0, 60);
}

TEST(StandaloneHtml, AnEmptyOrMissingRootEmbedsNothing) {
  TempDir vault;
  // The picture exists and its address is right, so the blank pixel below can only come from the
  // root.
  vault.write("pic.png", kPng10);
  const std::string body = "<img src=\"asset://localhost" + encoded((vault / "pic.png").string()) + "\">";
  const std::string blank = "<img src=\"" + std::string(px::kBlankPixel) + "\">";
  // An empty root must not be read as the file system's root or the working folder, which could
  // make every path count as inside.
  EXPECT_EQ(body_of(px::assemble_html(body, "", "")), blank);
  EXPECT_EQ(body_of(px::assemble_html(body, "", (vault / "gone").string())), blank);
  // The other checks compare against the constant itself and would follow a change to it; this one
  // would not.
  EXPECT_EQ(px::kBlankPixel.size(), 78u);
}

// The fonts of the page go inside the document: those the note's text and
// formulas can use, each as its WOFF2 file; no address of the program's own
// files is left.
namespace {

const std::string kFontCss =
    "@font-face{font-family:KaTeX_Main;font-style:normal;font-weight:400;src:url(/assets/KaTeX_Main-Regular-B22.woff2) "
    "format(\"woff2\"),url(/assets/KaTeX_Main-Regular-C.woff) format(\"woff\"),url(/assets/KaTeX_Main-Regular-D.ttf) "
    "format(\"truetype\")}\n"
    "@font-face{font-family:Inter Variable;font-weight:100 900;src:url(/assets/inter-cyrillic-wght.woff2)format(\"woff2-"
    "variations\");unicode-range:U+301,U+400-45F,U+490-491}\n"
    "@font-face{font-family:Inter Variable;font-weight:100 900;src:url(/assets/inter-latin-wght.woff2)format(\"woff2-"
    "variations\");unicode-range:U+??,U+131,U+2000-206F}\n"
    "@font-face{font-family:\"Fira Code\";src:url(\"app://localhost/assets/fira-code.woff2\") format(\"woff2\")}\n"
    "@font-face{font-family:Gone;src:url(/assets/gone.woff2) format(\"woff2\")}\n"
    "body{font-family:Inter Variable}";

std::optional<std::string> font_file(std::string_view key) {
  if (key == "/assets/gone.woff2") return std::nullopt;
  return "bytes of " + std::string(key);
}

std::string data_of(const std::string& key) {
  return "url(data:font/woff2;base64," + vaskel::base64::encode("bytes of " + key) + ")";
}

}  // namespace

// A block with a range is kept when the body has a character in it, and the KaTeX block when the
// body has a formula. Fira Code has neither condition and is kept in each case, though no body
// here holds code.
TEST(StandaloneHtmlFonts, CarriesTheFontsTheNoteUsesAndNothingElse) {
  struct Case {
    const char* why;
    std::string body;
    std::vector<std::string> kept;
  };
  const std::vector<Case> cases = {
      {"plain Latin text", "<p>Hi there</p>", {"/assets/inter-latin-wght.woff2", "/assets/fira-code.woff2"}},
      {"Cyrillic text too",
       "<p>Hi \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82</p>",
       {"/assets/inter-cyrillic-wght.woff2", "/assets/inter-latin-wght.woff2", "/assets/fira-code.woff2"}},
      {"a formula",
       "<p><span class=\"katex-display\"><span class=\"katex\">x</span></span></p>",
       {"/assets/KaTeX_Main-Regular-B22.woff2", "/assets/inter-latin-wght.woff2", "/assets/fira-code.woff2"}},
  };
  const std::vector<std::string> all = {"/assets/KaTeX_Main-Regular-B22.woff2", "/assets/inter-cyrillic-wght.woff2",
                                        "/assets/inter-latin-wght.woff2", "/assets/fira-code.woff2"};
  for (const auto& c : cases) {
    const std::string css = px::embed_fonts(kFontCss, c.body, font_file);
    // This covers the kept blocks too: their WOFF and TTF alternatives must go along with the
    // addresses. The keys inside the fonts' bytes do not disturb the search, as base64 hides them.
    EXPECT_EQ(css.find("/assets/"), std::string::npos) << c.why << "\n" << css;
    EXPECT_EQ(css.find("Gone"), std::string::npos) << c.why;
    for (const auto& key : all) {
      // Each key is checked both ways, so a font too many fails just as a missing one does.
      const bool want = std::find(c.kept.begin(), c.kept.end(), key) != c.kept.end();
      EXPECT_EQ(css.find(data_of(key)) != std::string::npos, want) << c.why << ": " << key;
    }
    EXPECT_NE(css.find("body{font-family:Inter Variable}"), std::string::npos) << c.why;
  }
  // Each kept block keeps its other declarations and its WOFF2 format word.
  const std::string formula = px::embed_fonts(kFontCss, "<span class=\"katex\">x</span>", font_file);
  // Of the three sources in the block only the WOFF2 one is left, and the declarations before it
  // are unchanged.
  EXPECT_NE(formula.find("@font-face{font-family:KaTeX_Main;font-style:normal;font-weight:400;src:" +
                         data_of("/assets/KaTeX_Main-Regular-B22.woff2") + " format(\"woff2\")}"),
            std::string::npos)
      << formula;
  // The CSS given has no space between url(...) and format here; the result has one. The range
  // must stay, or the browser would use this face for characters it was not meant for.
  EXPECT_NE(formula.find(data_of("/assets/inter-latin-wght.woff2") +
                         " format(\"woff2-variations\");unicode-range:U+??,U+131,U+2000-206F}"),
            std::string::npos)
      << formula;
  // Without a source of fonts no @font-face is left.
  EXPECT_EQ(px::embed_fonts(kFontCss, "<p>Hi</p>", {}), "\n\n\n\n\nbody{font-family:Inter Variable}");
}
