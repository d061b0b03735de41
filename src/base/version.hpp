// The program's version, one for the command line, the MCP server and the
// desktop application. It comes from the build: the CMake project version.
#pragma once

#include <string_view>

namespace vaskel {

inline constexpr std::string_view kVersion = VASKEL_VERSION;

}  // namespace vaskel
