// Base64 in the standard alphabet: images as data URLs, the updater's keys
// and signatures, the front end's script hashes.
#pragma once

#include <string>
#include <string_view>

#include "base/error.hpp"

namespace vaskel::base64 {

// Decodes the text after its last "," (a whole data URL or bare Base64).
// White space and "=" are skipped anywhere; trailing bits are dropped.
// invalid_input "invalid base64 image" for a byte outside the standard
// alphabet.
Result<std::string> decode(std::string_view text);
// Standard alphabet with "=" padding, no line breaks.
std::string encode(std::string_view bytes);

}  // namespace vaskel::base64
