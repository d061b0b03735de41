// Runs a program as a user would from a shell: its own environment, piped
// or terminal standard input, and standard output and error kept apart.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vaskel::testing {

struct Ran {
  int status = -1;  // the exit status; -1 when ended by a signal
  std::string out;
  std::string err;
};

// `env` entries ("NAME=value", or "NAME" to unset) replace inherited ones.
// `input` none: standard input is a terminal with nothing typed.
Ran run_child(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
              const std::optional<std::string>& input = std::string());

}  // namespace vaskel::testing
