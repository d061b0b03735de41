// Turns a text that names an image (an http or https URL, a data URL, a
// local path or file:// URL) into the image's bytes, a file name and one of
// the five extensions "png", "jpg", "gif", "svg", "webp".
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.hpp"
#include "platform/http.hpp"

namespace vaskel::image_source {

namespace fs = std::filesystem;

inline constexpr std::uint64_t kMaxImageBytes = 20'971'520;
inline constexpr std::size_t kMaxDataUrlChars = 27'962'280;
inline constexpr std::string_view kUserAgent = "Mozilla/5.0 (Macintosh) Vaskel";

// {"data": "data:<type>;base64,<...>", "extension"} in this order.
struct ImagePayload {
  std::string data;
  std::string extension;
  nlohmann::ordered_json to_json() const;
};

struct LoadedImage {
  std::string bytes;
  std::string file_name;
  std::string extension;
  ImagePayload into_payload() &&;
};

// The source is trimmed first; the kind follows from its case-sensitive
// prefix. Downloads go through `http`.
Result<LoadedImage> load(std::string_view source, platform::HttpClient& http);

std::optional<std::string> sniff_extension(std::string_view bytes);
std::optional<std::string> extension_from_mime(std::string_view text);
std::optional<std::string> extension_from_name(std::string_view text);
std::optional<std::string> known(std::string_view text);
std::string file_name_for(std::string_view name, std::string_view extension);
// "%" and two hex digits become that byte, any other "%" stays, and invalid
// UTF-8 becomes U+FFFD.
std::string percent_decode(std::string_view text);

// The file a local source names: "file://" dropped, absolute, as given or
// else percent-decoded. invalid_path / not_found carrying the source.
Result<fs::path> local_path(std::string_view source);
// The file's bytes, refused above the size limit before reading.
Result<std::string> read_local(const fs::path& path);
// The image of a data URL; `rest` is the text after "data:".
Result<LoadedImage> from_data_url(std::string_view url, std::string_view rest);

}  // namespace vaskel::image_source
