// Checking an update against the build's minisign public key. Both the
// legacy signature ("Ed", over the file itself) and the prehashed one ("ED",
// over its BLAKE2b-512 digest, minisign's default) are taken; either way the
// trusted comment's own signature must verify too, so the comment cannot be
// swapped for another. Ed25519 and BLAKE2b are libsodium's.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace vaskel::updater::minisign {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = false;
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// The key as a build carries it: the Base64 text of the whole public key
// file ("untrusted comment: ..." and the key line).
Result<PublicKey> parse_public_key(std::string_view base64_of_file);

// The text of a signature file (.minisig): the untrusted comment, the
// signature line, "trusted comment: ..." and the comment's signature line.
Result<Signature> parse_signature(std::string_view file_text);

// Ok only when the signature was made by this key over exactly these
// bytes, and its trusted comment by the same key.
Status verify(const PublicKey& key, const Signature& signature, std::string_view message);

// A key id as minisign prints it: 16 upper-case hexadecimal digits, the
// last byte first.
std::string key_id_text(const std::array<std::uint8_t, 8>& id);

}  // namespace vaskel::updater::minisign
