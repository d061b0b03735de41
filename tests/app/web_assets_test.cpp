/*
 * Checks the way from a request to an asset: the request becomes a key, the key is found in a
 * sorted table, and the file's bytes are unpacked and given a content type. It also covers the
 * script hashes, the page policy that lists them and the application context that refers to the
 * table and carries the policy. The tables are built by hand in the tests.
 */
#include "app/web_assets.hpp"

#include <array>
#include <ostream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "app/context.hpp"

namespace vaskel::app {
namespace {

struct Case {
  const char* name;  // the case's suffix of the test name
  const char* request;
  const char* key;
};

// Readable in failure messages and in the test list, never raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << '"' << c.request << "\" -> \"" << c.key << '"'; }

class ResolveKey : public ::testing::TestWithParam<Case> {};

TEST_P(ResolveKey, FindsTheFileOrFallsBackToThePage) {
  // The lookup sees the files only through the callback below, so this set decides each case.
  // "/about.html" and "/docs/index.html" are there for the two fallbacks, an added ".html" and a
  // folder's index.
  const std::set<std::string> keys{"/index.html", "/vaskel-icon.png", "/assets/index-1a2b3c4d.js", "/about.html",
                                   "/docs/index.html"};
  auto exists = [&](std::string_view k) { return keys.contains(std::string(k)); };
  EXPECT_EQ(resolve_key(GetParam().request, exists), GetParam().key);
}

// "/docs/" shows the longest way: neither "/docs" nor "/docs.html" is in the set, so
// "/docs/index.html" answers. A request that matches no file gets the main page instead of an
// error, even when it asked for a script. The names must be unique and made of letters and digits,
// because they become part of the test names.
INSTANTIATE_TEST_SUITE_P(
    Lookup, ResolveKey,
    ::testing::Values(Case{"Root", "/", "/index.html"}, Case{"Empty", "", "/index.html"},
                      Case{"Page", "/index.html", "/index.html"}, Case{"Icon", "/vaskel-icon.png", "/vaskel-icon.png"},
                      Case{"Script", "/assets/index-1a2b3c4d.js", "/assets/index-1a2b3c4d.js"},
                      Case{"QueryAndFragmentCut", "/assets/index-1a2b3c4d.js?v=2#top", "/assets/index-1a2b3c4d.js"},
                      Case{"HtmlAdded", "/about", "/about.html"}, Case{"HtmlAddedAfterSlash", "/about/", "/about.html"},
                      Case{"FolderIndex", "/docs", "/docs/index.html"},
                      Case{"FolderIndexAfterSlash", "/docs/", "/docs/index.html"},
                      Case{"UnknownIsThePage", "/nowhere", "/index.html"},
                      Case{"MissingScriptIsThePage", "/assets/gone.js", "/index.html"},
                      Case{"DotDotIsThePage", "/../etc/passwd", "/index.html"}),
    [](const ::testing::TestParamInfo<Case>& c) { return std::string(c.param.name); });

TEST(ContentType, ByExtension) {
  // The extension is compared without regard to case. It must belong to the last part of the path:
  // the dot in "/assets.d/file" is the folder's, so that file gets the general type, like one with
  // no extension.
  const std::array<std::pair<const char*, const char*>, 12> table{{
      {"/index.html", "text/html"},
      {"/assets/index-x.js", "text/javascript"},
      {"/assets/m.mjs", "text/javascript"},
      {"/assets/index-x.css", "text/css"},
      {"/vaskel-icon.png", "image/png"},
      {"/ICON.PNG", "image/png"},
      {"/assets/inter-latin-400.woff2", "font/woff2"},
      {"/assets/KaTeX_Main-Regular.woff", "font/woff"},
      {"/assets/KaTeX_Main-Regular.ttf", "font/ttf"},
      {"/assets/logo.svg", "image/svg+xml"},
      {"/assets/noext", "application/octet-stream"},
      {"/assets.d/file", "application/octet-stream"},
  }};
  for (const auto& [key, type] : table) EXPECT_EQ(content_type(key), type) << key;
}

TEST(Assets, ScriptsAndPages) {
  EXPECT_TRUE(is_script("/assets/a.js"));
  EXPECT_TRUE(is_script("/assets/a.MJS"));
  EXPECT_FALSE(is_script("/assets/a.json"));
  // Only the last extension counts, so a source map is not a script.
  EXPECT_FALSE(is_script("/assets/a.js.map"));
  EXPECT_TRUE(is_page("/index.html"));
  EXPECT_FALSE(is_page("/index.htm"));
}

TEST(Assets, CompressedFilesDecompressToTheirBytes) {
  std::string big;
  for (int i = 0; i < 20000; ++i)
    big += "export const line" + std::to_string(i) + " = " + std::to_string(i * 7) + ";\n";
  // The empty string is a case of its own: its packed form still has bytes, and unpacking them
  // must give an empty result, not an error.
  for (const std::string& original : {std::string(), std::string("<!doctype html>"), big}) {
    const std::string packed = compress(original);
    ASSERT_FALSE(packed.empty());
    // The file only views the packed bytes, so packed has to live as long as it. The last field is
    // the size expected after unpacking.
    const EmbeddedFile f{"/x", {reinterpret_cast<const std::uint8_t*>(packed.data()), packed.size()}, original.size()};
    auto out = decompress(f);
    ASSERT_TRUE(out) << out.error().message();
    EXPECT_EQ(*out, original);
  }
  EXPECT_LT(compress(big).size(), big.size() / 5);
}

TEST(Assets, ABrokenStreamOrAWrongSizeIsAnError) {
  // The text is 12 bytes long. The calls below that pass 12 therefore fail for their stream, those
  // with 11 and 13 for their size.
  const std::string packed = compress("hello, world");
  const auto bytes = [&](std::string_view s) {
    return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  };
  EXPECT_FALSE(decompress({"/a", bytes(packed), 11}));  // one byte short
  EXPECT_FALSE(decompress({"/a", bytes(packed), 13}));  // one byte more
  // The size is right, but half of the stream is cut off.
  EXPECT_FALSE(decompress({"/a", bytes(std::string_view(packed).substr(0, packed.size() / 2)), 12}));
  auto e = decompress({"/b", bytes("not brotli at all"), 12});
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().kind(), ErrorKind::other);
}

TEST(Assets, FindFileInASortedTable) {
  // Keep the entries in byte order of their keys when adding one, since the lookup is meant for a
  // sorted table.
  static const std::array<EmbeddedFile, 3> files{{{"/assets/a.js", {}, 0}, {"/index.html", {}, 0}, {"/z.png", {}, 0}}};
  const AssetTable table{files, {}};
  // Comparing addresses shows that the result points into the table and is not a copy.
  EXPECT_EQ(find_file(table, "/index.html"), &files[1]);
  EXPECT_EQ(find_file(table, "/z.png"), &files[2]);
  EXPECT_EQ(find_file(table, "/assets/a.js"), &files[0]);
  // The beginning of a key is not a match.
  EXPECT_EQ(find_file(table, "/index"), nullptr);
  // Sorts after "/z.png", since '.' comes before 'z', so the search reaches the end of the table.
  EXPECT_EQ(find_file(table, "/zz"), nullptr);
  EXPECT_EQ(find_file(AssetTable{}, "/index.html"), nullptr);
}

TEST(ScriptHash, IsTheBase64Sha256InItsSourceForm) {
  // The single quotes are part of the value, as a content policy wants them around a hash.
  EXPECT_EQ(script_hash(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  EXPECT_EQ(script_hash("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
  // The length does not depend on the script: 8 characters for the quote and "sha256-", 44 for the
  // base64 of 32 bytes, and 1 for the closing quote.
  EXPECT_EQ(script_hash(std::string(100000, 'x')).size(), 53u);
}

TEST(Policy, AddsAScriptSourceWithEveryHash) {
  // These are no real digests. The policy takes the strings as they are, in the given order, after
  // 'self'.
  const std::array<std::string_view, 2> hashes{"'sha256-AAA='", "'sha256-BBB='"};
  EXPECT_EQ(page_policy(hashes),
            "default-src 'self'; connect-src ipc: http://ipc.localhost; font-src 'self'; img-src 'self' asset: "
            "http://asset.localhost data: https:; style-src 'self' 'unsafe-inline'; script-src 'self' "
            "'sha256-AAA=' 'sha256-BBB='");
  EXPECT_EQ(page_policy({}), std::string(kBasePolicy) + "; script-src 'self'");
  // The second argument adds a source in front of those that connect-src already has.
  EXPECT_NE(page_policy({}, "'self'").find("connect-src 'self' ipc: http://ipc.localhost;"), std::string::npos);
}

TEST(Context, DeclaresTheMainWindowAndThePolicy) {
  // The table only views the hashes, and the context keeps the table's address, as checked below.
  // Both must outlive the context.
  static const std::array<std::string_view, 1> hashes{"'sha256-CCC='"};
  const AssetTable table{{}, hashes};
  const AppContext c = build_context(table);
  EXPECT_EQ(c.product_name, "Vaskel");
  EXPECT_EQ(c.identifier, "app.vaskel");
  EXPECT_EQ(c.description, "Local-first markdown notes");
  ASSERT_EQ(c.windows.size(), 1u);
  const WindowSpec& main = c.windows.front();
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.title, "Vaskel");
  EXPECT_EQ(main.width, 1656);
  EXPECT_EQ(main.height, 1180);
  EXPECT_EQ(main.min_width, 800);
  EXPECT_EQ(main.min_height, 600);
  EXPECT_TRUE(main.visible);
  EXPECT_TRUE(main.centered);
  EXPECT_TRUE(main.overlay_title_bar);
  // The query carries the window's label.
  EXPECT_EQ(main.url(), "app://localhost/index.html?window=main");
  EXPECT_EQ(c.deep_link_schemes, std::vector<std::string>{"vaskel"});
  EXPECT_EQ(c.policy, page_policy(hashes));
  EXPECT_EQ(c.assets, &table);
  // Unlike the main window, the print window starts hidden and has no overlay title bar.
  EXPECT_FALSE(print_window_spec().visible);
  EXPECT_FALSE(print_window_spec().overlay_title_bar);
}

}  // namespace
}  // namespace vaskel::app
