// A small executable /bin/sh script for tests that run commands.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace vaskel::testing {

inline std::string write_script(const std::filesystem::path& path, std::string_view body) {
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path.string();
}

}  // namespace vaskel::testing
