/*
 * Maps request paths to embedded files and converts those files to and from their stored form.
 * resolve_key turns a path into a key, find_file looks the key up, and decompress restores the
 * bytes, while content_type works from the key alone. compress and script_hash produce the two
 * kinds of data that an AssetTable holds. The only state is the table of GLib functions, filled on
 * first use.
 */
#include "app/web_assets.hpp"

#include <algorithm>
#include <array>

#include <brotli/decode.h>
#include <brotli/encode.h>
#include <glib.h>

#include "base/base64.hpp"
#include "base/dynlib.hpp"
#include "base/util.hpp"

namespace vaskel::app {

const EmbeddedFile* find_file(const AssetTable& table, std::string_view key) {
  // The binary search depends on the table being sorted by byte order; an unsorted table would
  // make present files seem absent. lower_bound gives the first key not less than the wanted one,
  // so equality is still tested.
  auto it = std::lower_bound(table.files.begin(), table.files.end(), key,
                             [](const EmbeddedFile& f, std::string_view k) { return f.key < k; });
  if (it == table.files.end() || it->key != key) return nullptr;
  return &*it;
}

std::string_view strip_query(std::string_view target) {
  const auto cut = target.find_first_of("?#");
  return cut == std::string_view::npos ? target : target.substr(0, cut);
}

// For "notes/?x=1" the candidates are "/notes/", "/notes.html" and "/notes/index.html", in that
// order. The final "/index.html" is returned without asking exists, so a caller must still handle
// its absence.
std::string resolve_key(std::string_view path, const std::function<bool(std::string_view)>& exists) {
  std::string p(strip_query(path));
  if (p.empty() || p.front() != '/') p.insert(p.begin(), '/');
  if (exists(p)) return p;
  std::string base = p;
  while (!base.empty() && base.back() == '/') base.pop_back();
  // The path "/" leaves an empty base, which would otherwise try a file named ".html"; it goes
  // straight to "/index.html".
  if (!base.empty()) {
    if (std::string c = base + ".html"; exists(c)) return c;
  }
  if (std::string c = base + "/index.html"; exists(c)) return c;
  return "/index.html";
}

namespace {

std::string_view extension(std::string_view key) {
  const auto slash = key.rfind('/');
  const auto dot = key.rfind('.');
  // A dot before the last slash belongs to a folder, so "/v1.2/readme" has no extension, while
  // "/a.tar.gz" gives "gz".
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return key.substr(dot + 1);
}

using util::ascii_lower;
constexpr auto iequals = util::ascii_iequals;

}  // namespace

std::string_view content_type(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 22> types{{
      {"html", "text/html"},        {"js", "text/javascript"},   {"mjs", "text/javascript"}, {"css", "text/css"},
      {"json", "application/json"}, {"map", "application/json"}, {"txt", "text/plain"},      {"svg", "image/svg+xml"},
      {"png", "image/png"},         {"jpg", "image/jpeg"},       {"jpeg", "image/jpeg"},     {"gif", "image/gif"},
      {"webp", "image/webp"},       {"avif", "image/avif"},      {"bmp", "image/bmp"},       {"ico", "image/x-icon"},
      {"woff", "font/woff"},        {"woff2", "font/woff2"},     {"ttf", "font/ttf"},        {"otf", "font/otf"},
      {"wasm", "application/wasm"}, {"pdf", "application/pdf"},
  }};
  const auto ext = extension(key);
  // An empty extension matches no row and falls through to the generic binary type. Case is
  // ignored, so "A.PNG" is image/png.
  for (const auto& [e, type] : types)
    if (iequals(e, ext)) return type;
  return "application/octet-stream";
}

bool is_script(std::string_view key) {
  const auto ext = extension(key);
  return iequals(ext, "js") || iequals(ext, "mjs");
}

bool is_page(std::string_view key) { return iequals(extension(key), "html"); }

Result<std::string> decompress(const EmbeddedFile& file) {
  std::string out(file.size, '\0');
  // Goes in as the buffer's capacity and comes back as the bytes written, so a stream that is too
  // short is caught by the comparison below.
  std::size_t decoded = file.size;
  const auto rc = BrotliDecoderDecompress(file.brotli.size(), file.brotli.data(), &decoded,
                                          reinterpret_cast<std::uint8_t*>(out.data()));
  // A stream longer than its recorded size does not fit and fails here too.
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || decoded != file.size)
    return fail(AppError::other(std::string("embedded asset does not decode: ") + std::string(file.key)));
  return out;
}

std::string compress(std::string_view bytes) {
  std::size_t size = BrotliEncoderMaxCompressedSize(bytes.size());
  // Brotli reports 0 when the bound does not fit in size_t, and a guess takes its place.
  if (size == 0) size = bytes.size() + 1024;
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data())))
    return {};
  out.resize(size);
  return out;
}

namespace {

// GLib's checksums, loaded when first needed: a command-line run, which
// never serves the front end, starts without GLib.
struct Glib {
  // decltype takes only the types from GLib's header, so these fields create no link-time
  // reference to the functions.
  decltype(&::g_checksum_new) checksum_new;
  decltype(&::g_checksum_update) checksum_update;
  decltype(&::g_checksum_get_digest) checksum_get_digest;
  decltype(&::g_checksum_free) checksum_free;
};

const Glib& glib() {
  // A static local is initialised once even when threads race, so later calls only read the
  // pointers.
  static const Glib lib = [] {
    constexpr const char* so = "libglib-2.0.so.0";
    return Glib{
        .checksum_new = VASKEL_DYNLIB_FN(so, g_checksum_new),
        .checksum_update = VASKEL_DYNLIB_FN(so, g_checksum_update),
        .checksum_get_digest = VASKEL_DYNLIB_FN(so, g_checksum_get_digest),
        .checksum_free = VASKEL_DYNLIB_FN(so, g_checksum_free),
    };
  }();
  return lib;
}

}  // namespace

std::string script_hash(std::string_view bytes) {
  const Glib& g = glib();
  GChecksum* sum = g.checksum_new(G_CHECKSUM_SHA256);
  g.checksum_update(sum, reinterpret_cast<const guchar*>(bytes.data()), static_cast<gssize>(bytes.size()));
  std::array<guint8, 32> digest{};
  gsize len = digest.size();
  // Reading the digest closes the checksum, so no update may follow. The digest is 32 bytes, which
  // gives 44 Base64 characters, plus 8 before and 1 after.
  g.checksum_get_digest(sum, digest.data(), &len);
  g.checksum_free(sum);
  return "'sha256-" + base64::encode({reinterpret_cast<const char*>(digest.data()), len}) + "'";
}

}  // namespace vaskel::app
