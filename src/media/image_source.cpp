/*
 * Loads an image from a source text and settles which of the known extensions it has. load picks
 * one of three routes by prefix, download, from_data_url or local, and each gives a LoadedImage
 * that into_payload can turn into a data URL. sniff_extension looks at the content first; a
 * download may fall back to the declared type and then to the name in the URL, a data URL to its
 * declared type, a local file to nothing. Each route applies a size limit, a data URL to its
 * length as text.
 */
#include "media/image_source.hpp"

#include <sys/stat.h>

#include <fmt/format.h>

#include "base/base64.hpp"
#include "base/fileio.hpp"
#include "base/percent.hpp"
#include "base/util.hpp"
#include "media/image_store.hpp"

namespace vaskel::image_source {

nlohmann::ordered_json ImagePayload::to_json() const {
  nlohmann::ordered_json j;
  j["data"] = data;
  j["extension"] = extension;
  return j;
}

namespace {

// "png" and whatever has no case of its own reach the last line.
std::string_view media_type(std::string_view ext) {
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "gif") return "image/gif";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "webp") return "image/webp";
  return "image/png";
}

AppError not_an_image(std::string_view source) {
  return AppError::invalid_input(fmt::format("not an image: {}", source));
}

// Tab and the bytes 0x20 to 0x7E pass. A declared type holding anything else is ignored by
// download, which goes on to the name in the URL rather than failing.
bool printable_header(std::string_view v) {
  for (unsigned char c : v)
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
  return true;
}

Result<LoadedImage> download(const std::string& source, platform::HttpClient& http) {
  platform::HttpRequest get;
  get.url = source;
  get.user_agent = std::string(kUserAgent);
  get.max_body = kMaxImageBytes;
  get.follow_redirects = true;
  auto response = VTRY(http.send(get));
  if (response.status >= 400)
    return fail(AppError::network(fmt::format("HTTP status {} for url ({})", response.status, source)));
  if (response.too_large) return fail(image_store::too_large());
  std::optional<std::string> declared;
  if (response.content_type && printable_header(*response.content_type)) declared = response.content_type;
  // Without the cut, "a.png?v=1.2" would give the extension "2". With no "?" or "#" the search
  // returns npos and the whole source is kept.
  const std::string_view url_path = std::string_view(source).substr(0, source.find_first_of("?#"));
  auto ext = sniff_extension(response.body);
  if (!ext && declared) ext = extension_from_mime(*declared);
  if (!ext) ext = extension_from_name(url_path);
  if (!ext) return fail(not_an_image(source));
  LoadedImage img;
  // Decoded only after the cut above, so an encoded "?" stays in the name: "a%3Fb.png" gives
  // "a?b.png".
  img.file_name = file_name_for(percent_decode(url_path), *ext);
  img.extension = *ext;
  img.bytes = std::move(response.body);
  return img;
}

Result<LoadedImage> local(const std::string& source) {
  const fs::path path = VTRY(local_path(source));
  std::string bytes = VTRY(read_local(path));
  // Only image content is served, never the bytes of an arbitrary file
  // that merely carries an image's name.
  const auto ext = sniff_extension(bytes);
  if (!ext) return fail(not_an_image(source));
  LoadedImage img;
  img.file_name = file_name_for(fileio::path_text(path), *ext);
  img.extension = *ext;
  img.bytes = std::move(bytes);
  return img;
}

}  // namespace

// A braced list is evaluated left to right, so media_type reads extension before it is moved out.
ImagePayload LoadedImage::into_payload() && {
  return {fmt::format("data:{};base64,{}", media_type(extension), base64::encode(bytes)), std::move(extension)};
}

Result<LoadedImage> load(std::string_view raw, platform::HttpClient& http) {
  const std::string source(util::trim(raw));
  if ((source.size() >= 7 && source.starts_with("http://")) || (source.size() >= 8 && source.starts_with("https://")))
    return download(source, http);
  if (source.size() >= 5 && source.starts_with("data:"))
    return from_data_url(source, std::string_view(source).substr(5));
  return local(source);
}

