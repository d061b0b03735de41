// Percent-decoding, the one implementation behind every "%XX" the back end
// reads: file URLs and asset requests decode strictly, link targets, image
// sources, deep-link queries and imported links leniently.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vaskel::percent {

// Strict: every "%" must start two hexadecimal digits (either case); none
// for a bad escape or for one that encodes NUL.
std::optional<std::string> decode_strict(std::string_view text);

struct Lenient {
  // Form encoding: "+" stands for a space.
  bool plus_is_space = false;
  // The two characters after "%" are read as an unsigned hexadecimal number
  // that may carry one leading "+": "%+A" is the byte 0x0A.
  bool signed_digits = false;
};

// Lenient: "%" and two hexadecimal digits become that byte; any other "%"
// stays as written. The result is bytes, not checked as UTF-8.
std::string decode(std::string_view text, Lenient rules = {});
// The same into `out`, which is cleared first and keeps its room.
void decode_into(std::string& out, std::string_view text, Lenient rules = {});

}  // namespace vaskel::percent
