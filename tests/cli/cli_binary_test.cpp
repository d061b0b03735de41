// The real `vaskel` program run as a user runs it from a shell: its own home
// folder, piped or terminal input, and what lands on standard output, on
// standard error and in the exit status.
#include <sys/stat.h>

#include <filesystem>
#include <regex>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/child.hpp"
#include "support/tempdir.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using vaskel::testing::Ran;
using vaskel::testing::run_child;
using vaskel::testing::TempDir;
using vaskel::testing::TempVault;

// Just the first and last lines of the help are pinned, so the options described between them can
// change without touching these tests.
constexpr std::string_view kHelpStart = "vaskel — your notes vault from the command line\n\nUSAGE\n";
constexpr std::string_view kHelpEnd = "AI agents:  claude mcp add vaskel -- vaskel mcp\n";

// GoogleTest builds a new fixture object for each test, so folders and settings never carry over
// from one test to the next. Within a test the runs do share them: what one child process writes,
// the next one finds.
class CliBinary : public ::testing::Test {
 protected:
  TempDir home;
  TempVault vault;    // stored at full access
  TempVault limited;  // nothing stored: read-only

  void SetUp() override {
    vault.note("a.md", "# A\n\nSee [B](b.md)\n\n## Tasks\n- [ ] one\n- [ ] two\n");
    vault.note("b.md", "# B\nbody\n\n\n");
    limited.note("c.md", "c\n");
    // The JSON library turns a list of pairs that begin with a string into an object, so this is
    // {"cliAccess": {"<root>": "full"}}. The key has to be the same text as the vault path the
    // runs pass.
    json cfg = {{"cliAccess", {{vault.root().string(), "full"}}}};
    home.write("Library/Application Support/app.vaskel/config.json", cfg.dump());
  }

  // An entry without an equals sign names a variable the child must run without. Otherwise a
  // VASKEL_VAULT set in the developer's shell would supply a vault where a test expects none.
  std::vector<std::string> env() const {
    return {"HOME=" + home.path().string(), "USERPROFILE", "VASKEL_VAULT", "DO_NOT_TRACK=1"};
  }

  // `input` none: a terminal.
  Ran vaskel(std::vector<std::string> args, const std::optional<std::string>& input = std::string(),
             std::vector<std::string> extra_env = {}) {
    // The program path goes in front because it is the child's first argument; the command word
    // comes second.
    args.insert(args.begin(), VASKEL_BIN);
    auto e = env();
    // The extras follow the defaults and must win over them: one test adds VASKEL_VAULT=<root>
    // behind the bare VASKEL_VAULT from env().
    e.insert(e.end(), extra_env.begin(), extra_env.end());
    return run_child(args, e, input);
  }
  // The vault goes last, so `args` must not end in an option that still waits for its value: that
  // option would take "--vault" as the value.
  Ran in_vault(std::vector<std::string> args, const std::optional<std::string>& input = std::string()) {
    args.push_back("--vault");
    args.push_back(vault.root().string());
    return vaskel(std::move(args), input);
  }
};

TEST_F(CliBinary, HelpAndVersionWords) {
  // Words after "help" are ignored and cause no error.
  for (const auto& args : std::vector<std::vector<std::string>>{{"help", "extra", "words"}, {"-h"}, {"--help"}}) {
    const Ran r = vaskel(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.starts_with(kHelpStart)) << r.out;
    EXPECT_TRUE(r.out.ends_with(kHelpEnd)) << r.out;
    EXPECT_EQ(r.err, "");
  }
  for (const auto& word : {"-V", "--version", "version"}) {
    const Ran r = vaskel({word});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "vaskel 0.17.0\n");
    EXPECT_EQ(r.err, "");
  }
}

