// What killed writers leave: a writer killed before its rename leaves the
// temporary file of fileio::replace_file beside its file, which nothing else
// ever removes. One is left to its writer while that may still finish it:
// younger than kStaleTempAge (a writer in another process, also one whose
// pid means nothing here, is done within that), or named with the pid of a
// live process (a writer of many files keeps them all until the last is
// written) unless older than kReusedPidAge, by when the pid is another
// process's. Defined in fileio.cpp, beside the names.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string_view>

namespace vaskel::fileio {

inline constexpr std::chrono::system_clock::duration kStaleTempAge = std::chrono::minutes(5);
inline constexpr std::chrono::system_clock::duration kReusedPidAge = std::chrono::hours(24);

// True when `file_name` is a temporary file's name and one of its age
// (since it was last written) is left by its writer for good.
bool is_stale_replace_temp(std::string_view file_name, std::chrono::system_clock::duration age);

// Removes the stale temporary files in `folder` (and below, when
// `recursive`; links are never followed), only regular files of that name;
// returns how many. Never fails: what cannot be listed or removed stays.
std::size_t remove_stale_replace_temps(const std::filesystem::path& folder, bool recursive);

}  // namespace vaskel::fileio
