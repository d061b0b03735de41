// A minisign key pair made for one test, and the files minisign would write
// with it: the public key as a build carries it and signatures of either
// kind, so that tests sign updates as a release would be signed.
#pragma once

#include <sodium.h>

#include <array>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/base64.hpp"

namespace vaskel::testing {

class MinisignSigner {
 public:
  MinisignSigner() {
    if (sodium_init() < 0) std::abort();
    crypto_sign_keypair(pk_.data(), sk_.data());
    randombytes_buf(key_id_.data(), key_id_.size());
  }

  // The Base64 text of the public key file.
  std::string public_key_setting() const {
    std::string raw = "Ed" + bytes(key_id_) + bytes(pk_);
    const std::string file = "untrusted comment: minisign public key\n" + base64::encode(raw) + "\n";
    return base64::encode(file);
  }

  // The text of a .minisig file over `message`; prehashed (BLAKE2b-512, as
  // minisign signs by default) unless `legacy`. `id` stands in for the key
  // id the signature names.
  std::string sign(std::string_view message, bool legacy = false,
                   std::string trusted = "timestamp:1700000000\tfile:update.tar",
                   const std::array<unsigned char, 8>* id = nullptr) const {
    std::array<unsigned char, 64> digest{};
    const unsigned char* data = reinterpret_cast<const unsigned char*>(message.data());
    unsigned long long size = message.size();
    if (!legacy) {
      crypto_generichash(digest.data(), digest.size(), data, size, nullptr, 0);
      data = digest.data();
      size = digest.size();
    }
    std::array<unsigned char, 64> sig{};
    crypto_sign_detached(sig.data(), nullptr, data, size, sk_.data());
    const std::string global_message = bytes(sig) + trusted;
    std::array<unsigned char, 64> global{};
    crypto_sign_detached(global.data(), nullptr, reinterpret_cast<const unsigned char*>(global_message.data()),
                         global_message.size(), sk_.data());
    const std::string line = std::string(legacy ? "Ed" : "ED") + bytes(id ? *id : key_id_) + bytes(sig);
    return "untrusted comment: signature from minisign secret key\n" + base64::encode(line) +
           "\ntrusted comment: " + trusted + "\n" + base64::encode(bytes(global)) + "\n";
  }

  // The signature as a manifest carries it.
  std::string manifest_signature(std::string_view message) const { return base64::encode(sign(message)); }

  const std::array<unsigned char, 8>& key_id() const { return key_id_; }

 private:
  template <std::size_t N>
  static std::string bytes(const std::array<unsigned char, N>& a) {
    return std::string(reinterpret_cast<const char*>(a.data()), N);
  }
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk_{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> sk_{};
  std::array<unsigned char, 8> key_id_{};
};

}  // namespace vaskel::testing
