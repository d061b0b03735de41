// Moving files and folders to the system Trash (the freedesktop Trash of the
// user's data folder, through GIO; GIO is not GTK, so the core may use it).
#pragma once

#include <filesystem>

#include "base/error.hpp"

namespace vaskel::platform {

// Moves the file, folder (with everything in it) or symbolic link itself to
// the Trash. Failure: other, carrying GIO's description of it.
Status trash(const std::filesystem::path& path);

}  // namespace vaskel::platform
