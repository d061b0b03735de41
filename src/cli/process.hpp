// Running a system command as a child process: always an argument vector,
// never a shell command line, so no argument is ever parsed by a shell.
#pragma once

#include <string>
#include <vector>

#include "error.hpp"

namespace vaskel::cli::process {

struct Output {
  // The exit status, or -1 when the child was ended by a signal.
  int status = -1;
  // Everything the child wrote to its standard output.
  std::string out;
};

// Runs argv[0] (looked up in PATH when it has no "/") with the arguments,
// standard input and standard error on /dev/null, standard output captured,
// and waits for it. io when the child cannot be started.
Result<Output> run(const std::vector<std::string>& argv);

}  // namespace vaskel::cli::process
