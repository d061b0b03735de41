// Random identifiers: session ids, tokens, install ids.
#pragma once

#include <string>

namespace vaskel::uuid {

// A random version-4 UUID, lower-case, 8-4-4-4-12 with hyphens.
std::string v4();

}  // namespace vaskel::uuid
