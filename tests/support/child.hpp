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

// A child left running, in a process group of its own, for tests that kill
// it at a moment of their choosing: standard input read from `input_file`
// (none: /dev/null), its output thrown away.
class Running {
 public:
  Running(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
          const std::optional<std::string>& input_file = std::nullopt);
  ~Running();  // killed, if still running
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

  bool started() const { return pid_ > 0; }
  // SIGKILL to the whole group (the child and whatever it started), then
  // waits for the child.
  void kill();
  // Waits for the child to end by itself; its exit status, -1 for a signal.
  int wait();

 private:
  int pid_ = -1;
};

}  // namespace vaskel::testing
