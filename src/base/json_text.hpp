// Writing JSON text straight into a buffer, for replies too large to build
// as a document first. The bytes are those nlohmann's compact dump gives for
// the same values (no ASCII escaping; invalid UTF-8 replaced).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vaskel::json_text {

// `s` as a JSON string, quotes included.
void append_string(std::string& out, std::string_view s);

void append_int(std::string& out, std::int64_t v);

}  // namespace vaskel::json_text
