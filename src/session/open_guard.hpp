// The crash guard: the notes the front end is in the middle of opening, kept
// in opening.json so that a note whose opening killed the program is left
// closed at the next start.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/error.hpp"

namespace vaskel::open_guard {

inline constexpr const char* kFileName = "opening.json";

// Deletes opening.json in the folder; a missing file is success.
Status clear(const std::filesystem::path& folder);

// Empty keys clear the file; otherwise they replace its content, written
// through a temporary file and a rename so a crash never leaves half a list.
Status set_opening(const std::filesystem::path& folder, const std::vector<std::string>& keys);

// The program is ending normally: the file goes, and every later write is
// dropped, so a write still on its way from a page cannot bring it back.
void close(const std::filesystem::path& folder);

// The list left by a run that died while opening notes; the file is removed
// in every case. Anything that is not a JSON array of strings is empty.
std::vector<std::string> take_crashed(const std::filesystem::path& folder);

}  // namespace vaskel::open_guard
