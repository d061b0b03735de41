/*
 * Builds a single HTML document from a rendered body and its CSS. assemble_html sends the body
 * through rewrite_body, which finds asset addresses and has embedded replace those in img elements
 * with data URLs, then wraps the result in a fixed page. embed_fonts works on the CSS alone and is
 * not called by assemble_html: to carry fonts inside, a caller runs it first and passes its result
 * on as page_css. Nothing is shared between calls, and files that cannot be used lead to a blank
 * pixel or a dropped font rule, not to an error.
 */
#include "import/standalone_html.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "base/base64.hpp"
#include "base/fileio.hpp"
#include "base/paths.hpp"
#include "base/percent.hpp"
#include "base/utf8.hpp"
#include "base/util.hpp"

namespace vaskel::print_export {

namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 2> kAssetPrefixes = {"asset://localhost/", "http://asset.localhost/"};

std::string_view media_type(const fs::path& file) {
  // The type comes from the extension alone, in any letter case; the bytes are not looked at.
  std::string ext = file.extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  for (char& c : ext) c = util::ascii_lower(c);
  if (ext == "png") return "image/png";
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "gif") return "image/gif";
  if (ext == "webp") return "image/webp";
  if (ext == "svg") return "image/svg+xml";
  return "application/octet-stream";
}

// Where the URL path ends: a quote, ")" or any Unicode white space.
std::size_t url_path_end(std::string_view s, std::size_t from) {
  for (std::size_t i = from; i < s.size();) {
    const char c = s[i];
    if (c == '"' || c == '\'' || c == ')') return i;
    // utf8::next moves i past the character, so its start is kept: the white space itself must
    // stay outside the address. Decoding is needed because spaces such as U+3000 take several
    // bytes.
    const std::size_t at = i;
    if (util::is_white_space(utf8::next(s, i))) return at;
  }
  return s.size();
}

// An img element's src: the last "<" before the address opens "<img" (any
// case) and the text from it to the address holds "src=".
bool is_image_source(std::string_view before) {
  // For an address in a link, the last "<" opens "<a", so the answer is no and rewrite_body copies
  // the address unchanged.
  const auto lt = before.rfind('<');
  if (lt == std::string_view::npos) return false;
  const std::string_view element = before.substr(lt);
  return element.size() >= 4 && util::ascii_iequals(element.substr(0, 4), "<img") &&
         element.find("src=") != std::string_view::npos;
}

std::string embedded(std::string_view url_path, std::string_view vault_root) {
  // The shell's asset addresses carry the absolute path after the host,
  // its segments encoded (or all of it, "/" as %2F): the same reading as
  // the asset scheme's, whatever the number of slashes.
  std::string decoded = fileio::lossy_utf8(percent::decode(url_path));
  // "%2Fv%2Fa.png" and "/v/a.png" both end up as "v/a.png" here, and the single "/" put back below
  // makes either one absolute.
  decoded.erase(0, decoded.find_first_not_of('/'));
  const fs::path file = "/" + decoded;
  std::error_code ec;
  // Links and ".." must be resolved in both paths before they are compared: a link inside the
  // vault that points outside it then counts as outside. canonical also fails for a missing file,
  // which gives the blank pixel.
  const fs::path image = fs::canonical(file, ec);
  if (ec || vault_root.empty()) return std::string(kBlankPixel);
  const fs::path root = fs::canonical(fs::path(vault_root), ec);
  if (ec || !paths::is_within(root, image)) return std::string(kBlankPixel);
  // A huge file is not read at all.
  const auto size = fs::file_size(image, ec);
  if (ec || size > kMaxEmbeddedBytes) return std::string(kBlankPixel);
  const auto bytes = fileio::read_file(image);
  // The size is tested again on the bytes read, since the file may have grown after file_size.
  if (!bytes || bytes->size() > kMaxEmbeddedBytes) return std::string(kBlankPixel);
  return fmt::format("data:{};base64,{}", media_type(image), base64::encode(*bytes));
}

