// The filter that backlinks run over a note before parsing its links: it
// may pass lines that do not link, never skip one that does.
#include "links/link_filter.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "base/util.hpp"
#include "links/backlinks.hpp"
#include "support/tempdir.hpp"

using namespace vaskel;
using link_scan::LinkFilter;

namespace {

// The lines the filter leaves, as offsets into the text.
std::vector<std::size_t> left_lines(const LinkFilter& f, std::string_view text) {
  std::vector<std::size_t> out;
  f.for_each_line(text,
                  [&](std::string_view line) { out.push_back(static_cast<std::size_t>(line.data() - text.data())); });
  return out;
}

// The lines that link, by the parse itself.
std::vector<std::size_t> linking_lines(std::string_view text, std::string_view key, std::string_view base) {
  std::vector<std::size_t> out;
  link_scan::for_each_candidate_line(text, [&](std::string_view line) {
    if (link_scan::line_links(line, key, base)) out.push_back(static_cast<std::size_t>(line.data() - text.data()));
  });
  return out;
}

}  // namespace

// The filter knows only two characters outside ASCII that lower-case to
// ASCII; a new ICU that adds one must fail here, not skip links silently.
TEST(LinkFilter, OnlyKelvinAndDottedCapitalILowerCaseToAscii) {
  std::vector<char32_t> found;
  for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string one;
    utf8::append(one, c);
    const std::string lowered = util::lower(one);
    bool ascii = lowered.empty();
    for (const char b : lowered) ascii = ascii || static_cast<unsigned char>(b) < 0x80;
    if (ascii) found.push_back(c);
  }
  EXPECT_EQ(found, (std::vector<char32_t>{0x130, 0x212A}));
}

TEST(LinkFilter, RunIsTheLongestAsciiStretchOfTheBase) {
  struct Case {
    std::string_view key, base, needle;
  };
  const Case cases[] = {
      {"folder/hub note", "hub note", "hub note"},
      {"caf\u00e9 au lait", "caf\u00e9 au lait", " au lait"},
      {"i\u0307stanbul", "i\u0307stanbul", "stanbul"},
      {"\u65e5\u672c\u8a9e", "\u65e5\u672c\u8a9e", ""},  // none: every note is read
      {"ab", "ab", ""},                                  // too short to tell notes apart
      {"a/b", "x", ""},                                  // not the key's end: no filter
  };
  for (const Case& c : cases) EXPECT_EQ(LinkFilter(c.key, c.base).needle(), c.needle) << c.key;
}

// One line each: whether the filter leaves it, and whether it links (the
// filter may leave lines that do not).
TEST(LinkFilter, LinesLeftForTheParse) {
  struct Case {
    std::string_view key, line;
    bool left, links;
  };
  const Case cases[] = {
      {"hub note", "[[Hub Note]]", true, true},
      {"hub note", "[[HUB NOTE|alias]] and more", true, true},
      {"hub note", "[x](Hub%20Note.md)", true, true},      // a blank spelled as an escape
      {"hub note", "[x](%48ub%20N%6Fte.MD)", true, true},  // letters spelled too
      {"hub note", "[x](%+48ub%20note)", false, false},    // "%+4" is one byte, then "8ub"
      {"hub note", "[x](Hub%2520Note.md)", false, false},  // decoded once: "%20" stays
      {"hub note", "[x](Other%20Note.md) [[Other]]", false, false},
      {"hub note", "plain text, hub and note apart", false, false},
      {"hub note", "[[Hub Note#Part]]", true, false},  // wiki targets keep "#"
      {"dir/hub note", "[x](./dir/hub%20note.md#top)", true, true},
      {"dir/hub note", "[x](../dir%2Fhub%20note.md)", true, false},  // leading "../" is kept
      {"dir/hub note", "[[hub note]]", true, true},                  // wiki links by the base
      {"key note", "[[\u212Aey Note]]", true, true},                 // KELVIN SIGN lower-cases to "k"
      {"key note", "[x](%E2%84%AAey%20note)", true, true},           // and spelled as escapes
      {"index", "[[\u0130ndex]]", true, false},                      // "i" and a dot: not "index"
      {"i\u0307ndex", "[[\u0130NDEX]]", true, true},
      {"caf\u00e9 au lait", "[[CAF\u00c9 AU LAIT]]", true, true},
      {"caf\u00e9 au lait", "[x](caf%C3%A9%20au%20lait.md)", true, true},
      {"caf\u00e9 au lait", "[[Caf\u00e9 au the]]", false, false},
      {"\u65e5\u672c", "[[\u65e5\u672c]]", true, true},  // no run: every line with a mark
      {"100%", "[x](100%25.md) [[100%]]", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " / " + std::string(c.line));
    const std::string key(c.key);
    const std::string_view base = backlinks::base_key(key);
    const LinkFilter f(key, base);
    EXPECT_EQ(link_scan::line_links(c.line, key, base), c.links);
    EXPECT_EQ(!left_lines(f, c.line).empty(), c.left);
  }
}

namespace {

struct Rng {
  std::uint64_t seed;
  std::size_t below(std::size_t n) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::size_t>(seed >> 33) % n;
  }
};

