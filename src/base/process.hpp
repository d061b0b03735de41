// Running a system command as a child process, the one place that spawns
// them: always an argument vector, never a shell command line, so no
// argument is ever parsed by a shell.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "base/error.hpp"

namespace vaskel::process {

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

// Runs argv[0] (looked up in PATH when it has no "/") with standard input
// and output on /dev/null and this process's standard error, and waits for
// it: its exit status, or -1 when a signal ended it. The caller's stdout may
// be a protocol stream (the stdio MCP server), which neither the child nor a
// program it leaves running (an opener starting a browser) may write to or
// hold open. Nothing is read from it, so such a program does not hold the
// caller up. io when the child cannot be started.
Result<int> run_detached(const std::vector<std::string>& argv);

struct Captured {
  // The exit status, or -1 when the child was ended by a signal.
  int status = -1;
  std::string out;
  std::string err;
  // The time-out passed and the child's whole process group was ended.
  bool timed_out = false;
};

// Runs argv[0] (looked up in PATH when it has no "/") in a process group of
// its own, standard input on /dev/null, both outputs captured until they
// close and the child has ended. When `timeout` passes first the whole
// group is ended (TERM, then KILL after a short grace), so that whatever the
// child started goes too. io when the child cannot be started.
Result<Captured> run_captured(const std::vector<std::string>& argv, std::chrono::milliseconds timeout);

}  // namespace vaskel::process
