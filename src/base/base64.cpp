/*
 * Turns Base64 text into bytes and back. Decoding looks each character up in a table built at
 * compile time and gathers six bits at a time; encoding takes groups of three bytes and pads what
 * remains. Both use one alphabet, so decode reads back what encode writes.
 */
#include "base/base64.hpp"

#include <array>
#include <cstdint>

namespace vaskel::base64 {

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

}  // namespace

Result<std::string> decode(std::string_view text) {
  if (auto comma = text.rfind(','); comma != std::string_view::npos) text.remove_prefix(comma + 1);
  std::string out;
  out.reserve(text.size() / 4 * 3 + 3);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (unsigned char c : text) {
    const std::uint8_t v = kValues[c];
    if (v == 64) continue;
    if (v == 255) return fail(AppError::invalid_input("invalid base64 image"));
    // Bits already written out are not cleared: they shift off the top of the unsigned buffer, and
    // the 0xFF mask hides the rest.
    buffer = (buffer << 6) | v;
    bits += 6;
    // "TWE=" gives 6, then 12 bits (writes "M", keeps 4), then 10 (writes "a", drops the last 2).
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  return out;
}

std::string encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The cast to uint8_t comes first, as a negative char would otherwise spread its sign over the
    // neighbouring bytes.
    const std::uint32_t n = (std::uint32_t(std::uint8_t(bytes[i])) << 16) |
                            (std::uint32_t(std::uint8_t(bytes[i + 1])) << 8) | std::uint8_t(bytes[i + 2]);
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(kAlphabet[(n >> 6) & 63]);
    out.push_back(kAlphabet[n & 63]);
  }
  const std::size_t rest = bytes.size() - i;
  // A single "M" left over becomes "TQ==".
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

}  // namespace vaskel::base64