// ICU, GLib, libzip and libcurl are loaded by the work that needs them, not
// at start-up: an agent calling the command line in a loop would otherwise
// pay for them on every call. Text outside ASCII still reads right, ICU
// then loaded on the way.
TEST_F(CliBinary, StartsWithoutTheLibrariesOnlySomeWorkNeeds) {
  // The names carry no version suffix, so "library=libicuuc" also matches a report of libicuuc.so
  // with any number behind it.
  const std::vector<std::string> deferred = {"libicuuc", "libglib-2.0", "libgio-2.0", "libzip", "libcurl"};
  for (const auto& args : std::vector<std::vector<std::string>>{{"--version"}, {"read", "a.md"}}) {
    auto full = args;
    // Only the read needs a vault; --version has to work without one, and is run that way.
    if (args[0] == "read") full.insert(full.end(), {"--vault", vault.root().string()});
    // LD_DEBUG=libs makes the glibc loader report each library search on standard error, which is
    // why that stream is searched here and not compared as a whole.
    const Ran r = vaskel(full, std::string(), {"LD_DEBUG=libs"});
    EXPECT_EQ(r.status, 0) << args[0] << ": " << r.err;
    // Without this line the checks below would also pass when the loader printed nothing, for
    // instance with another C library. libc itself is needed by every run, so its name proves that
    // the report is there.
    ASSERT_NE(r.err.find("library=libc.so.6"), std::string::npos) << "the loader reported nothing: " << r.err;
    for (const auto& lib : deferred)
      EXPECT_EQ(r.err.find("library=" + lib), std::string::npos) << args[0] << ": " << lib;
  }
  // Query and note differ in case outside ASCII: "ÖL" must find "Öl", and the term comes back as
  // "öl". Lowering just the ASCII letters would leave the Ö as it is and miss the note.
  vault.note("Ärger.md", "# ÄRGER über Öl\n");
  const Ran s = in_vault({"search", "ÖL"});
  EXPECT_EQ(s.status, 0) << s.err;
  EXPECT_NE(s.out.find("\"rel\": \"Ärger.md\""), std::string::npos) << s.out;
  EXPECT_NE(s.out.find("\"term\": \"öl\""), std::string::npos) << s.out;
}

// One row of the table below: a command line and what it must produce. The two flags come last
// with defaults, so most rows can leave them out.
struct Case {
  std::vector<std::string> args;  // "--vault V" is appended unless `own_vault`
  // None stands for a terminal, which differs from an empty pipe: a command may wait for piped
  // text but must not wait for a person to type.
  std::optional<std::string> input;
  int status;
  std::string out;  // exact, or a regular expression when `pattern`
  std::string err;  // exact
  // With a pattern `err` is not compared; the loop then checks just that standard error is empty
  // on success, or a "vaskel: " line on failure.
  bool pattern = false;
  // Set for rows that name another vault, none at all, or a broken --vault, where appending the
  // usual one would hide the case.
  bool own_vault = false;
};

