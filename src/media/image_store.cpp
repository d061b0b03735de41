#include "media/image_store.hpp"

#include <uuid/uuid.h>

#include <array>
#include <system_error>

#include <fmt/format.h>

#include "base/fileio.hpp"
#include "base/util.hpp"
#include "vault/vault.hpp"
#include "vault/vault_guard.hpp"

namespace vaskel::assets {

AppError too_large() { return AppError::invalid_input(fmt::format("image exceeds the {} MB limit", 20)); }

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// 64 for the bytes that are skipped, 255 for the ones that are refused.
constexpr std::array<std::uint8_t, 256> kValues = [] {
  std::array<std::uint8_t, 256> t{};
  t.fill(255);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i)
    t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  for (unsigned char c : {'\t', '\n', '\f', '\r', ' ', '='}) t[c] = 64;
  return t;
}();

std::string new_uuid() {
  uuid_t raw;
  uuid_generate_random(raw);
  char text[37];
  uuid_unparse_lower(raw, text);
  return text;
}

bool accepted_extension(std::string_view ext) {
  for (std::string_view known : {"png", "jpg", "jpeg", "gif", "webp", "svg"})
    if (ext == known) return true;
  return false;
}

}  // namespace

Result<std::string> decode_base64(std::string_view text) {
  if (auto comma = text.rfind(','); comma != std::string_view::npos) text.remove_prefix(comma + 1);
  std::string out;
  out.reserve(text.size() / 4 * 3 + 3);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (unsigned char c : text) {
    const std::uint8_t v = kValues[c];
    if (v == 64) continue;
    if (v == 255) return fail(AppError::invalid_input("invalid base64 image"));
    buffer = (buffer << 6) | v;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  return out;
}

std::string encode_base64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = (std::uint32_t(std::uint8_t(bytes[i])) << 16) |
                            (std::uint32_t(std::uint8_t(bytes[i + 1])) << 8) | std::uint8_t(bytes[i + 2]);
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(kAlphabet[(n >> 6) & 63]);
    out.push_back(kAlphabet[n & 63]);
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t n = std::uint32_t(std::uint8_t(bytes[i])) << 16;
    if (rest == 2) n |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(rest == 2 ? kAlphabet[(n >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::string normalize_extension(std::string_view extension) {
  while (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
  return util::lower(extension);
}

Result<fs::path> store_dir(const fs::path& vault) {
  fs::path store = vault::data_dir(vault) / "assets";
  if (!vault_guard::stays_within(vault, store))
    return fail(AppError::invalid_path(".vaskel/assets points outside the vault"));
  return store;
}

Result<fs::path> save_image_in(const fs::path& folder, std::string_view data, std::string_view extension) {
  const std::string ext = normalize_extension(extension);
  if (!accepted_extension(ext)) return fail(AppError::invalid_input(fmt::format("unsupported image type: {}", ext)));
  // Measured on the text as received, before anything is allocated for it.
  if (data.size() > kMaxDataChars) return fail(too_large());
  const std::string bytes = VTRY(decode_base64(data));
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail(AppError::io(ec));
  fs::path target = folder / (new_uuid() + "." + ext);
  VCHECK(fileio::create_exclusive(target, bytes));
  return target;
}

Result<fs::path> save_external_image(const fs::path& note, std::string_view data, std::string_view extension) {
  const fs::path parent = note.parent_path();
  if (parent.empty()) return fail(AppError::invalid_path(fileio::path_text(note)));
  return save_image_in(parent / "assets", data, extension);
}

nlohmann::ordered_json UnusedAsset::to_json() const {
  nlohmann::ordered_json j;
  j["name"] = name;
  j["size"] = size;
  return j;
}

}  // namespace vaskel::assets