// A key as a link could write it: each character as is, in upper case, as
// an escape (either case of hex digits, or signed), KELVIN SIGN for "k",
// U+0130 for "i" and a dot; now and then one dropped or doubled.
std::string spell(std::string_view key, Rng& r) {
  static constexpr char hex[] = "0123456789ABCDEF0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < key.size(); ++i) {
    const auto c = static_cast<unsigned char>(key[i]);
    if (key.substr(i).starts_with("i\xcc\x87") && r.below(2) == 0) {
      out += "\xc4\xb0";
      i += 2;
      continue;
    }
    switch (r.below(8)) {
      case 0: {
        const std::size_t lower_hex = r.below(2) * 16;
        out += '%';
        out += hex[(c >> 4) + lower_hex];
        out += hex[(c & 15) + lower_hex];
        break;
      }
      case 1: out += c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : static_cast<char>(c); break;
      case 2:
        if (c == 'k') out += "\xe2\x84\xaa";
        else if (c < 16) out += std::string("%+") + hex[c];
        else out += static_cast<char>(c);
        break;
      case 3:
        if (r.below(8) == 0) break;  // dropped
        out += static_cast<char>(c);
        if (r.below(8) == 0) out += static_cast<char>(c);  // doubled
        break;
      default: out += static_cast<char>(c);
    }
  }
  return out;
}

// Lines of link marks, noise and links to spellings of the keys.
std::string random_text(Rng& r, const std::vector<std::string>& keys) {
  static const std::string_view noise[] = {
      "[[", "]]", "](",   ")", "(", "[", "|", "#",  "%20", "%",    "%4",           "%+",       "/",      "./",   ".md",
      " ",  "\n", "\r\n", "x", "<", ">", "?", "\t", "hub", "Note", "\xe2\x84\xaa", "\xc4\xb0", "%E2%84", "ndex", "dir"};
  static const std::string_view before[] = {"", "./", "/", "././", "<", " "};
  static const std::string_view after[] = {"", ".md", ".MD", "#top", "?v=1", ">", " \"t\"", "|alias", "x"};
  std::string out;
  for (std::size_t n = r.below(10); n > 0; --n) {
    if (r.below(3) == 0) {
      out += noise[r.below(std::size(noise))];
      continue;
    }
    const std::string name = spell(keys[r.below(keys.size())], r);
    const std::string_view pre = before[r.below(std::size(before))], post = after[r.below(std::size(after))];
    if (r.below(2) == 0) out += "[[" + std::string(pre) + name + std::string(post) + "]]";
    else out += "[t](" + std::string(pre) + name + std::string(post) + ")";
  }
  return out;
}

}  // namespace

// Random texts of link marks, escapes, letter cases and the two characters
// above: every linking line is among those left, in order and each once,
// and the filter still rules out many texts.
TEST(LinkFilter, NeverSkipsALinkingLine) {
  const std::vector<std::string> keys = {"hub note",    "dir/hub note", "hub",        "key note", "dir/hub",
                                         "i\u0307ndex", "hub/note",     "hub%20note", "note.md",  "a\tb"};
  Rng rng{11};
  std::size_t linked = 0, ruled_out = 0;
  for (int i = 0; i < 100000; ++i) {
    const std::string text = random_text(rng, keys);
    for (const std::string& key : keys) {
      const std::string_view base = backlinks::base_key(key);
      const LinkFilter f(key, base);
      const auto left = left_lines(f, text);
      const auto links = linking_lines(text, key, base);
      linked += !links.empty();
      ruled_out += left.empty();
      ASSERT_TRUE(std::is_sorted(left.begin(), left.end()) &&
                  std::adjacent_find(left.begin(), left.end()) == left.end())
          << text;
      for (const std::size_t at : links)
        ASSERT_TRUE(std::binary_search(left.begin(), left.end(), at))
            << "key \"" << key << "\" text \"" << text << "\"";
    }
  }
  EXPECT_GT(linked, 50000u);
  EXPECT_GT(ruled_out, 400000u);
}

// A note of escapes that could each stand in a run of blanks: past the
// budget they are all left to the parse, which still finds the one link.
TEST(LinkFilter, ManyEscapesCostABoundedNumberOfTries) {
  const std::string key = "a b c d e f g h i j";
  const LinkFilter f(key, key);
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "%20%20 a b c\n";
  text += "[x](a%20b%20c%20d%20e%20f%20g%20h%20i%20j.md)\n";
  std::size_t left = 0, linking = 0;
  f.for_each_line(text, [&](std::string_view line) {
    ++left;
    linking += link_scan::line_links(line, key, key);
  });
  EXPECT_EQ(linking, 1u);
  EXPECT_GE(left, 1u);
}

// Through the real walk: notes the filter rules out or lets through give
// the same answer as reading every line.
TEST(LinkFilter, BacklinksOfATrickyVault) {
  vaskel::testing::TempVault v;
  v.note("Dir/Hub Note.md", "[[Hub Note]] of itself\n");
  v.note("wiki.md", "x\n[[hub note]]\n[[Dir/HUB NOTE|h]]\n");
  v.note("md.md", "[a](Dir/Hub%20Note.md)\r\n[b](%44ir%2F%48ub%20note.MD#top)\n");
  v.note("near.md", "hub note in text, [[Hub Notes]], [x](Hub%2520Note.md)\n");
  v.note("none.md", "[[Other]] [x](Other%20Note.md)\n");
  auto r = backlinks::backlinks(v.root(), "Dir/Hub Note.md");
  ASSERT_TRUE(r) << r.error().message();
  std::vector<std::string> rels;
  for (const auto& b : *r) rels.push_back(b.rel + ":" + std::to_string(b.count));
  EXPECT_EQ(rels, (std::vector<std::string>{"md.md:2", "wiki.md:2"}));
}
