/*
 * Runs serve() on real file descriptors and checks the exact bytes it writes, one line for each
 * answer. Most tests go through serve_text(), which puts the input into a file, serves it to its
 * end and reads the output file back together with the final status. The client name is followed
 * into the presence session and the vault's agent log, both of which outlive a single run. The
 * later tests build the expected lines from JSON values and compare them with the written text, so
 * the serving loop and the value path must agree byte for byte.
 */
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "agents/mcp.hpp"
#include "agents/presence.hpp"
#include "agents/tools.hpp"
#include "search/tasks.hpp"
#include "support/scoped_env.hpp"
#include "text/revision.hpp"
#include "text/sections.hpp"
#include "vault/agent_log.hpp"

namespace vaskel::agents::mcp {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::ScopedHome;
using testing::TempDir;
using testing::TempVault;

// Home and vault are new for each test, but several runs within one test share them, along with
// the agent log kept for that vault.
class CliMcpServe : public ::testing::Test {
 protected:
  ScopedHome home;
  TempVault vault;

  // Serves `input` and returns what was written, and the status.
  std::pair<std::string, Status> serve_text(std::string_view input, Level level = Level::read,
                                            presence::Presence* p = nullptr) {
    vault.write("in.txt", input);
    const int in = ::open((vault / "in.txt").c_str(), O_RDONLY | O_CLOEXEC);
    // O_TRUNC matters when a test serves more than once: a shorter second output would otherwise
    // keep the tail of the first.
    const int out = ::open((vault / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    Status st = serve(in, out, vault.root(), level, p);
    ::close(in);
    ::close(out);
    return {vault.read("out.txt"), st};
  }
};

// Eleven non-blank lines give six answers. Blank lines, the message without an id, the array and
// the bare values "ping" and 42 stay silent. Text that is not JSON and two objects on one line
// each give a parse error. A carriage return, spaces around the object and a missing last line
// break do no harm.
TEST_F(CliMcpServe, OneResponseLinePerRequest) {
  const auto [out, st] = serve_text(
      "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\n"
      "\n   \n\t\n"
      "{\"id\":2,\"method\":\"ping\"}\r\n"
      "{\"method\":\"ping\"}\n"
      "[{\"id\":3,\"method\":\"ping\"}]\n"
      "\"ping\"\n"
      "42\n"
      "not json\n"
      "{\"id\":4,\"method\":\"ping\"} {\"id\":5,\"method\":\"ping\"}\n"
      "  {\"id\":6,\"method\":\"ping\"}  \n"
      "{\"id\":7,\"method\":\"ping\"}");
  ASSERT_TRUE(st) << st.error().message();
  EXPECT_EQ(out,
            "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n"
            "{\"id\":2,\"jsonrpc\":\"2.0\",\"result\":{}}\n"
            "{\"error\":{\"code\":-32700,\"message\":\"parse error\"},\"id\":null,\"jsonrpc\":\"2.0\"}\n"
            "{\"error\":{\"code\":-32700,\"message\":\"parse error\"},\"id\":null,\"jsonrpc\":\"2.0\"}\n"
            "{\"id\":6,\"jsonrpc\":\"2.0\",\"result\":{}}\n"
            "{\"id\":7,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
}

TEST_F(CliMcpServe, ClientNameComesFromInitialize) {
  TempDir cfg;
  auto p = presence::Presence::start(cfg / "s", vault.root().string());
  ASSERT_NE(p, nullptr);
  // The same call runs before and after "initialize", so the two log events differ only by what
  // the client said in between.
  const auto [out, st] = serve_text(
      "{\"id\":1,\"method\":\"tools/call\",\"params\":{\"name\":\"read_note\",\"arguments\":{\"path\":\"x.md\"}}}\n"
      "{\"method\":\"initialize\",\"params\":{\"clientInfo\":{\"name\":\"Claude Code\"}}}\n"
      "{\"id\":2,\"method\":\"tools/call\",\"params\":{\"name\":\"read_note\",\"arguments\":{\"path\":\"x.md\"}}}\n",
      Level::read, p.get());
  ASSERT_TRUE(st) << st.error().message();
  EXPECT_EQ(p->session().client, "Claude Code") << "an initialize without an id still names the client";
  // The name must reach the file on disk as well, not just the object in memory.
  EXPECT_EQ(presence::parse_session(cfg.read("s/" + p->path().filename().string()))->client, "Claude Code");
  const auto events = agent_log::read_events(vault.root());
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].agent(), "agent") << "before initialize there is no client name";
  // The space in the client's name becomes a hyphen in the log, while the presence session keeps
  // the name as it was sent.
  EXPECT_EQ(events[1].agent(), "Claude-Code");

  // The same presence object is used again, so each run replaces the name left by the one before.
  // A missing name becomes "unknown", but an empty one is kept as empty.
  serve_text("{\"id\":1,\"method\":\"initialize\",\"params\":{\"clientInfo\":{\"version\":\"1\"}}}\n", Level::read,
             p.get());
  EXPECT_EQ(p->session().client, "unknown");
  serve_text("{\"id\":1,\"method\":\"initialize\",\"params\":{\"clientInfo\":{\"name\":\"\"}}}\n", Level::read,
             p.get());
  EXPECT_EQ(p->session().client, "");
}

TEST_F(CliMcpServe, InvalidUtf8EndsTheLoopWithAnError) {
  // The bad byte stands in the second line. The first answer has been written by then, and the
  // third line is never served: unlike a parse error, this ends the loop.
  const auto [out, st] = serve_text("{\"id\":1,\"method\":\"ping\"}\n\"\xff\"\n{\"id\":2,\"method\":\"ping\"}\n");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().kind(), ErrorKind::io);
  EXPECT_EQ(out, "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
}

TEST_F(CliMcpServe, DeepNestingIsAParseError) {
  // The 100000 levels must give an ordinary parse error, not exhaust the stack. The second line
  // has brackets inside a string, which are no nesting and must not be counted as such; its answer
  // also shows that the loop goes on.
  const std::string deep = "{\"id\":" + std::string(100000, '[') + std::string(100000, ']') + ",\"method\":\"ping\"}\n";
  const auto [out, st] = serve_text(deep + "{\"id\":\"[[\",\"method\":\"ping\"}\n");
  ASSERT_TRUE(st);
  EXPECT_EQ(out,
            "{\"error\":{\"code\":-32700,\"message\":\"parse error\"},\"id\":null,\"jsonrpc\":\"2.0\"}\n"
            "{\"id\":\"[[\",\"jsonrpc\":\"2.0\",\"result\":{}}\n");
}

TEST_F(CliMcpServe, OverLongLineIsRefusedAndTheNextOneServed) {
  // A ping padded to exactly 2 MiB still counts; one byte more does not,
  // and its bytes are skipped up to the end of the line.
  const std::string opening = "{\"id\":1,\"method\":\"ping\",\"params\":{\"pad\":\"";
  const std::string closing = "\"}}";
  const std::size_t cap = 2 * 1024 * 1024;
  // The padding is what is left of the cap after the fixed parts, so the line has exactly 2097152
  // bytes.
  const std::string fits = opening + std::string(cap - opening.size() - closing.size(), 'x') + closing;
  const std::string over = opening + std::string(cap + 1 - opening.size() - closing.size(), 'x') + closing;
  ASSERT_EQ(fits.size(), cap);
  // The carriage return after the first line is not counted, or that line would be one byte too
  // long. The long line comes twice: once followed by another message, which must be served, and
  // once at the very end, where the input stops without a line break.
  const auto [out, st] = serve_text(fits + "\r\n" + over + "\n{\"id\":2,\"method\":\"ping\"}\n" + over);
  ASSERT_TRUE(st) << st.error().message();
  EXPECT_EQ(out,
            "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n"
            "{\"error\":{\"code\":-32700,\"message\":\"message too long: the limit is 2 MiB\"},\"id\":null,"
            "\"jsonrpc\":\"2.0\"}\n"
            "{\"id\":2,\"jsonrpc\":\"2.0\",\"result\":{}}\n"
            "{\"error\":{\"code\":-32700,\"message\":\"message too long: the limit is 2 MiB\"},\"id\":null,"
            "\"jsonrpc\":\"2.0\"}\n");
}

TEST_F(CliMcpServe, ClosedOutputIsAnErrorNotADeath) {
  // With the read end closed, writing the answer fails with EPIPE. The broken pipe must come back
  // as a status; the default action of SIGPIPE would kill the process before serve() could return.
  int to_agent[2];
  ASSERT_EQ(::pipe(to_agent), 0);
  ::close(to_agent[0]);  // the agent went away
  vault.write("in.txt", "{\"id\":1,\"method\":\"ping\"}\n");
  const int in = ::open((vault / "in.txt").c_str(), O_RDONLY | O_CLOEXEC);
  const Status st = serve(in, to_agent[1], vault.root(), Level::read, nullptr);
  ::close(in);
  ::close(to_agent[1]);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "io error: Broken pipe (os error 32)");
}

TEST_F(CliMcpServe, EmptyInputEndsAtOnce) {
  // No input is a normal end: status good and not even an empty line written.
  const auto [out, st] = serve_text("");
  EXPECT_TRUE(st);
  EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace vaskel::agents::mcp

namespace vaskel::agents::mcp {
namespace {

// The response line of a successful tools/call whose result is `value`, as
// dumping the whole envelope writes it.
std::string tool_line(int id, const json& value) {
  // The value is dumped twice: first with an indent of 2 into a text, then as a string inside the
  // envelope, so its quotes and line breaks appear escaped in the output.
  return dump(result(id, json{{"content", json::array({json{{"text", dump(value, 2)}, {"type", "text"}}})},
                              {"isError", false}})) +
         "\n";
}

// dump() without an indent writes no line breaks and escapes those inside strings, so one call
// stays one input line.
std::string call_line(int id, std::string_view tool, const json& args) {
  return json{{"id", id}, {"method", "tools/call"}, {"params", {{"name", tool}, {"arguments", args}}}}.dump() + "\n";
}

TEST_F(CliMcpServe, WrittenResultsAreTheBytesOfTheirJsonValues) {
  // Texts that need escaping, two rels that lower-case alike (their tasks
  // interleave by line), fenced tasks, front matter and trailing hashes.
  vault.note("b.md", "- [ ] say \"hi\" to C:\\dir\tnow\n```\n- [ ] fenced\n```\n> - [ ] caf\xc3\xa9 \xe2\x9c\x93\n");
  vault.note("B.md", "\n- [ ] upper\n");
  vault.note("sub/c \"q\".md", "* [ ] bell \x07 here\n");
  vault.note("none.md", "no heading\n");
  const std::string outline_text = "---\ntitle: x\n---\n# A \"q\" \\\ntext\n## B ##\n```\n# no\n```\n# C\xc3\xa9\n#\n";
  vault.note("out.md", outline_text);

  // Starts as an array because a default json value is null, and an empty list must be written as
  // [].
  json tasks_value = json::array();
  const auto open = tasks::open_tasks(vault.root());
  ASSERT_TRUE(open);
  for (const auto& t : *open) tasks_value.push_back(json(t));
  ASSERT_EQ(tasks_value.size(), 4u);
  ASSERT_EQ(tasks_value[1]["rel"], "B.md") << "interleaved by line";
  const json outline_value = {{"headings", json(sections::outline(outline_text))},
                              {"path", "out.md"},
                              {"rev", revision::of(outline_text)}};
  const json plain_value = {{"headings", json::array()}, {"path", "none.md"}, {"rev", revision::of("no heading\n")}};
  ASSERT_EQ(outline_value["headings"].size(), 4u);

  const std::string input =
      call_line(1, "list_tasks", json::object()) + call_line(2, "get_outline", {{"path", "out.md"}}) +
      call_line(3, "get_outline", {{"path", "sub/c \"q\".md"}}) + call_line(4, "get_outline", {{"path", "missing.md"}});
  const auto [out, st] = serve_text(input);
  ASSERT_TRUE(st) << st.error().message();
  const std::string c_text = "* [ ] bell \x07 here\n";
  const json c_value = {{"headings", json::array()}, {"path", "sub/c \"q\".md"}, {"rev", revision::of(c_text)}};
  // tool_line() fits successful calls only, as it always writes isError false. The expected line
  // for the missing note is therefore taken from handle().
  const std::string missing =
      dump(*handle(vault.root(), Level::read, "", json::parse(call_line(4, "get_outline", {{"path", "missing.md"}}))));
  EXPECT_EQ(out, tool_line(1, tasks_value) + tool_line(2, outline_value) + tool_line(3, c_value) + missing + "\n");
  EXPECT_NE(missing.find("\"isError\":true"), std::string::npos);

  // The value path (the HTTP endpoint, the command line) gives the same.
  EXPECT_EQ(*tools::call(vault.root(), Level::read, "list_tasks", json::object()), tasks_value);
  // none.md is read only through the value path here; the served input covers an outline without
  // headings with the note in sub.
  EXPECT_EQ(*tools::call(vault.root(), Level::read, "get_outline", {{"path", "none.md"}}), plain_value);
  EXPECT_EQ(dump(*handle(vault.root(), Level::read, "",
                         json::parse(call_line(2, "get_outline", {{"path", "out.md"}})))) +
                "\n",
            tool_line(2, outline_value));
}

TEST_F(CliMcpServe, AVaultWithoutTasksListsAnEmptyArray) {
  // A ticked task is not an open one, so the list is empty, and it must still come as an array in
  // the usual envelope.
  vault.note("a.md", "- [x] done\n");
  const auto [out, st] = serve_text(call_line(7, "list_tasks", json::object()));
  ASSERT_TRUE(st);
  EXPECT_EQ(out, tool_line(7, json::array()));
}

}  // namespace
}  // namespace vaskel::agents::mcp
