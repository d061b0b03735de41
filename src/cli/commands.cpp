#include "cli/commands.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "agents/mcp.hpp"
#include "agents/presence.hpp"
#include "agents/tools.hpp"
#include "agents/vault_path.hpp"
#include "base/fileio.hpp"
#include "base/stale_temps.hpp"
#include "base/util.hpp"
#include "base/version.hpp"
#include "settings/usage.hpp"
#include "vault/vault.hpp"

namespace vaskel::cli {

namespace commands {

using nlohmann::json;

const std::string_view kHelp =
    "vaskel — your notes vault from the command line\n"
    "\n"
    "USAGE\n"
    "  vaskel <command> [options]\n"
    "\n"
    "COMMANDS\n"
    "  mcp                         Serve the vault to an AI agent over MCP (stdio)\n"
    "  vault                       Show the vault and what this connection may do\n"
    "  list [--folder DIR]         List notes\n"
    "  read <path>                 Print a note's Markdown\n"
    "  outline <path>              A note's headings, with their lines\n"
    "  section <path> <heading…>   Print one section (the heading and what is under it)\n"
    "  open <path> [--line N]      Show a note in Vaskel (N zero-based, as `tasks` prints)\n"
    "  search <query…> [--limit N] Search titles and content\n"
    "  backlinks <path>            Notes that link to a note\n"
    "  tasks                       Every open task in the vault\n"
    "  daily [--date YYYY-MM-DD]   Print a day's note\n"
    "  journal add [text…]         Append to today's note (--date for another day)\n"
    "  create <title> [--dir DIR] [text…]   Create a note\n"
    "  append <path> [text…]       Append to a note\n"
    "  done <path> <line> <text…>  Tick an open task (values from `tasks`)\n"
    "\n"
    "Text can also be piped:  echo \"shipped\" | vaskel journal add\n"
    "\n"
    "OPTIONS\n"
    "  --vault <folder>   Vault to use (default: VASKEL_VAULT, else the one Vaskel last opened)\n"
    "  --access <level>   Lower what this run may do: read | write | full\n"
    "\n"
    "What a vault allows (off, read-only, read & write, full) is set in Vaskel's\n"
    "Settings, and options can only lower it.\n"
    "\n"
    "AI agents:  claude mcp add vaskel -- vaskel mcp";

namespace {

bool blank(std::string_view s) { return util::trim(s).empty(); }

std::string join(std::vector<std::string>::const_iterator from, std::vector<std::string>::const_iterator to) {
  std::string out;
  for (auto it = from; it != to; ++it) {
    if (it != from) out.push_back(' ');
    out += *it;
  }
  return out;
}

std::vector<std::string> after(const std::vector<std::string>& v, std::size_t n) {
  return n < v.size() ? std::vector<std::string>(v.begin() + static_cast<std::ptrdiff_t>(n), v.end())
                      : std::vector<std::string>();
}

using Args = std::expected<json, std::string>;

Args need_path(const Parsed& p) {
  if (p.positional.empty()) return std::unexpected(std::string("a path is required"));
  return p.positional[0];
}

// The words after the first, joined with one space.
std::string rest(const Parsed& p) {
  const auto& pos = p.positional;
  return pos.size() > 1 ? join(pos.begin() + 1, pos.end()) : std::string();
}

// A VTRY inside a braced json would return past the half-built list, whose
// destructors never run: the value is taken first, always.
Args path_only(const Parsed& p, PipedInput&) {
  auto path = VTRY(need_path(p));
  return json{{"path", std::move(path)}};
}
Args nothing(const Parsed&, PipedInput&) { return json::object(); }

Args list_args(const Parsed& p, PipedInput&) { return json{{"folder", p.flag("folder").value_or("")}}; }

Args section_args(const Parsed& p, PipedInput&) {
  auto path = VTRY(need_path(p));
  json args{{"path", std::move(path)}};
  args["heading"] = rest(p);
  return args;
}

Args open_args(const Parsed& p, PipedInput&) {
  auto path = VTRY(need_path(p));
  json args{{"path", std::move(path)}};
  if (const auto line = p.flag("line")) {
    const auto n = number(*line);
    if (!n) return std::unexpected(std::string("--line must be a number"));
    args["line"] = *n;
  }
  return args;
}

Args search_args(const Parsed& p, PipedInput&) {
  json args{{"query", join(p.positional.begin(), p.positional.end())}};
  if (const auto limit = p.flag("limit"))
    if (const auto n = number(*limit)) args["limit"] = *n;
  return args;
}

Args daily_args(const Parsed& p, PipedInput&) {
  json args = json::object();
  if (const auto date = p.flag("date")) args["date"] = *date;
  return args;
}

Args journal_args(const Parsed& p, PipedInput& piped) {
  const auto& pos = p.positional;
  if (pos.empty() || pos[0] != "add") return std::unexpected(std::string("usage: vaskel journal add [text…]"));
  auto words = VTRY(text(after(pos, 1), piped));
  json args{{"text", std::move(words)}};
  if (const auto date = p.flag("date")) args["date"] = *date;
  return args;
}

Args create_args(const Parsed& p, PipedInput& piped) {
  auto title = VTRY(need_path(p));
  json args{{"title", std::move(title)}};
  args["directory"] = p.flag("dir").value_or("");
  if (p.positional.size() > 1) {
    args["content"] = VTRY(text(after(p.positional, 1), piped));
  } else if (const std::string& in = piped.text(); !blank(in)) {
    args["content"] = in;
  }
  return args;
}

Args append_args(const Parsed& p, PipedInput& piped) {
  auto path = VTRY(need_path(p));
  json args{{"path", std::move(path)}};
  args["content"] = VTRY(text(after(p.positional, 1), piped));
  return args;
}

Args done_args(const Parsed& p, PipedInput&) {
  const auto& pos = p.positional;
  const auto line = pos.size() >= 2 ? number(pos[1]) : std::nullopt;
  if (!line) return std::unexpected(std::string("usage: vaskel done <path> <line> <text…>"));
  return json{{"path", pos[0]},
              {"line", *line},
              {"text", pos.size() > 2 ? join(pos.begin() + 2, pos.end()) : std::string()}};
}

std::string read_all(int fd) {
  std::string out;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // end of input; a read error keeps what came before
    }
  }
  return out;
}

// The tool's result as the terminal shows it: the note's text alone for the
// commands that print one, else the JSON.
std::string printed(bool prints_content, const json& value) {
  if (prints_content && value.is_object()) {
    const auto content = value.find("content");
    if (content != value.end() && content->is_string()) {
      std::string_view text = content->get_ref<const std::string&>();
      while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
      return std::string(text);
    }
  }
  return agents::mcp::dump(value, 2);
}

// What killed writers left in the vault, cleared as the application's own
// opening clears it. A one-shot run comes often and a temporary file goes
// stale only after minutes, so it sweeps only when the last sweep, which the
// time of the stamp file tells, is older than that; the walk costs a large
// vault more than the run itself.
void clear_killed_writes(const std::string& vault, bool always) {
  const std::filesystem::path stamp = vault::data_dir(vault) / "temps-swept";
  struct stat st {};
  if (!always && ::stat(stamp.c_str(), &st) == 0) {
    const auto swept =
        std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    const auto since = std::chrono::system_clock::now() - swept;
    if (since >= std::chrono::seconds(0) && since < fileio::kStaleTempAge) return;
  }
  for (const auto& folder : {vault::notes_dir(vault), vault::data_dir(vault)})
    (void)fileio::remove_stale_replace_temps(folder, /*recursive=*/true);
  // Only where the data folder is; the stamp is never written through a link.
  const int fd = ::open(stamp.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return;
  (void)::futimens(fd, nullptr);
  ::close(fd);
}

int run_mcp(const std::string& vault, agents::Level level, int in_fd, int out_fd, int err_fd) {
  (void)fileio::write_all(err_fd, fmt::format("vaskel mcp: {} ({})\n", vault, level.text()));
  // The sweep walks the whole vault, history too; the agent's first answer
  // does not wait for it. A file it removes is one no writer will finish, so
  // the server's own writes meanwhile are never among them.
  std::jthread sweeper;
  if (level != agents::Level::off) sweeper = std::jthread([vault] { clear_killed_writes(vault, /*always=*/true); });
  std::unique_ptr<agents::presence::Presence> presence;
  if (const auto dir = agents::vault_path::config_dir())
    presence = agents::presence::Presence::start(*dir / "mcp-sessions", vault);

  // The protocol gets a descriptor of its own and standard output points at
  // standard error meanwhile, so nothing else (a child process started by a
  // tool, a stray print) can ever write into the protocol stream.
  const int protocol = ::dup(out_fd);
  const bool redirected = protocol >= 0 && ::dup2(err_fd, out_fd) >= 0;
  const Status served = agents::mcp::serve(in_fd, redirected ? protocol : out_fd, vault, level, presence.get());
  if (redirected) ::dup2(protocol, out_fd);
  if (protocol >= 0) ::close(protocol);
  presence.reset();  // removes the presence file, after an error as well

  if (served) return 0;
  const AppError& e = served.error();
  (void)fileio::write_all(err_fd, fmt::format("vaskel: {}\n", e.kind() == ErrorKind::io ? e.payload() : e.message()));
  return 1;
}

}  // namespace

std::optional<std::string> Parsed::flag(std::string_view name) const {
  for (const auto& [n, v] : options)
    if (n == name) return v;
  return std::nullopt;
}

const std::string& PipedInput::text() {
  if (!text_) {
    std::string read = reader_ ? reader_() : std::string();
    text_ = fileio::valid_utf8(read) ? std::move(read) : std::string();
  }
  return *text_;
}

std::optional<std::uint64_t> number(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

Outcome text(const std::vector<std::string>& words, PipedInput& piped) {
  std::string joined = join(words.begin(), words.end());
  if (!blank(joined)) return joined;
  const std::string& in = piped.text();
  if (!blank(in)) return in;
  return std::unexpected(std::string("no text given (pass it as arguments or pipe it in)"));
}

const std::vector<Word>& words() {
  static const std::vector<Word> table = {
      {"vault", "vault_info", nothing},
      {"list", "list_notes", list_args},
      {"read", "read_note", path_only, /*prints_content=*/true},
      {"outline", "get_outline", path_only},
      {"section", "read_section", section_args, /*prints_content=*/true},
      {"open", "open_in_app", open_args},
      {"search", "search_notes", search_args},
      {"backlinks", "get_backlinks", path_only},
      {"tasks", "list_tasks", nothing},
      {"daily", "get_daily_note", daily_args},
      {"journal", "add_to_daily_note", journal_args},
      {"create", "create_note", create_args},
      {"append", "append_to_note", append_args},
      {"done", "complete_task", done_args},
  };
  return table;
}

const Word* find_word(std::string_view word) {
  for (const auto& w : words())
    if (w.word == word) return &w;
  return nullptr;
}

Outcome execute(std::string_view command, const Parsed& parsed, const std::string& vault, agents::Level level,
                PipedInput& piped) {
  const Word* w = find_word(command);
  if (!w) return std::unexpected(fmt::format("unknown command: {}", command));
  const json args = VTRY(w->args(parsed, piped));
  const auto result = agents::tools::call(vault, level, w->tool, args);
  if (!result) return std::unexpected(result.error().message());
  return printed(w->prints_content, *result);
}

std::optional<int> run_args(const std::vector<std::string>& args, int in_fd, int out_fd, int err_fd) {
  if (args.empty()) return std::nullopt;
  const std::string& word = args[0];
  // What the run prints is its result: when it cannot be written (a full
  // disk behind a redirect), the run has failed.
  auto print = [&](const std::string& text) {
    const Status written = fileio::write_all(out_fd, text);
    if (written) return 0;
    (void)fileio::write_all(err_fd, fmt::format("vaskel: {}\n", written.error().payload()));
    return 1;
  };
  if (word == "-h" || word == "--help" || word == "help") return print(std::string(kHelp) + "\n");
  if (word == "-V" || word == "--version" || word == "version") return print("vaskel " + std::string(kVersion) + "\n");
  if (word != "mcp" && !find_word(word)) return std::nullopt;

  // Counted before any argument is looked at, so failed runs count too.
  usage::record("cli:" + word);

  auto failed = [&](std::string_view message) {
    (void)fileio::write_all(err_fd, fmt::format("vaskel: {}\n", message));
    return 1;
  };

  // The tools take text as JSON strings, which are UTF-8: bytes that are not
  // would go into notes as they are and leave them unreadable.
  for (std::size_t i = 1; i < args.size(); ++i)
    if (!fileio::valid_utf8(args[i])) return failed("arguments must be valid UTF-8 text");

  Parsed parsed;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
      if (i + 1 >= args.size()) return failed(fmt::format("--{} needs a value", a.substr(2)));
      parsed.options.emplace_back(a.substr(2), args[i + 1]);
      ++i;
    } else {
      parsed.positional.push_back(a);
    }
  }

  std::optional<agents::Level> access;
  if (const auto word_given = parsed.flag("access")) {
    access = agents::Level::parse(*word_given);
    if (!access) return failed("--access must be read, write, or full");
  }
  const auto target = agents::vault_path::resolve(parsed.flag("vault"), access);
  if (!target) return failed(target.error().message());
  // The agent server runs for long and sweeps as it starts. A vault the
  // command line may not use at all is left alone.
  if (target->level != agents::Level::off && word != "mcp") clear_killed_writes(target->path, /*always=*/false);

  if (word == "mcp") return run_mcp(target->path, target->level, in_fd, out_fd, err_fd);

  PipedInput piped([in_fd] { return ::isatty(in_fd) ? std::string() : read_all(in_fd); });
  const Outcome out = execute(word, parsed, target->path, target->level, piped);
  if (!out) return failed(out.error());
  return print(*out + "\n");
}

}  // namespace commands

std::optional<int> run(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return commands::run_args(args, STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO);
}

}  // namespace vaskel::cli
