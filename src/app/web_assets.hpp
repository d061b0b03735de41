// The front end compiled into the program: a static table of Brotli-compressed
// files keyed by request path, and the rules by which a request finds its
// file. The table itself is generated at build time and linked only into the
// desktop executable; everything here works on any table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace vaskel::app {

struct EmbeddedFile {
  std::string_view key;  // "/index.html", "/assets/index-1a2b3c4d.js"
  std::span<const std::uint8_t> brotli;
  std::size_t size = 0;  // uncompressed
};

struct AssetTable {
  // Sorted by key, byte order.
  std::span<const EmbeddedFile> files;
  // "'sha256-<base64>'" of every script file's uncompressed bytes.
  std::span<const std::string_view> script_hashes;
};

// The generated table of this build.
const AssetTable& embedded_assets();

const EmbeddedFile* find_file(const AssetTable& table, std::string_view key);

// The path of a request target, query and fragment cut off.
std::string_view strip_query(std::string_view target);

// The key a request path is served from: the path itself, else "<path>.html",
// else "<path>/index.html", else the page "/index.html". `exists` says
// whether a key is there.
std::string resolve_key(std::string_view path, const std::function<bool(std::string_view)>& exists);

// The MIME type sent for a file, by its extension, without parameters (the
// web view refuses a stylesheet whose type carries any). Scripts must carry
// a JavaScript type, or module loading refuses them.
std::string_view content_type(std::string_view key);

bool is_script(std::string_view key);
bool is_page(std::string_view key);

// The file's bytes, decompressed. A stream that does not decode to exactly
// `size` bytes is a broken build, reported as other.
Result<std::string> decompress(const EmbeddedFile& file);

// Brotli at the best setting, for the build's generator and tests.
std::string compress(std::string_view bytes);

// "'sha256-" + standard Base64 of the SHA-256 digest + "'" (53 characters).
std::string script_hash(std::string_view bytes);

}  // namespace vaskel::app