// The rows run in order on one vault, and the order matters. The two "vault" rows expect 2 notes
// and so stand before the creates, b.md is read before text is appended to it, and the daily row
// asks for a day that no journal row writes.
TEST_F(CliBinary, EveryCommandWordItsOptionsAndErrors) {
  // Both paths are pasted unescaped into the expected JSON, which holds as long as a temporary
  // path contains no quote or backslash.
  const std::string V = vault.root().string();
  const std::string L = limited.root().string();
  // The vault is stored at full access, so the row that expects this text shows that --access off
  // refuses just as a stored "off" does.
  const std::string off_text =
      "vaskel: invalid input: agent access to this vault is off — turn it on in Vaskel Settings\n";
  const std::string no_text = "vaskel: no text given (pass it as arguments or pipe it in)\n";
  const std::vector<Case> cases = {
      // Options and vault resolution.
      {{"read", "b.md", "--vault"}, "", 1, "", "vaskel: --vault needs a value\n", false, true},
      {{"list", "--access", "none"}, "", 1, "", "vaskel: --access must be read, write, or full\n"},
      {{"list", "--access", "off"}, "", 1, "", off_text},
      {{"list"},
       "",
       1,
       "",
       "vaskel: not found: no vault: open one in Vaskel, pass --vault <folder>, or set VASKEL_VAULT\n",
       false,
       true},
      {{"list", "--vault", "/no/such/vault"},
       "",
       1,
       "",
       "vaskel: not found: vault folder not found: /no/such/vault\n",
       false,
       true},
      {{"list", "--vault", ""}, "", 1, "", "vaskel: not found: vault folder not found: \n", false, true},
      {{"vault", "--vault", L, "--access", "full"},
       "",
       0,
       "{\n  \"access\": \"read-only\",\n  \"notes\": 1,\n  \"root\": \"" + L + "\"\n}\n",
       "",
       false,
       true},
      {{"create", "T", "x", "--vault", L},
       "",
       1,
       "",
       "vaskel: invalid input: create_note needs read & write access, but this vault allows read-only — change it in "
       "Vaskel Settings\n",
       false,
       true},
      {{"vault"}, "", 0, "{\n  \"access\": \"full access\",\n  \"notes\": 2,\n  \"root\": \"" + V + "\"\n}\n", ""},
      {{"vault", "--access", "write"},
       "",
       0,
       "{\n  \"access\": \"read & write\",\n  \"notes\": 2,\n  \"root\": \"" + V + "\"\n}\n",
       ""},
      // Reading.
      {{"list"}, "", 0, R"(\[\n  \{\n    "modifiedMs": \d+,\n    "path": "a.md",\n    "title": "a"\n  \},)", "", true},
      {{"list", "--folder", "nowhere"}, "", 0, "[]\n", ""},
      {{"read"}, "", 1, "", "vaskel: a path is required\n"},
      {{"read", "b.md"}, "", 0, "# B\nbody\n", ""},
      {{"read", "../x.md"}, "", 1, "", "", true},
      {{"read", "missing.md"}, "", 1, "", "", true},
      {{"outline"}, "", 1, "", "vaskel: a path is required\n"},
      {{"outline", "a.md"}, "", 0, R"("headings": \[[\s\S]*"title": "Tasks")", "", true},
      {{"section"}, "", 1, "", "vaskel: a path is required\n"},
      {{"section", "a.md", "tasks"}, "", 0, "## Tasks\n- [ ] one\n- [ ] two\n", ""},
      {{"section", "a.md"}, "", 1, "", "vaskel: invalid input: heading or line is required\n"},
      {{"open"}, "", 1, "", "vaskel: a path is required\n"},
      {{"open", "a.md", "--line", "-1"}, "", 1, "", "vaskel: --line must be a number\n"},
      {{"open", "a.md", "--line", "x"}, "", 1, "", "vaskel: --line must be a number\n"},
      {{"search", "--limit", "abc", "body"}, "", 0, R"("rel": "b.md")", "", true},
      {{"search", "body", "--limit", "0"}, "", 0, "[]\n", ""},
      {{"search"}, "", 1, "", "vaskel: invalid input: query is required\n"},
      {{"backlinks"}, "", 1, "", "vaskel: a path is required\n"},
      {{"backlinks", "b.md"}, "", 0, R"("rel": "a.md")", "", true},
      {{"tasks"}, "", 0, R"("line": 5,\n    "rel": "a.md",\n    "text": "one")", "", true},
      {{"daily", "--date", "2026-1-5"}, "", 1, "", "vaskel: invalid input: date must look like 2026-10-18\n"},
      {{"daily", "--date", "2026-10-18"},
       "",
       0,
       "{\n  \"exists\": false,\n  \"path\": \"journal/2026-10-18.md\"\n}\n",
       ""},
      // Writing.
      {{"journal"}, "", 1, "", "vaskel: usage: vaskel journal add [text…]\n"},
      {{"journal", "Add", "x"}, "", 1, "", "vaskel: usage: vaskel journal add [text…]\n"},
      {{"journal", "add", " "}, std::nullopt, 1, "", no_text},
      {{"journal", "add"}, " \n", 1, "", no_text},
      {{"journal", "add", "--date", "2026-10-19"}, "hi\n", 0, R"("path": "journal/2026-10-19.md")", "", true},
      {{"journal", "add", "words", "win", "--date", "2026-10-20"}, "piped\n", 0, R"(2026-10-20.md)", "", true},
      {{"create"}, "", 1, "", "vaskel: a path is required\n"},
      {{"create", "Piped"}, "body\n", 0, R"("path": "Piped.md")", "", true},
      {{"create", "Empty"}, std::nullopt, 0, R"("path": "Empty.md")", "", true},
      {{"create", "Words", "--dir", "", "two", "words"}, "", 0, R"("path": "Words.md")", "", true},
      {{"create", "Blank", " "}, std::nullopt, 1, "", no_text},
      {{"create", "Out", "--dir", "../x"}, "", 1, "", "", true},
      {{"append"}, "", 1, "", "vaskel: a path is required\n"},
      {{"append", "b.md"}, std::nullopt, 1, "", no_text},
      {{"append", "b.md", "more", "text"}, "", 0, R"("path": "b.md",\n  "rev": "[0-9a-f]{12}")", "", true},
      {{"done", "a.md"}, "", 1, "", "vaskel: usage: vaskel done <path> <line> <text…>\n"},
      {{"done", "a.md", "four", "x"}, "", 1, "", "vaskel: usage: vaskel done <path> <line> <text…>\n"},
      {{"done", "a.md", "5", "two"}, "", 1, "", "vaskel: invalid input: task no longer exists\n"},
      {{"done", "a.md", "+5", "one"}, "", 0, "{\n  \"completed\": true\n}\n", ""},
  };
  // A failed check does not end the loop, so one run of the test reports all the rows that are
  // wrong.
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    if (!c.own_vault) {
      args.push_back("--vault");
      args.push_back(V);
    }
    const Ran r = vaskel(args, c.input);
    std::string shown;
    // The arguments are joined for the failure message; without them a wrong status could not be
    // traced to its row.
    for (const auto& a : c.args) shown += a + " ";
    EXPECT_EQ(r.status, c.status) << shown << "\n" << r.out << r.err;
    if (c.pattern) {
      // The search matches anywhere in the output, so an empty pattern accepts everything. For
      // failing rows such as "read ../x.md" the real check of standard output is the one at the
      // end of the loop.
      EXPECT_TRUE(std::regex_search(r.out, std::regex(c.out))) << shown << "\n" << r.out;
      if (c.status == 0) EXPECT_EQ(r.err, "") << shown;
      else EXPECT_TRUE(r.err.starts_with("vaskel: ") && r.err.ends_with("\n")) << shown << r.err;
    } else {
      EXPECT_EQ(r.out, c.out) << shown;
      EXPECT_EQ(r.err, c.err) << shown;
    }
    // An error prints nothing on standard output.
    if (c.status != 0) {
      EXPECT_EQ(r.out, "") << shown;
    }
  }

  // What the writes left behind.
  EXPECT_EQ(vault.note_text("journal/2026-10-19.md"), "hi\n");
  // The words given as arguments won, and the piped text "piped" was dropped.
  EXPECT_EQ(vault.note_text("journal/2026-10-20.md"), "words win\n");
  EXPECT_EQ(vault.note_text("Piped.md"), "body\n");
  EXPECT_EQ(vault.note_text("Empty.md"), "");
  // A created note keeps its text exactly, with no newline added, while the journal and append
  // rows end theirs with one.
  EXPECT_EQ(vault.note_text("Words.md"), "two words");
  // The blank lines at the end of b.md are gone: the new text starts right after "body", on a line
  // of its own.
  EXPECT_EQ(vault.note_text("b.md"), "# B\nbody\nmore text\n");
  // One box changed. The earlier row "done a.md 5 two" named the right line with the wrong text
  // and was refused, so a line number alone never ticks a task.
  EXPECT_EQ(vault.note_text("a.md"), "# A\n\nSee [B](b.md)\n\n## Tasks\n- [x] one\n- [ ] two\n");
  // A refused create must leave no file behind, not even an empty one.
  EXPECT_FALSE(fs::exists(vault.notes() / "Blank.md"));
  EXPECT_FALSE(fs::exists(vault.root() / "x" / "Out.md"));
}

