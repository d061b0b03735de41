/*
 * Turns the Base64 text of a minisign public key file and the text of a signature file into
 * fixed-size fields, and checks a message against them with libsodium. Both parsers split their
 * text into lines and copy fields out of a decoded line only after checking its length. The check
 * compares the key ids first, then the signature over the message, then the one over the trusted
 * comment, and the first mismatch ends it. The library is loaded when a check first gets past the
 * key ids.
 */
#include "updater/minisign.hpp"

#include <sodium.h>

#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "base/base64.hpp"
#include "base/dynlib.hpp"

namespace vaskel::updater::minisign {

namespace {

// libsodium is loaded on the first check, like the other libraries only
// some runs need.
struct Sodium {
  decltype(&::crypto_sign_verify_detached) verify_detached;
  decltype(&::crypto_generichash) generichash;
};

// The static is initialised once even when several threads arrive together, so sodium_init has
// succeeded before either function pointer can be used.
const Sodium& sodium() {
  static const Sodium lib = [] {
    constexpr const char* so = "libsodium.so.23";
    auto init = VASKEL_DYNLIB_FN(so, sodium_init);
    if (init() < 0) fatal("libsodium cannot be initialised");
    return Sodium{
        .verify_detached = VASKEL_DYNLIB_FN(so, crypto_sign_verify_detached),
        .generichash = VASKEL_DYNLIB_FN(so, crypto_generichash),
    };
  }();
  return lib;
}

// The views point into `text`, so the caller's string has to outlive them. A final newline adds no
// empty entry: "a\r\nb\n" gives "a" and "b".
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
    out.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

// Reads N bytes whatever the length of `bytes`, so callers check the size first.
template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& out, std::string_view bytes) {
  std::memcpy(out.data(), bytes.data(), N);
}

const auto* as_bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

}  // namespace

Result<PublicKey> parse_public_key(std::string_view base64_of_file) {
  auto bad = [] { return fail(AppError::invalid_input("the update key of this build is not a minisign public key")); };
  const auto file = base64::decode(base64_of_file);
  if (!file) return bad();
  const auto lines = lines_of(*file);
  if (lines.size() < 2 || !lines[0].starts_with("untrusted comment:")) return bad();
  const auto raw = base64::decode(lines[1]);
  // 2 bytes of algorithm, 8 of key id and 32 of key make 42, which the offsets 2 and 10 below rely
  // on.
  if (!raw || raw->size() != 42 || !raw->starts_with("Ed")) return bad();
  PublicKey key;
  copy_into(key.key_id, std::string_view(*raw).substr(2, 8));
  copy_into(key.key, std::string_view(*raw).substr(10, 32));
  return key;
}

Result<Signature> parse_signature(std::string_view file_text) {
  auto bad = [](std::string_view why) {
    return fail(AppError::invalid_input(fmt::format("the update's signature is not a minisign signature: {}", why)));
  };
  const auto lines = lines_of(file_text);
  if (lines.size() < 4) return bad("it has fewer than four lines");
  if (!lines[0].starts_with("untrusted comment:")) return bad("no untrusted comment");
  const auto raw = base64::decode(lines[1]);
  // 2 bytes of algorithm, 8 of key id and 64 of signature make 74.
  if (!raw || raw->size() != 74) return bad("the signature line is malformed");
  Signature sig;
  if (raw->starts_with("ED")) sig.prehashed = true;
  else if (!raw->starts_with("Ed")) return bad("an unknown algorithm");
  copy_into(sig.key_id, std::string_view(*raw).substr(2, 8));
  copy_into(sig.signature, std::string_view(*raw).substr(10, 64));
  constexpr std::string_view kTrusted = "trusted comment: ";
  if (!lines[2].starts_with(kTrusted)) return bad("no trusted comment");
  sig.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  const auto global = base64::decode(lines[3]);
  if (!global || global->size() != 64) return bad("the trusted comment's signature is malformed");
  copy_into(sig.global_signature, *global);
  return sig;
}

std::string key_id_text(const std::array<std::uint8_t, 8>& id) {
  std::string out;
  for (auto it = id.rbegin(); it != id.rend(); ++it) out += fmt::format("{:02X}", *it);
  return out;
}

Status verify(const PublicKey& key, const Signature& signature, std::string_view message) {
  // Gives a wrong key a message of its own; the proof lies in the two signature checks below.
  if (signature.key_id != key.key_id)
    return fail(AppError::other(fmt::format("the update is signed with key {}, not with this build's key {}",
                                            key_id_text(signature.key_id), key_id_text(key.key_id))));
  const Sodium& lib = sodium();
  std::array<unsigned char, 64> digest{};
  const unsigned char* signed_bytes = as_bytes(message);
  unsigned long long signed_size = message.size();
  if (signature.prehashed) {
    // Unkeyed, with a 64-byte result: from here on the digest takes the message's place as the
    // signed bytes.
    lib.generichash(digest.data(), digest.size(), as_bytes(message), message.size(), nullptr, 0);
    signed_bytes = digest.data();
    signed_size = digest.size();
  }
  if (lib.verify_detached(signature.signature.data(), signed_bytes, signed_size, key.key.data()) != 0)
    return fail(AppError::other("the update's signature does not verify: the download is damaged or not ours"));
  // The trusted comment is signed together with the signature it follows.
  std::string global(reinterpret_cast<const char*>(signature.signature.data()), signature.signature.size());
  // The order matters: the 64 signature bytes, then the comment without its "trusted comment: "
  // prefix, which parse_signature has cut off.
  global += signature.trusted_comment;
  if (lib.verify_detached(signature.global_signature.data(), as_bytes(global), global.size(), key.key.data()) != 0)
    return fail(AppError::other("the update's trusted comment does not verify"));
  return {};
}

}  // namespace vaskel::updater::minisign