std::string rewrite_body(std::string_view body, std::string_view vault_root) {
  std::string out;
  out.reserve(body.size());
  std::string_view rest = body;
  while (true) {
    std::size_t at = std::string_view::npos, prefix_len = 0;
    for (auto prefix : kAssetPrefixes) {
      const auto found = rest.find(prefix);
      // npos is the largest value, so a prefix that is not found never wins and the earliest
      // address of either form is taken.
      if (found < at) at = found, prefix_len = prefix.size();
    }
    if (at == std::string_view::npos) break;
    out.append(rest.substr(0, at));
    const std::size_t end = url_path_end(rest, at + prefix_len);
    const std::string_view url_path = rest.substr(at + prefix_len, end - at - prefix_len);
    if (is_image_source(rest.substr(0, at))) out += embedded(url_path, vault_root);
    else out.append(rest.substr(at, end - at));
    rest.remove_prefix(end);
  }
  out.append(rest);
  return out;
}

// ---- fonts -------------------------------------------------------------

std::string_view trim(std::string_view s) {
  // The result is a view into the same text, not a copy; embed_fonts relies on this when it works
  // out where a value stands in its block.
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

std::string_view unquote(std::string_view s) {
  s = trim(s);
  if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front()) s = s.substr(1, s.size() - 2);
  return s;
}

// The value of a declaration inside one block's text, or empty.
std::string_view declaration(std::string_view block, std::string_view name) {
  for (std::size_t at = block.find(name); at != std::string_view::npos; at = block.find(name, at + 1)) {
    // The name must start a declaration: a search for "src" passes over "x-src", where a "-"
    // stands before it.
    const bool starts = at == 0 || block[at - 1] == '{' || block[at - 1] == ';' || block[at - 1] == ' ' ||
                        block[at - 1] == '\n' || block[at - 1] == '\t';
    std::size_t colon = at + name.size();
    while (colon < block.size() && block[colon] == ' ') ++colon;
    if (!starts || colon >= block.size() || block[colon] != ':') continue;
    const std::size_t end = block.find_first_of(";}", colon);
    return trim(block.substr(colon + 1, (end == std::string_view::npos ? block.size() : end) - colon - 1));
  }
  return {};
}

// Whether a unicode-range ("U+0-FF,U+131,U+1F??") holds one of the code
// points; no range holds them all.
bool range_meets(std::string_view ranges, const std::vector<char32_t>& points) {
  // A font without a unicode-range covers every character, so it is kept.
  if (ranges.empty()) return true;
  while (!ranges.empty()) {
    const std::size_t comma = ranges.find(',');
    std::string_view part = trim(ranges.substr(0, comma));
    ranges = comma == std::string_view::npos ? std::string_view{} : ranges.substr(comma + 1);
    if (part.size() < 3 || (part[0] != 'U' && part[0] != 'u') || part[1] != '+') continue;
    part.remove_prefix(2);
    std::string lo(part), hi(part);
    if (const auto dash = part.find('-'); dash != std::string_view::npos) {
      lo = std::string(part.substr(0, dash));
      hi = std::string(part.substr(dash + 1));
    } else {
      for (char& c : lo)
        if (c == '?') c = '0';
      for (char& c : hi)
        if (c == '?') c = 'F';
    }
    char* end = nullptr;
    const unsigned long from = std::strtoul(lo.c_str(), &end, 16);
    const unsigned long to = std::strtoul(hi.c_str(), &end, 16);
    // The points are sorted: the first at or above `from` decides.
    const auto it = std::lower_bound(points.begin(), points.end(), static_cast<char32_t>(from));
    if (it != points.end() && *it <= to) return true;
  }
  return false;
}

// The first WOFF2 source of a src list: its request path on the front end's
// own origin and the format() that follows it.
struct Woff2 {
  std::string key;
  std::string format;
};
std::optional<Woff2> woff2_of(std::string_view src) {
  for (std::size_t at = src.find("url("); at != std::string_view::npos; at = src.find("url(", at + 4)) {
    const std::size_t close = src.find(')', at);
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view url = unquote(src.substr(at + 4, close - at - 4));
    if (const auto scheme = url.find("://"); scheme != std::string_view::npos) {
      const auto path = url.find('/', scheme + 3);
      url = path == std::string_view::npos ? std::string_view{} : url.substr(path);
    }
    url = url.substr(0, url.find_first_of("?#"));
    // Only a path of this shape becomes a key for the font source; for other sources the search
    // goes on to the next url( in the list.
    if (!url.starts_with("/assets/") || !url.ends_with(".woff2") || url.find("..") != std::string_view::npos) continue;
    std::string format = "format(\"woff2\")";
    std::string_view after = trim(src.substr(close + 1));
    if (after.starts_with("format(")) format = std::string(after.substr(0, after.find(')') + 1));
    return Woff2{std::string(url), std::move(format)};
  }
  return std::nullopt;
}

}  // namespace

