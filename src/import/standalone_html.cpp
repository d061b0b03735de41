#include "import/standalone_html.hpp"

#include <array>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "base/fileio.hpp"
#include "base/paths.hpp"
#include "base/percent.hpp"
#include "base/utf8.hpp"
#include "base/util.hpp"
#include "media/image_store.hpp"

namespace vaskel::print_export {

namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 2> kAssetPrefixes = {"asset://localhost/", "http://asset.localhost/"};

std::string_view media_type(const fs::path& file) {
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
    const std::size_t at = i;
    if (util::is_white_space(utf8::next(s, i))) return at;
  }
  return s.size();
}

// An img element's src: the last "<" before the address opens "<img" (any
// case) and the text from it to the address holds "src=".
bool is_image_source(std::string_view before) {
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
  decoded.erase(0, decoded.find_first_not_of('/'));
  const fs::path file = "/" + decoded;
  std::error_code ec;
  const fs::path image = fs::canonical(file, ec);
  if (ec || vault_root.empty()) return std::string(kBlankPixel);
  const fs::path root = fs::canonical(fs::path(vault_root), ec);
  if (ec || !paths::is_within(root, image)) return std::string(kBlankPixel);
  // A huge file is not read at all.
  const auto size = fs::file_size(image, ec);
  if (ec || size > kMaxEmbeddedBytes) return std::string(kBlankPixel);
  const auto bytes = fileio::read_file(image);
  if (!bytes || bytes->size() > kMaxEmbeddedBytes) return std::string(kBlankPixel);
  return fmt::format("data:{};base64,{}", media_type(image), assets::encode_base64(*bytes));
}

std::string rewrite_body(std::string_view body, std::string_view vault_root) {
  std::string out;
  out.reserve(body.size());
  std::string_view rest = body;
  while (true) {
    std::size_t at = std::string_view::npos, prefix_len = 0;
    for (auto prefix : kAssetPrefixes) {
      const auto found = rest.find(prefix);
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

}  // namespace

std::string assemble_html(std::string_view body, std::string_view page_css, std::string_view vault_root) {
  const std::string rewritten = rewrite_body(body, vault_root);
  std::string doc;
  doc.reserve(rewritten.size() + page_css.size() + 700);
  doc += "<!doctype html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<style>\n";
  doc += page_css;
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
