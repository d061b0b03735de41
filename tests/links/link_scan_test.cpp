// The scanners under the link grammar, where they promise more than the
// grammar's own tests show: bounds that let them skip work.
#include "links/link_scan.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/utf8.hpp"
#include "base/util.hpp"
#include "links/backlinks.hpp"

using namespace vaskel;

TEST(LinkScanKeys, NoCharacterLowerCasesToLessThanAThirdOfItsBytes) {
  // equals_key and the graph skip candidates more than three times longer
  // than a key; that is sound only while this holds for every character.
  std::size_t worst_num = 1, worst_den = 1;
  for (char32_t c = 1; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string one;
    utf8::append(one, c);
    const std::size_t lowered = util::lower(one).size();
    ASSERT_TRUE(link_scan::may_lower_to(one.size(), lowered)) << std::hex << static_cast<unsigned>(c);
    if (one.size() * worst_den > lowered * worst_num) {
      worst_num = one.size();
      worst_den = lowered;
    }
  }
  EXPECT_EQ(worst_num, 3u);  // U+212A KELVIN SIGN to "k", and its kin
  EXPECT_EQ(worst_den, 1u);
  EXPECT_TRUE(link_scan::equals_key("\xe2\x84\xaa\xe2\x84\xaa", "kk"));
  EXPECT_FALSE(
      link_scan::equals_key("\xe2\x84\xaa\xe2\x84\xaa"
                            "a",
                            "kk"));
}

