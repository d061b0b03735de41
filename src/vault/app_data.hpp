// The front end's own data files, .vaskel/<name>.json, read and written
// whole as text. The content is the front end's business: nothing here
// parses or checks it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace vaskel::app_data {

namespace fs = std::filesystem;

// .vaskel/<name>.json. The name must be non-empty ASCII letters, digits, "-"
// and "_" only, so it can neither hide the file nor leave the data folder:
// invalid_input "bad data file: <name>" otherwise.
Result<fs::path> data_path(const fs::path& vault, std::string_view name);

// The file's text; none when there is no such regular file. io when it
// cannot be read or is not UTF-8.
Result<std::optional<std::string>> read_data_file(const fs::path& vault, std::string_view name);

// Replaces the file's text (a plain overwrite), creating .vaskel when it is
// missing (other "data: ..." when that fails; io when the write fails).
Status write_data_file(const fs::path& vault, std::string_view name, std::string_view content);

}  // namespace vaskel::app_data