std::optional<std::string> sniff_extension(std::string_view b) {
  // char may be signed, and 0xFF would then never compare equal without this cast.
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(b[i]); };
  if (b.size() >= 8 && b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) return "png";
  if (b.size() >= 3 && at(0) == 0xFF && at(1) == 0xD8 && at(2) == 0xFF) return "jpg";
  if (b.size() >= 6 && (b.substr(0, 6) == "GIF87a" || b.substr(0, 6) == "GIF89a")) return "gif";
  if (b.size() >= 12 && b.substr(0, 4) == "RIFF" && b.substr(8, 4) == "WEBP") return "webp";
  // SVG is text with no fixed leading bytes, so its tag is searched for in either case; it must
  // lie whole within the first 512 bytes.
  if (util::lower(fileio::lossy_utf8(b.substr(0, 512))).find("<svg") != std::string::npos) return "svg";
  return std::nullopt;
}

std::optional<std::string> extension_from_mime(std::string_view text) {
  // Also cuts the rest of a data URL: "image/png;base64,..." becomes "image/png".
  text = util::trim(text.substr(0, text.find(';')));
  if (text.size() <= 5 || !text.starts_with("image/")) return std::nullopt;
  const std::string_view sub = text.substr(6);
  if (sub == "svg+xml") return "svg";
  if (sub == "jpeg") return "jpg";
  return known(sub);
}

std::optional<std::string> extension_from_name(std::string_view text) {
  const auto dot = text.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  // Only the last dot counts: "photo.old.JPEG" gives "jpg".
  std::string ext = util::lower(text.substr(dot + 1));
  if (ext == "jpeg") ext = "jpg";
  return known(ext);
}

std::optional<std::string> known(std::string_view text) {
  for (std::string_view k : {"png", "jpg", "gif", "svg", "webp"})
    if (text == k) return std::string(k);
  return std::nullopt;
}

std::string file_name_for(std::string_view name, std::string_view extension) {
  const auto cut = name.find_last_of("/\\");
  std::string_view piece = cut == std::string_view::npos ? name : name.substr(cut + 1);
  if (piece.empty()) piece = "image";
  // A known extension in the name stays even when it differs from the one passed in: "cat.jpg"
  // with "png" stays "cat.jpg", while "cat.bmp" becomes "cat.bmp.png".
  if (extension_from_name(piece)) return std::string(piece);
  return fmt::format("{}.{}", piece, extension);
}

std::string percent_decode(std::string_view text) { return fileio::lossy_utf8(percent::decode(text)); }

Result<fs::path> local_path(std::string_view source) {
  std::string_view text = source;
  if (text.size() >= 7 && text.starts_with("file://")) text.remove_prefix(7);
  if (!text.starts_with("/")) return fail(AppError::invalid_path(std::string(source)));
  // Only a regular file is an image file: a folder, a device or a FIFO of
  // that name is none, whichever spelling names it.
  fs::path given{std::string(text)};
  // The literal spelling wins, so a file really called "a%20b.png" is found before "a b.png".
  if (fileio::is_regular(given)) return given;
  fs::path decoded{percent_decode(text)};
  if (fileio::is_regular(decoded)) return decoded;
  return fail(AppError::not_found(std::string(source)));
}

Result<std::string> read_local(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail(AppError::io_errno(errno));
  if (static_cast<std::uint64_t>(st.st_size) > kMaxImageBytes) return fail(image_store::too_large());
  std::string bytes = VTRY(fileio::read_file(path));
  // The file may have grown since it was measured.
  if (bytes.size() > kMaxImageBytes) return fail(image_store::too_large());
  return bytes;
}

Result<LoadedImage> from_data_url(std::string_view url, std::string_view rest) {
  if (url.size() > kMaxDataUrlChars) return fail(image_store::too_large());
  std::string bytes = VTRY(base64::decode(url));
  auto ext = sniff_extension(bytes);
  // The declared type counts only when the content is not recognised: a PNG declared as image/gif
  // loads as "png".
  if (!ext) ext = extension_from_mime(rest);
  if (!ext) return fail(AppError::invalid_input("not an image data URL"));
  LoadedImage img;
  img.file_name = fmt::format("image.{}", *ext);
  img.extension = *ext;
  img.bytes = std::move(bytes);
  return img;
}

}  // namespace vaskel::image_source
