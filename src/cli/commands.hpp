// The `vaskel` command line. Every command but `mcp` runs exactly one agent
// tool through the dispatcher, so the terminal and the agents share one
// implementation, one set of access checks and one set of messages.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "agents/access.hpp"

namespace vaskel::cli {

// The program entry's first step: runs a command-line command and answers
// its exit status (0 or 1), or answers none when argv[1] is no command, help
// or version word and the desktop application should start.
std::optional<int> run(int argc, char** argv);

namespace commands {

// The arguments after the command word.
struct Parsed {
  std::vector<std::string> positional;
  std::vector<std::pair<std::string, std::string>> options;  // names without "--"

  // The value of the first option of that name.
  std::optional<std::string> flag(std::string_view name) const;
};

// Standard input as piped text: read to its end once, on first use; empty
// at a terminal, on a read error or when it is not valid UTF-8.
class PipedInput {
 public:
  explicit PipedInput(std::function<std::string()> reader) : reader_(std::move(reader)) {}
  const std::string& text();

 private:
  std::function<std::string()> reader_;
  std::optional<std::string> text_;
};

// What a command prints, or its error message (printed after "vaskel: ").
using Outcome = std::expected<std::string, std::string>;

// The text argument of `journal add`, `create` and `append`: the words joined
// with one space when that is not blank, else the piped input when that is
// not blank, else "no text given (pass it as arguments or pipe it in)".
Outcome text(const std::vector<std::string>& words, PipedInput& piped);

// A command word of the command line and the agent tool it runs: every word
// but `mcp` runs exactly one tool.
struct Word {
  std::string_view word;
  std::string_view tool;
  // The tool's arguments from the command's own; the message of what is
  // wrong with them.
  std::expected<nlohmann::json, std::string> (*args)(const Parsed& parsed, PipedInput& piped);
  // Prints the note's text instead of the tool's JSON result.
  bool prints_content = false;
};

// The command words, in the order of the help text.
const std::vector<Word>& words();
const Word* find_word(std::string_view word);

// Runs one command's tool on the resolved vault and level.
Outcome execute(std::string_view command, const Parsed& parsed, const std::string& vault, agents::Level level,
                PipedInput& piped);

// A whole run on the given descriptors; the arguments exclude the program
// path. The testable body of `run`.
std::optional<int> run_args(const std::vector<std::string>& args, int in_fd, int out_fd, int err_fd);

// Unsigned 64-bit decimal with one optional leading "+".
std::optional<std::uint64_t> number(std::string_view text);

// The help text, without its final newline.
extern const std::string_view kHelp;

}  // namespace commands
}  // namespace vaskel::cli