// The table leaves the messages of these two failures open. Here the start is pinned, since it
// tells a script whether the note is missing or the path is not allowed.
TEST_F(CliBinary, ToolErrorsCarryTheirKind) {
  const Ran missing = in_vault({"read", "missing.md"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(missing.err.starts_with("vaskel: not found: ")) << missing.err;
  const Ran outside = in_vault({"read", "../x.md"});
  EXPECT_EQ(outside.status, 1);
  EXPECT_TRUE(outside.err.starts_with("vaskel: invalid path: ")) << outside.err;
}

TEST_F(CliBinary, VaultFromEnvironmentAndSettings) {
  // No --vault is given, so the variable alone has to lead to the vault.
  const Ran from_env = vaskel({"read", "b.md"}, "", {"VASKEL_VAULT=" + vault.root().string()});
  EXPECT_EQ(from_env.status, 0);
  EXPECT_EQ(from_env.out, "# B\nbody\n");
  // An empty VASKEL_VAULT falls through to the settings, here none.
  const Ran empty_env = vaskel({"read", "b.md"}, "", {"VASKEL_VAULT="});
  // The settings of this fixture hold access levels but no open vault, so an access entry must not
  // be taken for a vault to use.
  EXPECT_EQ(empty_env.status, 1);
  EXPECT_TRUE(empty_env.err.starts_with("vaskel: not found: no vault")) << empty_env.err;
}

// A run without a home folder has no settings: it works at read, and the
// agent server serves without a presence file.
TEST_F(CliBinary, WithoutAHomeFolderTheDefaultsApply) {
  const std::string V = vault.root().string();
  // The fixture's own helper cannot serve here, because it always sets HOME. The bare names leave
  // the child without any of the three variables.
  auto homeless = [](std::vector<std::string> args, const std::string& input) {
    args.insert(args.begin(), VASKEL_BIN);
    return run_child(args, {"HOME", "USERPROFILE", "VASKEL_VAULT", "DO_NOT_TRACK=1"}, input);
  };
  const Ran read = homeless({"read", "b.md", "--vault", V}, "");
  EXPECT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(read.out, "# B\nbody\n");
  // The vault is stored at full, but that setting cannot be found.
  const Ran write = homeless({"append", "b.md", "x", "--vault", V}, "");
  // Falling back to read-only is the cautious direction: a level that cannot be looked up must not
  // grant writing.
  EXPECT_EQ(write.status, 1);
  EXPECT_TRUE(write.err.find("allows read-only") != std::string::npos) << write.err;
  const Ran mcp = homeless({"mcp", "--vault", V}, "{\"id\":1,\"method\":\"ping\"}\n");
  EXPECT_EQ(mcp.status, 0) << mcp.err;
  // The whole of standard error is compared, so a complaint about the presence file that could not
  // be written would fail here.
  EXPECT_EQ(mcp.err, "vaskel mcp: " + V + " (read-only)\n");
  // The reply names the protocol version although the request left it out. Keys stand in
  // alphabetical order, as the JSON library sorts them, so the text can be compared directly.
  EXPECT_EQ(mcp.out, "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
}

// A settings file that does not parse would read as the defaults, which open
// every vault at read, also one the user turned off: the command line and
// the agent server refuse, naming the file, until it is fixed.
TEST_F(CliBinary, ABrokenSettingsFileIsRefused) {
  const std::string file = (home.path() / "Library/Application Support/app.vaskel/config.json").string();
  // The vault is turned off on purpose: if a broken file were read as defaults, c.md would be
  // printed and the test would notice.
  json off = {{"cliAccess", {{limited.root().string(), "off"}}}};
  // Three ways to break the file: a byte order mark in front, a comma before the last brace as in
  // {"cliAccess":{...},}, and no content at all. An empty file counts as broken, unlike a missing
  // one.
  for (const std::string& broken :
       {"\xEF\xBB\xBF" + off.dump(), off.dump().insert(off.dump().size() - 1, ","), std::string()}) {
    home.write("Library/Application Support/app.vaskel/config.json", broken);
    for (const auto& args : {std::vector<std::string>{"read", "c.md", "--vault", limited.root().string()},
                             std::vector<std::string>{"mcp", "--vault", limited.root().string()}}) {
      const Ran r = vaskel(args, "");
      EXPECT_EQ(r.status, 1) << args[0] << ": " << broken;
      EXPECT_EQ(r.out, "") << args[0];
      // The reason in the parentheses differs with the kind of damage, so the text is checked on
      // both sides of it.
      EXPECT_TRUE(r.err.starts_with("vaskel: the settings file " + file + " cannot be read (")) << r.err;
      EXPECT_TRUE(r.err.ends_with("); fix it or remove it\n")) << r.err;
    }
  }
  // The same settings without the damage are read again and their "off" is obeyed, so the refusals
  // above came from the broken bytes and not from the entry.
  home.write("Library/Application Support/app.vaskel/config.json", off.dump());
  const Ran fixed = vaskel({"read", "c.md", "--vault", limited.root().string()});
  EXPECT_EQ(fixed.status, 1);
  EXPECT_TRUE(fixed.err.find("access to this vault is off") != std::string::npos) << fixed.err;
}

TEST_F(CliBinary, McpServesUntilInputCloses) {
  const std::string V = vault.root().string();
  // Four lines go in and three replies come out: the blank line is skipped, the line ending in a
  // carriage return is accepted, and the one that is not JSON gets an error reply.
  const std::string input =
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"clientInfo":{"name":"shell-test"}}})"
      "\n\n"
      R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"read_note","arguments":{"path":"b.md"}}})"
      "\r\nnot json\n";
  const Ran r = vaskel({"mcp", "--vault", V}, input);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "vaskel mcp: " + V + " (full access)\n");
  std::vector<json> lines;
  std::istringstream in(r.out);
  // Each reply has to fill exactly one line; a reply broken over two would make the parse throw.
  for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
  ASSERT_EQ(lines.size(), 3u) << r.out;
  EXPECT_EQ(lines[0]["result"]["serverInfo"]["version"], "0.17.0");
  EXPECT_EQ(lines[1]["result"]["isError"], false);
  // The tool result is JSON inside a JSON string and is parsed twice. It keeps the blank lines at
  // the end, which the "read" command cuts down to one newline.
  EXPECT_EQ(json::parse(lines[1]["result"]["content"][0]["text"].get<std::string>())["content"], "# B\nbody\n\n\n");
  // The id is null because none could be read from the bad line. The exit status above is still 0,
  // so a parse error costs one reply and not the session.
  EXPECT_EQ(lines[2], json::parse(R"({"error":{"code":-32700,"message":"parse error"},"id":null,"jsonrpc":"2.0"})"));
  // The presence file went with the process.
  const fs::path sessions = home.path() / "Library/Application Support/app.vaskel/mcp-sessions";
  // The folder must exist first: it shows that the server did set up its presence, so finding it
  // empty means something.
  ASSERT_TRUE(fs::is_directory(sessions));
  EXPECT_TRUE(fs::is_empty(sessions));
}

// Bytes that are not UTF-8 end the server with a failure, unlike a line that is merely not JSON.
TEST_F(CliBinary, McpInvalidUtf8ExitsOne) {
  const Ran r = vaskel({"mcp", "--vault", vault.root().string()}, std::string("\xff\xfe\n"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // The newline in front belongs to the line that names the vault, which is printed before any
  // input is read.
  EXPECT_TRUE(r.err.ends_with("\nvaskel: stream did not contain valid UTF-8\n")) << r.err;
}

}  // namespace
