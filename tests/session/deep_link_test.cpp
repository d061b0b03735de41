#include <gtest/gtest.h>

#include "session/deep_link.hpp"
#include "support/tempdir.hpp"

using namespace vaskel;
using deep_link::Link;

namespace {

// Fields that are not set keep their defaults, so comparing with such a Link also checks that
// resolve filled in nothing else.
Link note(std::string rel, std::optional<std::string> text) {
  Link l;
  l.kind = Link::Kind::note;
  l.rel = std::move(rel);
  l.text = std::move(text);
  return l;
}
Link folder(std::string rel) {
  Link l;
  l.kind = Link::Kind::folder;
  l.rel = std::move(rel);
  return l;
}
Link search(std::string q) {
  Link l;
  l.kind = Link::Kind::search;
  l.query = std::move(q);
  return l;
}

}  // namespace

TEST(DeepLinkResolve, TableOfLinks) {
  vaskel::testing::TempVault v;
  v.note("projects/app.md", "# App\n\n- [ ] Buy milk\n\n###\n## Plan\nlast");
  v.note("a.md", "one\ntwo\n");
  std::filesystem::create_directories(v.notes() / "dir");
  const std::string long_q(201, 'x');
  // The limit of 200 counts characters and not bytes: this string is 600 bytes long and still
  // accepted, while 201 plain letters are refused.
  const std::string ok_q = [] {
    std::string s;
    for (int i = 0; i < 200; ++i) s += "\xE5\xAD\x97";  // 200 CJK characters
    return s;
  }();
  struct Case {
    std::string url;
    Link want;
  };
  const Case cases[] = {
      {"vaskel://open?note=projects/app", note("projects/app.md", std::nullopt)},
      {"vaskel://open?note=/projects/app.md/", note("projects/app.md", std::nullopt)},
      {"vaskel://open?note=a&line=0", note("a.md", "one")},
      {"vaskel://open?note=a&line=1", note("a.md", "one")},
      {"vaskel://open?note=a&line=%2B2", note("a.md", "two")},
      {"vaskel://open?note=a&line=3", note("a.md", std::nullopt)},  // the empty line after the last "\n"
      {"vaskel://open?note=a&line=-1", Link::invalid("line must be a number")},
      {"vaskel://open?note=a&line=99", Link::invalid("a.md has no line 99")},
      {"vaskel://open?note=projects/app&line=3", note("projects/app.md", "Buy milk")},
      {"vaskel://open?note=projects/app&line=5", note("projects/app.md", std::nullopt)},
      {"vaskel://open?note=projects/app&heading=Plan", note("projects/app.md", "Plan")},
      {"vaskel://open?note=projects/app&heading=Nope", Link::invalid("no heading Nope in projects/app.md")},
      {"vaskel://open?note=a&line=1&heading=x", Link::invalid("give line or heading, not both")},
      {"vaskel://open?note=missing", Link::invalid("no note missing.md in this vault")},
      {"vaskel://open?note=../x", Link::invalid("no note ../x.md in this vault")},
      {"vaskel://open?folder=/", folder("")},
      {"vaskel://open?folder=", folder("")},
      {"vaskel://open?folder=dir/", folder("dir")},
      {"vaskel://open?folder=nope", Link::invalid("no folder nope in this vault")},
      {"vaskel://open?note=a&note=b", Link::invalid("note is given twice")},
      {"vaskel://nope?x=1&x=2", Link::invalid("x is given twice")},
      {"vaskel://search?q=%20%20", Link::invalid("q must be 1\u2013200 characters")},
      {"vaskel://search?q=" + long_q, Link::invalid("q must be 1\u2013200 characters")},
      {"vaskel://search?q=" + ok_q, search(ok_q)},
      {"vaskel://search?q=+hello+world+", search("hello world")},
      {"vaskel://Open?note=a", Link::invalid("unknown action (open or search)")},
      {"VASKEL://open?note=a", note("a.md", std::nullopt)},
      {"vaskel://open?note=a&q=x", Link::invalid("unknown parameter q")},
      {"vaskel://open", Link::invalid("give one note or one folder")},
      {"vaskel://open?note=a&folder=dir", Link::invalid("give one note or one folder")},
      {"https://example.org/x", Link::invalid("not an vaskel:// link")},
      {"not a link", Link::invalid("not a link")},
      {"vaskel://open?note=a&x=" + std::string(2049, 'y'), Link::invalid("the link is too long")},
  };
  for (const auto& c : cases) EXPECT_EQ(deep_link::resolve(v.root(), c.url), c.want) << c.url;
  // Without a vault even a well-formed link cannot be resolved, and the reason says so instead of
  // naming a missing note.
  EXPECT_EQ(deep_link::resolve(std::nullopt, "vaskel://open?note=a"), Link::invalid("open a vault first"));
}

// The target file does exist behind the symlink, so checking that the path exists is not enough;
// where it really leads counts. The reply is the same as for a note that is missing.
TEST(DeepLinkResolve, NoteThroughALinkOutOfTheVaultIsRefused) {
  vaskel::testing::TempVault v;
  vaskel::testing::TempDir outside;
  outside.write("secret.md", "x");
  std::filesystem::create_directory_symlink(outside.path(), v.notes() / "out");
  EXPECT_EQ(deep_link::resolve(v.root(), "vaskel://open?note=out/secret"),
            Link::invalid("no note out/secret.md in this vault"));
  EXPECT_EQ(deep_link::resolve(v.root(), "vaskel://open?folder=out"), Link::invalid("no folder out in this vault"));
}

// Form encoding turns a slash into %2F and a space into "+". The ".md" stays in the link, and
// resolve does not add a second one.
TEST(DeepLinkUrl, FormEncodesTheRel) {
  EXPECT_EQ(deep_link::note_url("projects/app.md", 5), "vaskel://open?note=projects%2Fapp.md&line=5");
  EXPECT_EQ(deep_link::note_url("a b.md", std::nullopt), "vaskel://open?note=a+b.md");
  // What we build, we resolve.
  vaskel::testing::TempVault v;
  // The "&" in this name would start a new parameter if it were left unencoded, and the link would
  // then be refused.
  v.note("a b/c&d.md", "x");
  EXPECT_EQ(deep_link::resolve(v.root(), deep_link::note_url("a b/c&d.md", std::nullopt)),
            note("a b/c&d.md", std::nullopt));
}

// Comparing the dumped strings fixes the key order as well as the values. A note without text
// still writes "text" as null, whereas the other kinds have no such key.
TEST(DeepLinkJson, KindComesFirst) {
  EXPECT_EQ(note("a.md", std::nullopt).to_json().dump(), R"({"kind":"note","rel":"a.md","text":null})");
  EXPECT_EQ(folder("").to_json().dump(), R"({"kind":"folder","rel":""})");
  EXPECT_EQ(search("q").to_json().dump(), R"({"kind":"search","query":"q"})");
  EXPECT_EQ(Link::invalid("r").to_json().dump(), R"({"kind":"invalid","reason":"r"})");
}
