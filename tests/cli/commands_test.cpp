/*
 * Calls run_args inside the test process, with a file or a pseudo-terminal as standard input and
 * files for both outputs, then checks the returned status, the printed text and what changed on
 * disk. Each test has its own home folder and vault, and with nothing stored the vault is open for
 * reading alone, so tests that write raise the access first. Runs within a test build on each
 * other through the notes, the settings and the usage tally. The last part covers the word table,
 * number parsing and the agent server.
 */
#include "cli/commands.hpp"

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>

#include <fmt/core.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "agents/tools_catalogue.hpp"
#include "settings/config.hpp"
#include "support/scoped_env.hpp"
#include "support/stale_temps.hpp"

namespace vaskel::cli::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::ScopedHome;
using testing::TempVault;

// `status` is empty when run_args finds no command in the arguments, which leaves the start to the
// desktop; that is different from status 0.
struct Ran {
  std::optional<int> status;
  std::string out, err;
};

class CliCommands : public ::testing::Test {
 protected:
  ScopedHome home;
  TempVault vault;

  // Runs with `input` as piped standard input (or a terminal when none).
  Ran run(std::vector<std::string> args, std::optional<std::string> input = std::string()) {
    // -1 marks a descriptor that was not opened, so the clean-up below can skip it.
    int in = -1, tty_peer = -1;
    if (input) {
      vault.write("stdin.txt", *input);
      in = ::open((vault / "stdin.txt").c_str(), O_RDONLY | O_CLOEXEC);
    } else {
      // `in` is the terminal end handed to the command. The other end stays open until the run is
      // over, since closing it would hang up the terminal and change what a read returns.
      EXPECT_EQ(::openpty(&tty_peer, &in, nullptr, nullptr, nullptr), 0);
    }
    // The same two files serve all runs of a test. Without O_TRUNC a short output would keep the
    // tail of a longer one from the run before.
    const int out = ::open((vault / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err = ::open((vault / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    Ran r;
    // The descriptors stay the caller's: they are closed here, after the call, and not by
    // run_args.
    r.status = run_args(args, in, out, err);
    for (int fd : {in, out, err, tty_peer})
      if (fd >= 0) ::close(fd);
    r.out = vault.read("stdout.txt");
    r.err = vault.read("stderr.txt");
    return r;
  }
  // As in run(), an input of none means a terminal, and leaving it out means an empty pipe.
  Ran in_vault(std::vector<std::string> args, std::optional<std::string> input = std::string()) {
    args.push_back("--vault");
    args.push_back(vault.root().string());
    return run(std::move(args), std::move(input));
  }
  std::string r_out(std::vector<std::string> args) { return run(std::move(args)).out; }
  // Writes the level through the application's own settings code, under the same path text that
  // in_vault() passes. A failed assertion leaves just this helper, and the test calling it goes
  // on.
  void store_access(config::CliAccess a) {
    ASSERT_TRUE(config::update([&](config::AppConfig& c) { c.cli_access[vault.root().string()] = a; }));
  }
  // Returns the content of the first file in the usage folder. If the folder is missing, the error
  // code turns the loop into an empty one and the result is {}, which the tests read as "nothing
  // counted".
  json tally() {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(home.config_dir() / "usage", ec)) {
      std::ifstream in(e.path());
      return json::parse(in);
    }
    return json::object();
  }
};

TEST_F(CliCommands, NonCommandsStartTheDesktop) {
  // A command word counts only in first place and in its exact case: "--vault v read a.md" and
  // "Read" both fall through to the desktop.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {}, {"--vault", "v", "read", "a.md"}, {"Read", "a.md"}, {"/some/file.md"}, {"-x"}}) {
    const Ran r = run(args);
    EXPECT_EQ(r.status, std::nullopt);
    EXPECT_EQ(r.out + r.err, "");
  }
  // Starting the desktop is not a command line use, so nothing may be added to the tally.
  EXPECT_EQ(tally(), json::object());
}

TEST_F(CliCommands, HelpAndVersion) {
  for (const auto& args : std::vector<std::vector<std::string>>{{"help", "extra", "words"}, {"-h"}, {"--help"}}) {
    const Ran r = run(args);
    EXPECT_EQ(r.status, 0);
    // The help text has no newline at its end; printing adds it.
    EXPECT_EQ(r.out, std::string(kHelp) + "\n");
    EXPECT_EQ(r.err, "");
  }
  EXPECT_EQ(r_out({"-V"}), "vaskel 0.17.0\n");
  EXPECT_EQ(r_out({"version"}), "vaskel 0.17.0\n");
  EXPECT_EQ(r_out({"--version"}), "vaskel 0.17.0\n");
  EXPECT_EQ(tally(), json::object()) << "help and version count nothing";
  // "vaskel mcp" is 10 characters long, so this pins the very end of the text and would catch a
  // stray newline there.
  EXPECT_EQ(kHelp.substr(kHelp.size() - 10), "vaskel mcp");
}

// A result that cannot be written (a full disk behind a redirect) is a
// failed run, not a success with nothing printed.
TEST_F(CliCommands, AResultThatCannotBePrintedFails) {
  vault.note("a.md", "text\n");
  // /dev/full opens normally and then fails each write with "no space left", so the error shows up
  // at the time of printing and not before.
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  for (const auto& args : std::vector<std::vector<std::string>>{{"read", "a.md", "--vault", vault.root().string()},
                                                                {"list", "--vault", vault.root().string()},
                                                                {"help"},
                                                                {"version"}}) {
    const int err = ::open((vault / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // Standard input is -1 because none of these four words needs any. Help and version are in the
    // list too: they must notice a failed write just like a command that uses the vault.
    EXPECT_EQ(run_args(args, -1, full, err), 1) << args[0];
    ::close(err);
    EXPECT_TRUE(vault.read("stderr.txt").starts_with("vaskel: No space left on device")) << vault.read("stderr.txt");
  }
  ::close(full);
}

TEST_F(CliCommands, ArgumentErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::string root = vault.root().string();
  // The third row shows that an option takes the next argument whatever it looks like: "--access"
  // becomes the vault folder, and the message then names it.
  const Case cases[] = {
      {{"read", "--vault", root}, "vaskel: a path is required\n"},
      {{"read", "a.md", "--vault"}, "vaskel: --vault needs a value\n"},
      {{"read", "--vault", "--access", "a.md"}, "vaskel: not found: vault folder not found: --access\n"},
      {{"list", "--vault", root, "--access", "none"}, "vaskel: --access must be read, write, or full\n"},
      {{"list", "--vault", root, "--access", "off"},
       "vaskel: invalid input: agent access to this vault is off — turn it on in Vaskel Settings\n"},
      {{"open", "a.md", "--line", "-1", "--vault", root}, "vaskel: --line must be a number\n"},
      {{"journal", "--vault", root}, "vaskel: usage: vaskel journal add [text…]\n"},
      {{"journal", "Add", "x", "--vault", root}, "vaskel: usage: vaskel journal add [text…]\n"},
      {{"done", "a.md", "four", "x", "--vault", root}, "vaskel: usage: vaskel done <path> <line> <text…>\n"},
      {{"done", "a.md", "--vault", root}, "vaskel: usage: vaskel done <path> <line> <text…>\n"},
      {{"create", "--vault", root}, "vaskel: a path is required\n"},
      {{"read", "nope.md", "--vault", root}, "vaskel: not found: nope.md\n"},
  };
  for (const auto& c : cases) {
    const Ran r = run(c.args);
    EXPECT_EQ(r.status, 1) << c.args[0];
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  // Four of the rows start with "read", and they fail over a missing path, a missing option value,
  // a missing folder and a missing note. All four are counted.
  EXPECT_EQ(tally()["cli:read"], 4) << "counted before the arguments are looked at";
}

TEST_F(CliCommands, NoVaultAnywhere) {
  // The new home has no open vault and no option is given, so there is nothing left to fall back
  // on.
  const Ran r = run({"vault"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vaskel: not found: no vault: open one in Vaskel, pass --vault <folder>, or set VASKEL_VAULT\n");
}

// The level in force is the lower of the stored one and the option: read-only with "full" stays
// read-only, while full with "read-write" comes down to read & write.
TEST_F(CliCommands, AccessOptionOnlyLowers) {
  store_access(config::CliAccess::read_only);
  Ran r = in_vault({"vault", "--access", "full"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Doubled braces are literal ones for fmt. The path goes through the JSON library so that it is
  // quoted and escaped as in the real output.
  EXPECT_EQ(r.out, fmt::format("{{\n  \"access\": \"read-only\",\n  \"notes\": 0,\n  \"root\": {}\n}}\n",
                               json(vault.root().string()).dump()));
  store_access(config::CliAccess::full);
  r = in_vault({"vault", "--access", "read-write"});
  EXPECT_NE(r.out.find("\"access\": \"read & write\""), std::string::npos) << r.out;
  // If the last option won, "off" would refuse the run and no access level would be printed.
  r = in_vault({"vault", "--access", "write", "--access", "off"});
  EXPECT_NE(r.out.find("\"read & write\""), std::string::npos) << "the first option wins";
}

// Newlines at the end are cut and one is added back. The cut stops at the first other character,
// so the space and the carriage return after "body" survive, and an empty note prints as a lone
// newline.
TEST_F(CliCommands, ReadPrintsTextWithOneNewline) {
  vault.note("a.md", "# A\n\nbody \r\n\n\n");
  Ran r = in_vault({"read", "a.md"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "# A\n\nbody \r\n");
  vault.note("empty.md", "");
  EXPECT_EQ(in_vault({"read", "empty.md"}).out, "\n");
}

// A run opens its vault as the application does: what killed writes left
// in the vault and the settings folder goes, a write still under way stays.
TEST_F(CliCommands, ARunRemovesWhatKilledWritesLeft) {
  using testing::temp_name;
  const long dead = testing::dead_pid();
  vault.note("a.md", "# A\n");
  // The leftovers lie in the notes, in a subfolder, in the vault's own folder, in the settings
  // folder and among the presence files, so a sweep that skips one of these places fails. One name
  // carries process id 0 in place of a dead one.
  const std::vector<fs::path> stale = {vault.notes() / temp_name("a.md", dead),
                                       vault.notes() / "Sub" / temp_name("b.md", 0),
                                       vault.root() / ".vaskel" / temp_name("pinned.json", dead),
                                       home.config_dir() / temp_name("config.json", dead),
                                       home.config_dir() / "mcp-sessions" / temp_name("1234.json", dead)};
  // A writer still at work: pid 1, which started before its file was written.
  const std::vector<fs::path> kept = {vault.notes() / temp_name("young.md", dead),
                                      home.config_dir() / temp_name("config.json", 1)};
  for (const auto& p : stale) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "half";
    // Six minutes puts the file past the age at which a write counts as abandoned.
    testing::backdate(p, std::chrono::minutes(6));
  }
  for (const auto& p : kept) std::ofstream(p) << "x";
  // Only the second file is made old. Ageing the first as well would turn it into a leftover like
  // those above.
  testing::backdate(kept[1], std::chrono::minutes(6));
  const Ran r = in_vault({"read", "a.md"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const auto& p : stale) EXPECT_FALSE(fs::exists(p)) << p;
  for (const auto& p : kept) EXPECT_TRUE(fs::exists(p)) << p;

  // Runs that follow within minutes do not walk the vault again; one after
  // that does, and the agent server always does at its start.
  const fs::path later = vault.notes() / temp_name("later.md", dead);
  // Used three times on the same path, since the sweeps in between delete the file.
  const auto plant = [&] {
    std::ofstream(later) << "half";
    testing::backdate(later, std::chrono::minutes(6));
  };
  plant();
  ASSERT_EQ(in_vault({"read", "a.md"}).status, 0);
  // The leftover is old and its writer is dead, so it survives just because the first run swept a
  // moment ago.
  EXPECT_TRUE(fs::exists(later));
  // The time of this marker file tells when the vault was last swept. Setting it back stands in
  // for waiting.
  testing::backdate(vault.root() / ".vaskel" / "temps-swept", std::chrono::minutes(6));
  ASSERT_EQ(in_vault({"read", "a.md"}).status, 0);
  EXPECT_FALSE(fs::exists(later));
  plant();
  // The run before has just swept and renewed the marker, so the removal shows that the server
  // pays no attention to it.
  ASSERT_EQ(in_vault({"mcp"}).status, 0);
  EXPECT_FALSE(fs::exists(later));

  // A vault the command line may not use is not touched.
  store_access(config::CliAccess::off);
  plant();
  // With the marker old again a sweep would be due, which leaves the access level as the one
  // reason for the file to stay.
  testing::backdate(vault.root() / ".vaskel" / "temps-swept", std::chrono::minutes(6));
  in_vault({"read", "a.md"});
  EXPECT_TRUE(fs::exists(later));
}

TEST_F(CliCommands, SearchJoinsWordsAndDropsABadLimit) {
  vault.note("x.md", "foo bar\n");
  vault.note("y.md", "foo\n");
  // A limit that is no number is dropped together with its value. If "abc" stayed among the words,
  // the query would be "abc foo bar" and x.md would not match.
  Ran r = in_vault({"search", "--limit", "abc", "foo", "bar"});
  ASSERT_EQ(r.status, 0) << r.err;
  const json hits = json::parse(r.out);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0]["rel"], "x.md");
  // "+1" is read as 1. Both notes contain "foo", so the single hit comes from the limit.
  r = in_vault({"search", "foo", "--limit", "+1"});
  EXPECT_EQ(json::parse(r.out).size(), 1u);
  r = in_vault({"search"});
  EXPECT_EQ(r.err, "vaskel: invalid input: query is required\n") << "the empty query goes to the tool";
}

// The runs build on one journal note: the first creates it with "hi", the second adds a line
// below. The refused ones after that give blank words, blank piped text and bytes that are not
// text, and all get the same message.
TEST_F(CliCommands, JournalAddTakesWordsOrPipedText) {
  store_access(config::CliAccess::read_write);
  Ran r = in_vault({"journal", "add", "--date", "2026-10-18"}, "hi\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(vault.note_text("journal/2026-10-18.md"), "hi\n");
  r = in_vault({"journal", "add", "shipped", "it", "--date", "2026-10-18"}, "ignored\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(vault.note_text("journal/2026-10-18.md"), "hi\nshipped it\n") << "arguments win over piped input";
  r = in_vault({"journal", "add", " ", "--date", "2026-10-18"}, std::nullopt);
  EXPECT_EQ(r.err, "vaskel: no text given (pass it as arguments or pipe it in)\n");
  r = in_vault({"journal", "add", "--date", "2026-10-18"}, "  \n");
  EXPECT_EQ(r.err, "vaskel: no text given (pass it as arguments or pipe it in)\n");
  r = in_vault({"journal", "add", "--date", "2026-10-18"}, "\xff\xfe\n");
  EXPECT_EQ(r.err, "vaskel: no text given (pass it as arguments or pipe it in)\n") << "non-UTF-8 input is empty";
}

TEST_F(CliCommands, CreateWithPipedOrNoContent) {
  store_access(config::CliAccess::read_write);
  fs::create_directories(vault.notes() / "d");
  Ran r = in_vault({"create", "Title", "--dir", "d"}, "body\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(json::parse(r.out)["path"], "d/Title.md");
  EXPECT_EQ(vault.note_text("d/Title.md"), "body\n");
  // On a terminal with no words there is no text to wait for, so the note is created empty. Blank
  // words, as in the last run here, are refused instead.
  r = in_vault({"create", "Title"}, std::nullopt);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(vault.note_text("Title.md"), "");
  // Words are joined with one space and stored without a newline at the end.
  r = in_vault({"create", "Other", "some", "words"}, std::nullopt);
  EXPECT_EQ(vault.note_text("Other.md"), "some words");
  r = in_vault({"create", "Blank", " "}, std::nullopt);
  EXPECT_EQ(r.err, "vaskel: no text given (pass it as arguments or pipe it in)\n");
}

// Bytes that are not UTF-8 never reach a note: the note would become
// unreadable for the application and for every later run.
TEST_F(CliCommands, ArgumentsThatAreNotUtf8AreRefused) {
  store_access(config::CliAccess::read_write);
  vault.note("t.md", "keep\n");
  // "y" is not a hexadecimal digit, so the escape ends at ff. That byte never occurs in UTF-8.
  const std::string bad = "x\xffy";
  // In the last row the text itself is fine and the bad bytes sit in an option's value; the whole
  // command is refused all the same.
  for (const auto& args : std::vector<std::vector<std::string>>{{"append", "t.md", bad},
                                                                {"journal", "add", bad},
                                                                {"create", "New", bad},
                                                                {"append", "t.md", "ok", "--date", bad}}) {
    const Ran r = in_vault(args);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_EQ(r.err, "vaskel: arguments must be valid UTF-8 text\n");
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(vault.note_text("t.md"), "keep\n");
  // Not even the folder for the journal was made, so the check comes before any work on the vault.
  EXPECT_FALSE(fs::exists(vault.notes() / "journal"));
  EXPECT_FALSE(fs::exists(vault.notes() / "New.md"));
  // A first word that is not UTF-8 is no command word: the desktop starts.
  EXPECT_EQ(run({"\xff"}).status, std::nullopt);
}

TEST_F(CliCommands, AppendAndDone) {
  store_access(config::CliAccess::read_write);
  vault.note("t.md", "- [ ] ship it\n");
  // The shell hands over four words; joined with single spaces they give "- [ ] next", which is a
  // task again.
  Ran r = in_vault({"append", "t.md", "-", "[", "]", "next"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(vault.note_text("t.md"), "- [ ] ship it\n- [ ] next\n");
  // Lines count from 0, so 1 is the task just appended.
  r = in_vault({"done", "t.md", "+1", "next"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "{\n  \"completed\": true\n}\n");
  // Path and line are enough for the command line itself. With the line left out as well it would
  // print its usage text, as the argument errors above show.
  r = in_vault({"done", "t.md", "0"});
  EXPECT_EQ(r.err, "vaskel: invalid input: text is required\n") << "an empty text goes to the tool";
  // The vault is stored at read & write, and the option lowers it for this one run.
  r = in_vault({"append", "t.md", "x", "--access", "read"});
  EXPECT_EQ(r.err,
            "vaskel: invalid input: append_to_note needs read & write access, but this vault allows read-only — "
            "change it in Vaskel Settings\n");
}

TEST_F(CliCommands, OpenPassesTheLine) {
  vault.note("a.md", "x\n");
  testing::TempDir bin;
  for (const char* opener : {"xdg-open", "open"}) {
    bin.write(opener, "#!/bin/sh\nexit 0\n");
    fs::permissions(bin / opener, fs::perms::owner_all);
  }
  testing::ScopedEnv path("PATH", bin.path().string() + ":/usr/bin:/bin");
  const Ran r = in_vault({"open", "a.md", "--line", "+3"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The option counts lines from 0 and the address from 1, so "+3" becomes line=4.
  EXPECT_EQ(r.out, "{\n  \"url\": \"vaskel://open?note=a.md&line=4\"\n}\n");
}

TEST_F(CliCommands, OutlineAndSection) {
  vault.note("s.md", "# S\n## Part one\nbody\n\n\n## Two\n");
  // The words are joined and compared without regard to case. The section ends before the next
  // heading of the same level, and its blank lines at the end are cut.
  Ran r = in_vault({"section", "s.md", "part", "ONE"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "## Part one\nbody\n");
  r = in_vault({"outline", "s.md"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(json::parse(r.out)["headings"].size(), 3u);
  r = in_vault({"section", "s.md"});
  EXPECT_EQ(r.err, "vaskel: invalid input: heading or line is required\n");
}

// Every command word runs a tool of the agents' table, each word once, and
// the help text names each of them.
TEST(CliWords, EachRunsAToolOfTheCatalogue) {
  std::set<std::string_view> seen;
  for (const auto& w : words()) {
    // Inserting a word a second time reports false, which catches duplicates in the table.
    EXPECT_TRUE(seen.insert(w.word).second) << w.word;
    EXPECT_NE(agents::tools::find(w.tool), nullptr) << w.word << " runs " << w.tool;
    // The two spaces in front and the one behind keep a short word from matching inside a longer
    // one.
    EXPECT_NE(kHelp.find(fmt::format("  {} ", w.word)), std::string_view::npos) << w.word;
    // Addresses are compared, not contents: the lookup must return the table's own entry.
    EXPECT_EQ(find_word(w.word), &w);
  }
  EXPECT_EQ(find_word("mcp"), nullptr) << "mcp serves; it runs no single tool";
  EXPECT_EQ(find_word("Read"), nullptr);
}

// A number is digits with at most one plus in front. The largest value is that of 64 unsigned
// bits; one more gives no value instead of wrapping round to 0.
TEST_F(CliCommands, Numbers) {
  EXPECT_EQ(number("0"), 0u);
  EXPECT_EQ(number("+3"), 3u);
  EXPECT_EQ(number("18446744073709551615"), 18446744073709551615ull);
  for (const char* bad : {"", "+", "-1", "-", "++3", "3a", " 3", "18446744073709551616", "3.0"})
    EXPECT_EQ(number(bad), std::nullopt) << bad;
}

TEST_F(CliCommands, McpServesUntilInputEnds) {
  const std::string root = vault.root().string();
  const Ran r = run({"mcp", "--vault", root},
                    "{\"id\":1,\"method\":\"initialize\",\"params\":{\"clientInfo\":{\"name\":\"T\"}}}\n"
                    "{\"id\":2,\"method\":\"ping\"}\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "vaskel mcp: " + root + " (read-only)\n");
  // Two requests, two lines. The count is asserted before the text is searched, so a reply spread
  // over several lines stops the test here.
  ASSERT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out;
  EXPECT_NE(r.out.find("{\"id\":2,\"jsonrpc\":\"2.0\",\"result\":{}}\n"), std::string::npos);
  EXPECT_TRUE(fs::is_directory(home.config_dir() / "mcp-sessions"));
  EXPECT_TRUE(fs::is_empty(home.config_dir() / "mcp-sessions")) << "the presence file is gone";
  // A session counts once, however many requests it answers.
  EXPECT_EQ(tally()["cli:mcp"], 1);
}

// Other commands fail when access is off. The server starts and offers an empty list of tools, so
// an agent's connection still works and simply has nothing to call.
TEST_F(CliCommands, McpAtOffStillServes) {
  store_access(config::CliAccess::off);
  const Ran r = in_vault({"mcp"}, "{\"id\":1,\"method\":\"tools/list\"}\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "vaskel mcp: " + vault.root().string() + " (off)\n");
  EXPECT_EQ(r.out, "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{\"tools\":[]}}\n");
}

TEST_F(CliCommands, McpInputErrorExitsOne) {
  const Ran r = in_vault({"mcp"}, "\xff\n");
  EXPECT_EQ(r.status, 1);
  // The newline in front shows that the server had already printed its opening line when the bad
  // input arrived.
  EXPECT_NE(r.err.find("\nvaskel: stream did not contain valid UTF-8\n"), std::string::npos) << r.err;
  // The presence file has to go on the failing way out too. The check throws if the folder is
  // missing, so it also shows that the folder was created.
  EXPECT_TRUE(fs::is_empty(home.config_dir() / "mcp-sessions"));
}

}  // namespace
}  // namespace vaskel::cli::commands