// Non-ASCII candidates are settled by their last byte when it is ASCII, by
// full lowering otherwise; the answers are full lowering's.
TEST(LinkScanKeys, NonAsciiCandidatesCompareAsFullyLowered) {
  struct Case {
    const char* cand;
    const char* key;
    bool equal;
  };
  const Case cases[] = {
      {"Über", "über", true},
      {"ÜBER", "über", true},
      {"Übex", "über", false},
      {"Übe", "über", false},
      {"Garten/Ärger", "garten/ärger", true},
      {"Garten/Ärgeß", "garten/ärger", false},
      {"Straße", "straße", true},
      {"STRASSE", "straße", false},
      {"İx", "i\u0307x", true},
      {"xİ", "xi\u0307", true},  // lowering lengthens the last character
      {"ΣΑΣ", "σας", true},      // final sigma
      {"\xe2\x84\xaaK", "kk", true},
      {"\xe2\x84\xaaK", "k", false},
      {"日本", "日本", true},
      {"日本a", "日本", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(link_scan::equals_key(c.cand, c.key), c.equal) << c.cand << " / " << c.key;
    EXPECT_EQ(link_scan::equals_key(c.cand, c.key), util::lower(c.cand) == c.key) << c.cand;
  }
}

TEST(LinkScanWikiTargets, OverlappingOpenersShareTheirEnd) {
  auto targets = [](std::string_view line) {
    std::vector<std::string> out;
    link_scan::for_each_wiki_target(line, [&](std::size_t s, std::size_t e) {
      out.emplace_back(line.substr(s, e - s));
      return true;
    });
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(targets("[[[[a]]"), (V{"[[a", "a"}));
  EXPECT_EQ(targets("[[ a | b ]] [[ c ]]"), (V{"a", "c"}));
  EXPECT_EQ(targets("[[ [[ x  ]]"), (V{"[[ x", "x"}));
  EXPECT_EQ(targets("[[   ]] [[|y]]"), (V{"", ""}));
  EXPECT_EQ(targets("[[a|[[b]]"), (V{"a", "b"}));
  EXPECT_EQ(targets("[[\xe3\x80\x80x\xe3\x80\x80]]"), (V{"x"}));  // ideographic blanks trimmed
  EXPECT_EQ(targets("[[open"), V{});
}

TEST(LinkScanAngles, DestinationsInBrackets) {
  using O = std::optional<std::string_view>;
  EXPECT_EQ(link_scan::angle_destination("<my note.md>"), O("my note.md"));
  EXPECT_EQ(link_scan::angle_destination("  <a (b>  \"t\""), O("a (b"));
  EXPECT_EQ(link_scan::angle_destination("<>"), O(""));
  EXPECT_EQ(link_scan::angle_destination("<a>b"), std::nullopt);
  EXPECT_EQ(link_scan::angle_destination("<a<b>"), std::nullopt);
  EXPECT_EQ(link_scan::angle_destination("<a"), std::nullopt);
  EXPECT_EQ(link_scan::angle_destination("a>"), std::nullopt);
}

// Backlinks, the link graph and link rewriting each read an href into a
// link key (backlinks::href_to_rel, link_scan::append_href_key,
// link_scan::href_matches), all through link_scan::href_target: they must
// agree on every href, or a link that one of them follows the others miss.
TEST(LinkScanHrefs, EveryReaderDecodesAnHrefAlike) {
  struct Case {
    std::string href;
    std::optional<std::string> key;
  };
  const Case cases[] = {
      // percent escapes, either case of hex, bytes that make UTF-8 together
      {"My%20Note.md", "my note"},
      {"folder%2Falpha.md", "folder/alpha"},
      {"%e4%b8%AD.md", "\xe4\xb8\xad"},
      {"%E2%84%AA.md", "k"},  // KELVIN SIGN lower-cases to one byte
      {"a%23b.md", "a#b"},    // an encoded "#" is no anchor
      {"a%3Fb.md", "a?b"},
      {"a%+Ab", "a\nb"},  // a "+" before one digit is read as a sign
      {"a%00b", std::string("a\0b", 3)},
      // invalid escapes stay as written; malformed UTF-8 becomes U+FFFD
      {"x%4", "x%4"},
      {"100%", "100%"},
      {"%zz.md", "%zz"},
      {"%-A", "%-a"},
      {"%ff.md", "\xef\xbf\xbd"},
      {"%41\xff.md", "a\xef\xbf\xbd"},
      {"\xff.md", "\xef\xbf\xbd"},
      {"\xc3\x9c"
       "ber.MD",
       "\xc3\xbc"
       "ber"},
      // angle-bracket destinations keep their blanks; a title after them goes
      {"<my note.md>", "my note"},
      {"<Work/x y.md> \"Title\"", "work/x y"},
      {"<a%20b.md#x y>", "a b"},
      {"<a (b).md>", "a (b)"},
      {"<my note.md>x", "my"},
      {"<<my note.md>", "my"},
      {"<my note.md", "my"},
      {"<>", std::nullopt},
      {"<#alpha>", std::nullopt},
      // anchors and queries
      {"note.md#Heading", "note"},
      {"note.md?x=1#y", "note"},
      {"#alpha", std::nullopt},
      {"?q=1", std::nullopt},
      // blanks end a plain href
      {"my note.md", "my"},
      {"note.md \"Title\"", "note"},
      {"   ", std::nullopt},
      // leading "./" and "/"
      {"././a.md", "a"},
      {".//a", "a"},
      {"/./a", "./a"},
      {"%2E/a.md", "a"},
      {"../x.md", "../x"},
      {"/", std::nullopt},
      {".md", ""},
      // no note
      {"https://example.com/a.md", std::nullopt},
      {"C:alpha", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.href);
    std::string buffer;
    const auto target = link_scan::href_target(c.href, buffer);
    ASSERT_EQ(target.has_value(), c.key.has_value());
    if (target) {
      EXPECT_EQ(util::lower(backlinks::strip_md(*target)), *c.key);
    }
    EXPECT_EQ(backlinks::href_to_rel(c.href), c.key);
    std::string appended = "k:";
    EXPECT_EQ(link_scan::append_href_key(appended, c.href), c.key.has_value());
    EXPECT_EQ(appended, "k:" + c.key.value_or(""));
    if (c.key) {
      EXPECT_TRUE(link_scan::href_matches(c.href, *c.key));
    }
    EXPECT_FALSE(link_scan::href_matches(c.href, c.key.value_or("") + "x"));
  }
}

TEST(LinkScanHrefs, TargetKeepsTheNameAsWritten) {
  std::string buffer;
  using O = std::optional<std::string_view>;
  EXPECT_EQ(link_scan::href_target("./Jobs/My%20Note.MD#Top", buffer), O("Jobs/My Note.MD"));
  EXPECT_EQ(link_scan::href_target("<./Jobs/x y.md> \"t\"", buffer), O("Jobs/x y.md"));
  // A plain href is read in place.
  const std::string_view plain = "Jobs/x.md";
  const auto target = link_scan::href_target(plain, buffer);
  ASSERT_TRUE(target);
  EXPECT_EQ(target->data(), plain.data());
}

namespace {

// The hrefs the quick refusal is checked on: escapes (valid, cut short, with
// a sign), letter case, ".md" in any case, leading "./" and "/", bytes that
// are not ASCII, and the marks that make it leave the answer to
// href_matches.
std::string random_href(std::uint64_t& seed) {
  static const std::string_view parts[] = {
      "a",   "A", "b",  "k",  "%41", "%61", "%4",    "%",      "%+1",      "%2F",       "/",
      "./",  ".", "md", "MD", ".md", ".Md", "%2Emd", "%C3%84", "\xc3\xa4", "%E2%84%AA", "\xe2\x84\xaa",
      "%ff", " ", "#",  "?",  "<",   ">",   "%20",   "x:"};
  std::string out;
  seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
  const std::size_t n = (seed >> 33) % 7;
  for (std::size_t i = 0; i < n; ++i) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    out += parts[(seed >> 33) % std::size(parts)];
  }
  return out;
}

}  // namespace

// The refusal is only ever a shortcut: whenever it says an href cannot
// point at a key, href_matches says so too.
TEST(LinkScanHrefs, QuickRefusalNeverRefusesAMatch) {
  const std::string keys[] = {"a",         "aa", "ab",  "k",   "ak", "a/b", "b/a",  "\xc3\xa4",
                              "a\xc3\xa4", "md", ".md", "a b", "a/", ".",   "a\x01"};
  std::uint64_t seed = 7;
  std::size_t refused = 0, matched = 0;
  for (int i = 0; i < 200000; ++i) {
    const std::string href = random_href(seed);
    for (const std::string& key : keys) {
      const bool match = link_scan::href_matches(href, key);
      matched += match;
      if (!link_scan::href_cannot_match(href, key)) continue;
      ++refused;
      ASSERT_FALSE(match) << "\"" << href << "\" refused for \"" << key << "\"";
    }
  }
  // Both sides were reached: many refusals, and matches among what was left.
  EXPECT_GT(refused, 100000u);
  EXPECT_GT(matched, 1000u);
}

TEST(LinkScanHrefs, QuickRefusalOfPlainHrefsToOtherNotes) {
  struct Case {
    std::string_view href, key;
    bool refused;
  };
  const Case cases[] = {
      {"../Resources/Market%20Future%20Thread.md", "resources/market future threads", true},
      {"Market%20Future%20Thread.md", "market future thread", false},  // may match: left to href_matches
      {"Market%20Future%20THREAD.MD", "market future thread", false},
      {"a%2Fb.md", "b", false},  // the key is the href's end: left to href_matches
      {"a%2Fb.md", "c/b", true},
      {"a%2Fb.md", "a/c", true},
      {"x%41.md", "xb", true},
      {"x%41.md", "xa", false},
      {"x%+1", "x\x01", false},  // a signed escape is one byte
      {"x%+1", "x1", true},
      {"%%41", "%a", false},  // "%%41" decodes to "%A"
      {"%%41", "41", true},
      {"note.md.md", "note.md", false},  // only the last ".md" goes
      {"note.md.md", "note", true},
      {"My Note.md", "x", false},  // a blank: the first token counts, not settled here
      {"a.md#top", "x", false},
      {"\xc3\x84.md", "x", false},       // not ASCII
      {"%C3%84.md", "\xc3\xa4", false},  // its last byte decodes to 0x84: not settled
      {"", "a", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(link_scan::href_cannot_match(c.href, c.key), c.refused) << c.href << " / " << c.key;
    if (c.refused) {
      EXPECT_FALSE(link_scan::href_matches(c.href, c.key)) << c.href;
    }
  }
}
