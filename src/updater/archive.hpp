// What an update brings: a tar archive (POSIX ustar, as `tar --format=ustar`
// or GNU tar writes it) holding the new program as `vaskel` and, for a
// desktop installation, its desktop module as `vaskel-desktop.so`. The two
// travel together because the module takes the core from the program it is
// loaded into: a module of another version must never meet it. Other
// entries are passed over; nothing in the archive chooses where a file goes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace vaskel::updater {

inline constexpr std::string_view kProgramEntry = "vaskel";
inline constexpr std::string_view kModuleEntry = "vaskel-desktop.so";

// Views into the archive they were read from, which must outlive them.
struct UpdateFiles {
  std::string_view program;
  std::optional<std::string_view> module;
};

// The two files, each a regular file entry (a leading "./" allowed). Fails
// on a damaged header, an entry cut short, a file named twice, or no
// program.
Result<UpdateFiles> read_update_archive(std::string_view tar);

}  // namespace vaskel::updater
