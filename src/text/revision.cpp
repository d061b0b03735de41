/*
 * Hashes a text to a short token and compares it with the token a writer brings, returning a
 * conflict when the two differ.
 */
#include "text/revision.hpp"

#include <cstdint>

#include <fmt/core.h>

#include "base/util.hpp"

namespace vaskel::revision {

std::string of(std::string_view text) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (char c : text) {
    // Without the cast, a byte above 0x7f could be sign-extended and change the upper bits of the
    // hash as well.
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  return fmt::format("{:012x}", h >> 16);
}

Status check(std::string_view rel, std::string_view current, std::optional<std::string_view> expected) {
  if (!expected) return {};
  const std::string_view want = util::trim(*expected);
  if (want.empty()) return {};
  const std::string now = of(current);
  if (want == now) return {};
  return fail(AppError::conflict(fmt::format(
      "{} changed since you read it (expected rev {}, now {}). Read it again and redo the edit on the new text; "
      "do not overwrite it blindly.",
      rel, want, now)));
}

}  // namespace vaskel::revision
