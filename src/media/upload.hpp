// Uploading an image through the user's own command: the image goes to a
// private temporary file, the command runs under the user's login shell
// with that file as its last argument, and the last web address it prints
// is the result.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace vaskel::upload {

struct Options {
  std::chrono::milliseconds timeout{60'000};
};

// The address the command printed. Blocks for at most the time-out (plus a
// short grace while the command's process group is ended).
Result<std::string> upload_image(std::string_view data, std::string_view extension, std::string_view command,
                                 Options options = {});

// The last word of the output, looking from the last line up and from each
// line's end, that starts "http://" or "https://" once cleaned.
std::optional<std::string> extract_url(std::string_view output);

// The first 20,000 characters, with "…[truncated]" when there were more.
std::string clip(std::string_view text);

// <temporary folder>/vaskel-upload, made private (0700) to this user;
// refused when it is a link or someone else's.
Result<std::filesystem::path> temp_folder();

// The user's login shell: the password entry's, else $SHELL, else /bin/sh.
std::string login_shell();

}  // namespace vaskel::upload