std::string embed_fonts(std::string_view page_css, std::string_view body, const FontSource& fonts) {
  // The distinct characters of the body, in order: marked first, so that a
  // body of many megabytes (embedded images) costs one pass.
  std::vector<bool> seen(0x110000, false);
  for (std::size_t i = 0; i < body.size();) {
    const char32_t cp = utf8::next(body, i);
    if (cp < seen.size()) seen[cp] = true;
  }
  std::vector<char32_t> points;
  for (char32_t cp = 0; cp < seen.size(); ++cp)
    if (seen[cp]) points.push_back(cp);
  // Searches markup and text alike, so the word "katex" in a sentence also keeps the formula
  // fonts; that costs size only.
  const bool formulas = body.find("katex") != std::string_view::npos;

  std::string out;
  out.reserve(page_css.size());
  std::string_view rest = page_css;
  for (std::size_t at = rest.find("@font-face"); at != std::string_view::npos; at = rest.find("@font-face")) {
    const std::size_t open = rest.find('{', at);
    const std::size_t close = open == std::string_view::npos ? open : rest.find('}', open);
    // An unclosed rule ends the loop, and the final append copies it with the rest of the CSS.
    if (close == std::string_view::npos) break;
    out.append(rest.substr(0, at));
    const std::string_view block = rest.substr(open, close - open + 1);
    // The rest moves past the block before any test, so each continue below drops the whole rule.
    rest.remove_prefix(close + 1);
    const std::string_view family = unquote(declaration(block, "font-family"));
    if (family.starts_with("KaTeX_") && !formulas) continue;
    if (!range_meets(declaration(block, "unicode-range"), points)) continue;
    // Must stay a view into block, because its address less the block's gives the offset of the
    // list. woff2_of finds nothing in an empty value, so the offset is only taken for a real one.
    const std::string_view src = declaration(block, "src");
    const auto woff2 = woff2_of(src);
    // Calling an empty std::function throws, so without a font source every complete @font-face is
    // dropped instead.
    if (!woff2 || !fonts) continue;
    const auto bytes = fonts(woff2->key);
    if (!bytes) continue;
    // The block with its src list made the one embedded file.
    const std::size_t src_at = static_cast<std::size_t>(src.data() - block.data());
    out += "@font-face";
    // {font-family:A;src:url(/assets/a.woff2),url(/assets/a.woff)} keeps everything up to "src:"
    // and from "}" on; the whole list between them, fallbacks included, gives way to the one data
    // URL.
    out.append(block.substr(0, src_at));
    out += fmt::format("url(data:font/woff2;base64,{}) {}", base64::encode(*bytes), woff2->format);
    out.append(block.substr(src_at + src.size()));
  }
  out.append(rest);
  return out;
}

std::string assemble_html(std::string_view body, std::string_view page_css, std::string_view vault_root) {
  const std::string rewritten = rewrite_body(body, vault_root);
  std::string doc;
  doc.reserve(rewritten.size() + page_css.size() + 700);
  // The charset stands ahead of the CSS because browsers look for it only near the start, and a
  // file opened from disk has no HTTP header to name it.
  doc += "<!doctype html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<style>\n";
  doc += page_css;
  // These rules follow page_css because, at equal specificity and importance, the later rule wins.
  // The automatic heights and visible overflow let a long note run over several printed pages
  // instead of being cut at one screen.
  doc +=
      "\n@page { margin: 12mm 14mm; }\n"
      "html, body, #root { height: auto !important; overflow: visible !important; background: #fff !important; }\n"
      "body { margin: 0; background: #fff !important; }\n"
      ".prose-note { box-sizing: border-box !important; max-width: 760px; height: auto !important; overflow: "
      "visible !important; margin: 0 auto; padding: 12mm 16mm 16mm !important; }\n"
      "</style>\n</head>\n<body class=\"light\">\n<div class=\"prose-note\">";
  doc += rewritten;
  doc += "</div>\n</body>\n</html>";
  return doc;
}

}  // namespace vaskel::print_export
