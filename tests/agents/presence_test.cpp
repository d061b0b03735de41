/*
 * Covers the record by which a running process announces itself: start writes a JSON file named
 * after the process id, set_client rewrites it, and destroying the Presence removes it. On the
 * reading side, live_sessions parses the records of a folder, deletes those whose process has
 * ended and returns the ones for one vault in order of start time. The tests take real process
 * ids, living and ended, because alive asks the system about them.
 */
#include "agents/presence.hpp"

#include <climits>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/tempdir.hpp"

namespace vaskel::agents::presence {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The id of a process that has ended and been reaped.
std::uint32_t dead_pid() {
  // The child leaves by _exit, which skips the exit handlers and buffered output it inherited from
  // the test program. The wait then reaps it; an unreaped child would still hold its id and could
  // look alive.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return static_cast<std::uint32_t>(child);
}

// Builds the text through to_json, so the records have the same form as real ones. Tests that
// don't look at the client leave it at "c".
std::string record(std::uint32_t pid, std::string_view vault, std::uint64_t started, std::string_view client = "c") {
  return to_json(Session{pid, std::string(vault), std::string(client), started}).dump();
}

TEST(CliPresence, StartWriteSetClientAndEnd) {
  TempDir cfg;
  const fs::path folder = cfg / "mcp-sessions";
  // Declared outside the block so that the path is still known after the Presence is destroyed.
  fs::path file;
  {
    // The folder does not exist yet; start has to create it.
    auto p = Presence::start(folder, "/v/Notes");
    ASSERT_NE(p, nullptr);
    file = folder / (std::to_string(::getpid()) + ".json");
    EXPECT_EQ(p->path(), file);
    const auto first = parse_session(cfg.read("mcp-sessions/" + file.filename().string()));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->pid, static_cast<std::uint32_t>(::getpid()));
    EXPECT_EQ(first->vault, "/v/Notes");
    EXPECT_EQ(first->client, "");
    EXPECT_GT(first->started_ms, 0u);
    const std::string text = cfg.read("mcp-sessions/" + file.filename().string());
    EXPECT_EQ(text.rfind(R"({"pid":)", 0), 0u) << text;
    // Pins the member order pid, vault, client, startedMs, which parsing alone would not notice.
    EXPECT_NE(text.find(R"(,"vault":"/v/Notes","client":"","startedMs":)"), std::string::npos) << text;

    p->set_client("Claude Code");
    const auto second = parse_session(cfg.read("mcp-sessions/" + file.filename().string()));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->client, "Claude Code");
    // Rewriting the record must keep the start time, since sessions are sorted by it.
    EXPECT_EQ(second->started_ms, first->started_ms);
  }
  EXPECT_FALSE(fs::exists(file)) << "ending the presence removes its file";
}

TEST(CliPresence, NoFolderNoPresence) {
  TempDir cfg;
  cfg.write("mcp-sessions", "a file in the way");
  // A plain file holds the folder's name, so the folder can't be made and start returns null
  // instead of throwing.
  EXPECT_EQ(Presence::start(cfg / "mcp-sessions", "/v"), nullptr);
}

TEST(CliPresence, InvalidUtf8VaultIsReplaced) {
  TempDir cfg;
  auto p = Presence::start(cfg / "s", "/v/\xff");
  ASSERT_NE(p, nullptr);
  // JSON text must be UTF-8. The lone byte ff becomes the replacement character U+FFFD, which is
  // the three bytes ef bf bd.
  EXPECT_EQ(p->session().vault, "/v/\xef\xbf\xbd");
}

TEST(CliPresence, ParseNeedsAllFourMembers) {
  // Unknown members are ignored, and an empty client and a start time of 0 are valid values, not
  // missing ones.
  EXPECT_TRUE(parse_session(R"({"pid":1,"vault":"v","client":"","startedMs":0,"extra":true})"));
  // Types are strict: 4294967296 is one more than 32 bits can hold, and 1.0 is refused because it
  // is a floating-point number, though its value is whole.
  for (const char* bad :
       {R"({"pid":1,"vault":"v","client":""})", R"({"pid":-1,"vault":"v","client":"","startedMs":0})",
        R"({"pid":4294967296,"vault":"v","client":"","startedMs":0})",
        R"({"pid":1.0,"vault":"v","client":"","startedMs":0})", R"({"pid":1,"vault":3,"client":"","startedMs":0})",
        R"({"pid":1,"vault":"v","client":null,"startedMs":0})", R"({"pid":1,"vault":"v","client":"","startedMs":"0"})",
        "not json", "[]"})
    EXPECT_FALSE(parse_session(bad)) << bad;
}

TEST(CliPresence, Alive) {
  EXPECT_TRUE(alive(static_cast<std::uint32_t>(::getpid())));
  EXPECT_FALSE(alive(dead_pid()));
  EXPECT_FALSE(alive(0)) << "0 would address our own process group";
  EXPECT_FALSE(alive(4294967295u)) << "would be -1: every process";
  // 2147483648 no longer fits a signed 32-bit id and would turn negative, which addresses a
  // process group and not a process.
  EXPECT_FALSE(alive(static_cast<std::uint32_t>(INT_MAX) + 1));
}

TEST(CliPresence, LiveSessionsPrunesAndFilters) {
  TempDir cfg;
  const auto me = static_cast<std::uint32_t>(::getpid());
  // The parent serves as a second living process with an id other than ours.
  const auto parent = static_cast<std::uint32_t>(::getppid());
  const std::uint32_t dead = dead_pid();
  cfg.write("s/late.json", record(me, "/v", 300, "late"));
  cfg.write("s/early.json", record(parent, "/v", 100, "early"));
  cfg.write("s/other-vault.json", record(me, "/w", 50));
  // Vaults compare as plain strings, so "/v/" is not "/v".
  cfg.write("s/slash.json", record(me, "/v/", 60));
  cfg.write("s/dead-other.json", record(dead, "/w", 10));
  cfg.write("s/dead.json", record(dead, "/v", 20));
  cfg.write("s/zero.json", record(0, "/v", 30));
  cfg.write("s/junk.json", "not json");
  cfg.write("s/partial.json", R"({"pid":1,"vault":"/v","client":""})");
  cfg.write("s/no-suffix", record(me, "/v", 200, "no-suffix"));

  const auto sessions = live_sessions(cfg / "s", "/v");
  std::vector<std::string> clients;
  for (const auto& s : sessions) clients.push_back(s.client);
  // Sorted by start time: 100, 200, 300. The file without a .json suffix is read like the others.
  EXPECT_EQ(clients, (std::vector<std::string>{"early", "no-suffix", "late"}));

  EXPECT_FALSE(fs::exists(cfg / "s/dead.json"));
  EXPECT_FALSE(fs::exists(cfg / "s/dead-other.json")) << "dead records go whatever their vault";
  EXPECT_FALSE(fs::exists(cfg / "s/zero.json"));
  // Records of living processes for other vaults are skipped but kept. So are files that don't
  // parse: they give no process id to judge.
  for (const char* kept : {"late.json", "other-vault.json", "slash.json", "junk.json", "partial.json"})
    EXPECT_TRUE(fs::exists(cfg / "s" / kept)) << kept;
}

TEST(CliPresence, MissingFolderIsEmpty) {
  TempDir cfg;
  // A missing folder means no sessions, not an error.
  EXPECT_TRUE(live_sessions(cfg / "none", "/v").empty());
}

}  // namespace
}  // namespace vaskel::agents::presence
